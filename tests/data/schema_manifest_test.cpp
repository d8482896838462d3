// The manifest of what the screens need of the HIS tables, and the check of a database against it.
#include "data/schema_manifest.h"
#include "data/sql.h"
#include "support/test_db.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// What the program's statements name that the manifest does not list: "table", "table.column" or a
// function. Every statement the program runs is written in its sources as string literals (a long one
// split over lines, and the few names a statement takes as an argument, such as the price tables of
// price matching, as literals of their own), so scanning them is deterministic and sees statements that
// no test reaches; a log of the suite's statements would miss those and change with the tests. A
// table counts where a statement names it (FROM, JOIN, INTO, UPDATE) or a literal is the name alone; a
// word counts as a column where it is a column of such a table in the fixture.
QStringList unlisted(const schema::Manifest& m, const QHash<QString, QSet<QString>>& fixture) {
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)")re"));
    static const QRegularExpression named(QStringLiteral(R"(\b(?:FROM|JOIN|INTO|UPDATE)\s+`?(\w+))"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression word(QStringLiteral(R"([A-Za-z_]\w*)"));
    QStringList missing;
    const auto note = [&](const QString& what) {
        if (!missing.contains(what)) missing << what;
    };
    QDirIterator files(sourcePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The manifest's own texts, and the helper tables the program makes itself.
        if (path.contains(QLatin1String("schema_manifest")) || path.contains(QLatin1String("helper_tables"))) continue;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read a source file");
        QStringList literals;
        for (const auto& match : literal.globalMatch(QString::fromUtf8(f.readAll())))
            literals << match.captured(1);
        const QString text = literals.join(u' ');
        QSet<QString> tables;
        for (const auto& match : named.globalMatch(text))
            tables.insert(match.captured(1).toLower());
        for (const QString& l : literals)
            tables.insert(l.toLower());
        QStringList referenced;
        for (const QString& t : tables)
            if (fixture.contains(t)) referenced << t;
        for (const QString& t : referenced)
            if (!m.tables().contains(t)) note(t);
        QSet<QString> words;
        for (const auto& match : word.globalMatch(text))
            words.insert(match.captured(0).toLower());
        for (const QString& w : words) {
            QStringList owners;
            for (const QString& t : referenced)
                if (fixture[t].contains(w)) owners << t;
            if (owners.isEmpty()) continue;
            if (std::none_of(owners.cbegin(), owners.cend(), [&](const QString& t) { return m.lists(t, w); })) {
                owners.sort();
                note(owners.first() + u'.' + w);
            }
        }
        if (words.contains(QStringLiteral("get_serialnumber")) &&
            !m.functions().contains(QStringLiteral("get_serialnumber")))
            note(QStringLiteral("get_serialnumber"));
    }
    missing.sort();
    return missing;
}

class ManifestCompleteness : public DbTest {
protected:
    QHash<QString, QSet<QString>> fixtureColumns() {
        QHash<QString, QSet<QString>> columns;
        for (const Row& r : sql::select(conn::healthCentre,
                                        QStringLiteral("SELECT table_name AS t, column_name AS c FROM "
                                                       "information_schema.columns WHERE table_schema = ?"),
                                        {hcDb}))
            columns[r.text(QStringLiteral("t")).toLower()].insert(r.text(QStringLiteral("c")).toLower());
        return columns;
    }
};

// A copy of the manifest without a table, a column of a table, or a function, wherever a screen lists it.
schema::Manifest without(const QString& table, const QString& column = {}, const QString& function = {}) {
    schema::Manifest m = schema::manifest();
    for (schema::ScreenNeeds& s : m.screens) {
        s.functions.removeAll(function);
        for (qsizetype i = s.tables.size() - 1; i >= 0; --i) {
            schema::TableUse& u = s.tables[i];
            if (u.table != table) continue;
            if (column.isEmpty()) {
                s.tables.removeAt(i);
            } else {
                u.read.removeAll(column);
                u.written.removeAll(column);
            }
        }
    }
    return m;
}

} // namespace

TEST_F(ManifestCompleteness, ListsEveryTableColumnAndFunctionTheProgramsStatementsName) {
    EXPECT_EQ(unlisted(schema::manifest(), fixtureColumns()), QStringList());
}

TEST_F(ManifestCompleteness, TheScanCatchesATableAColumnOrAFunctionLeftOut) {
    const auto fixture = fixtureColumns();
    // A table left out goes with the columns the statements name of it.
    EXPECT_EQ(
        unlisted(without(QStringLiteral("serial")), fixture),
        (QStringList{QStringLiteral("serial"), QStringLiteral("serial.name"), QStringLiteral("serial.serial_no")}));
    EXPECT_EQ(unlisted(without(QStringLiteral("ovst"), QStringLiteral("vsttime")), fixture),
              QStringList{QStringLiteral("ovst.vsttime")});
    EXPECT_EQ(unlisted(without({}, {}, QStringLiteral("get_serialnumber")), fixture),
              QStringList{QStringLiteral("get_serialnumber")});
}

TEST(Manifest, GivesEveryColumnItListsATypeAndTheTilesTheirMenuNames) {
    const schema::Manifest& m = schema::manifest();
    for (const schema::ScreenNeeds& s : m.screens) {
        EXPECT_FALSE(s.caption.isEmpty()) << s.tile.toStdString();
        for (const schema::TableUse& u : s.tables)
            for (const QString& c : u.columns())
                EXPECT_TRUE(m.column(u.table, c)) << u.table.toStdString() << "." << c.toStdString();
    }
}

namespace {

const char* const queue = "ลงคิวผู้ป่วย";
const char* const breast = "คัดกรองมะเร็งเต้านม";
const char* const online = "Online service CUP Vardola";
const char* const development = "พัฒนาการเด็ก 9,18,30,42,60 เดือน";
const char* const addVisit = "เพิ่ม Visit คนไข้";
const char* const thaiDx = "Dx แผนไทย";
const char* const matching = "Matching ราคา Cup ต่างๆ";

struct Case {
    const char* name;
    const char* change;  // SQL run on a fresh copy of the fixture
    const char* problem; // the one line the report holds, without its tiles; empty: all is well
    std::vector<const char*> tiles;
    std::vector<const char*> captions;
    bool strict = true; // the session's SQL mode refuses a NOT NULL column left unfilled
};

const Case cases[] = {
    {"AsMade", "", "", {}, {}},
    {"WiderLooserAndMore",
     "ALTER TABLE ovst MODIFY vn varchar(20), ADD COLUMN staff varchar(10) NOT NULL DEFAULT '';"
     "ALTER TABLE opitemrece MODIFY qty bigint; CREATE TABLE his_extra (id int);",
     "",
     {},
     {}},
    {"TableMissing", "DROP TABLE clinicmember;", "ไม่มีตาราง clinicmember", {"cxButton1"}, {queue}},
    {"ColumnMissing", "ALTER TABLE oapp DROP COLUMN note;", "ตาราง oapp ไม่มีคอลัมน์ note", {"cxButton1"}, {queue}},
    {"ColumnTooNarrow",
     "ALTER TABLE opdscreen MODIFY hos_guid varchar(30) NOT NULL;",
     "คอลัมน์ opdscreen.hos_guid เก็บได้ 30 ตัวอักษร แต่ Pexa บันทึกได้ถึง 38 ตัวอักษร",
     {"cxButton4", "cxButton6", "cxButton7", "cxButton11"},
     {breast, online, development, addVisit}},
    {"NotNullWithoutDefault",
     "ALTER TABLE ovst ADD COLUMN staff varchar(10) NOT NULL;",
     "คอลัมน์ ovst.staff ห้ามว่างและไม่มีค่าเริ่มต้น แต่ Pexa ไม่ได้ใส่ค่านี้",
     {"cxButton4", "cxButton6", "cxButton7", "cxButton11"},
     {breast, online, development, addVisit}},
    // Outside strict mode the server fills such a column with its implicit default: the row is stored.
    {"NotNullWithoutDefaultOutsideStrictMode",
     "ALTER TABLE ovst ADD COLUMN staff varchar(10) NOT NULL;",
     "",
     {},
     {},
     false},
    {"PriceAsText",
     "ALTER TABLE drugitems MODIFY unitprice varchar(20);",
     "คอลัมน์ drugitems.unitprice เป็นชนิด varchar แต่ต้องเป็นตัวเลข",
     {"cxButton6", "cxButton11", "cxButton14"},
     {online, addVisit, matching}},
    {"CounterFunctionMissing",
     "DROP FUNCTION get_serialnumber;",
     "ไม่มีฟังก์ชัน get_serialnumber",
     {"cxButton1", "cxButton4", "cxButton6", "cxButton7", "cxButton11", "cxButton12"},
     {queue, breast, online, development, addVisit, thaiDx}},
    {"VisitNumbersNotUnique",
     "ALTER TABLE vn_insert DROP PRIMARY KEY, ADD KEY ix_vn (vn);",
     "ตาราง vn_insert ไม่มีคีย์ห้ามซ้ำ (unique) บนคอลัมน์ vn",
     {"cxButton4", "cxButton6", "cxButton7", "cxButton11"},
     {breast, online, development, addVisit}},
};

class SchemaCheck : public DbTest, public ::testing::WithParamInterface<Case> {};

} // namespace

TEST_P(SchemaCheck, ReportsExactlyWhatDiffersAndTheTilesItTouches) {
    const Case& c = GetParam();
    if (*c.change) seed(QString::fromUtf8(c.change));
    if (!c.strict) sql::exec(conn::healthCentre, QStringLiteral("SET SESSION sql_mode = ''"));
    const schema::Report report = schema::check(conn::healthCentre, hcDb);
    QStringList tiles, captions;
    for (const char* t : c.tiles)
        tiles << QString::fromUtf8(t);
    for (const char* t : c.captions)
        captions << QString::fromUtf8(t);
    EXPECT_EQ(report.blockedTiles(), tiles);
    if (!*c.problem) {
        EXPECT_TRUE(report.ok());
        return;
    }
    ASSERT_EQ(report.problems.size(), 1);
    const QString line =
        QStringLiteral("%1 (ใช้ไม่ได้: %2)").arg(QString::fromUtf8(c.problem), captions.join(QStringLiteral(", ")));
    EXPECT_EQ(report.problems.first().text(), line);
    for (const QString& t : tiles)
        EXPECT_EQ(report.reasonsFor(t), QStringList{line});
}

INSTANTIATE_TEST_SUITE_P(Fixture, SchemaCheck, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

class SchemaFingerprint : public DbTest {};

TEST_F(SchemaFingerprint, ChangesWithTheDatabaseSoAKeptReportIsNeverStale) {
    const QByteArray before = schema::fingerprint(conn::healthCentre, hcDb);
    EXPECT_EQ(schema::fingerprint(conn::healthCentre, hcDb), before);
    EXPECT_TRUE(schema::check(conn::healthCentre, hcDb).ok());
    seed(QStringLiteral("DROP FUNCTION get_serialnumber;"));
    EXPECT_NE(schema::fingerprint(conn::healthCentre, hcDb), before);
    EXPECT_EQ(schema::check(conn::healthCentre, hcDb).problems.size(), 1);
    seed(QStringLiteral("DROP TABLE dt_list;"));
    EXPECT_EQ(schema::check(conn::healthCentre, hcDb).problems.size(), 2);
}
