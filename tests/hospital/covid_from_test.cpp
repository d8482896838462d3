/*
 * Uploads the people of the health-centre database to the central table by pressing the real
 * upload button, then checks the central rows, the window that answered and the staging file. Data
 * goes from person, patient and the lookup tables into a delimited file, and from there in batches
 * into covid_person_hosxp, where cid decides which row is updated. The fixture seeds the lookups,
 * adds people and wraps one upload in a single call. Since the upload removes its file at the end,
 * tests that look at the contents write it again with writePopulationFile(). Failure cases change
 * the central table beforehand so that it refuses a line or is not there.
 */
#include "data/settings.h"
#include "data/sql.h"
#include "hospital/covid_from.h"
#include "support/gui.h"
#include "support/test_db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

class CovidUpload : public DbTest {
protected:
    // The upload writes to a second database, so these tests need the central one as well as the
    // health centre's.
    bool wantsCentral() const override { return true; }

    void SetUp() override {
        DbTest::SetUp();
        site::setValue("staging", "folder", programDir->filePath("staging"));
        // One sub-district, 500101, and the house types 1 and 3 are known. A person given
        // sub-district 99 or type 7 therefore has no matching lookup row, which is how tests make
        // people who must be left out.
        seed("INSERT INTO thaiaddress (addressid, name, full_name, chwpart, amppart, tmbpart, codetype) VALUES "
             "('500101', 'ดอนแก้ว', 'ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่', '50', '01', '01', '3');"
             "INSERT INTO house_regist_type (house_regist_type_id, house_regist_type_name) VALUES (1, 'ในเขต'), "
             "(3, 'นอกเขต');");
    }

    // One person with the patient row of the same HN (when withPatient) living in the seeded
    // sub-district (or in one with no address row).
    void addPerson(int id, const QString& cid, const QString& fname, const QString& birthdate = "'1980-05-01'",
                   bool withPatient = true, const QString& tmbpart = "01", int registType = 1) {
        // The HN is the id padded to nine digits, so 1 becomes 000000001. Person and patient get
        // the same one and belong together through it.
        const QString hn = QStringLiteral("%1").arg(id, 9, 10, QLatin1Char('0'));
        // The birth date goes in as a piece of SQL, with its own quotes, so that a caller can pass
        // NULL for an unknown date.
        seed(QStringLiteral("INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, sex, birthdate, "
                            "age_y, age_m, age_d, house_regist_type_id) VALUES (%1, '%2', '%3', 'นาง', '%4', 'ใจดี', "
                            "'2', %5, 44, 1, 2, %6);")
                 .arg(id)
                 .arg(hn, cid, fname, birthdate)
                 .arg(registType));
        if (withPatient)
            seed(QStringLiteral("INSERT INTO patient (hos_guid, hn, cid, addrpart, moopart, chwpart, amppart, tmbpart) "
                                "VALUES ('{P%1}', '%2', '%3', '12/3', '4', '50', '01', '%4');")
                     .arg(id)
                     .arg(hn, cid, tmbpart));
    }

    // Types the code and presses the upload button; returns the window that answered (the message
    // form or the error box) and its text.
    QString upload(TCovid_fromFrm& f, const QString& code, QString* text = nullptr) {
        auto* box = f.findChild<QLineEdit*>("hospitalCodeBox");
        box->clear();
        typeText(box, code);
        QString shown;
        // Must be set before the click, which does not return while the answering window is open.
        onNextModal([&](QWidget* w) {
            shown = w->objectName();
            // The error box is a QMessageBox and is accepted directly. The message form keeps its
            // text in Memo1 and is closed through Image1.
            if (auto* m = qobject_cast<QMessageBox*>(w)) {
                if (text) *text = m->text();
                m->accept();
            } else {
                if (auto* memo = w->findChild<QPlainTextEdit*>("Memo1"); memo && text) *text = memo->toPlainText();
                clickNamed(w, "Image1");
            }
        });
        QTest::mouseClick(f.findChild<QPushButton*>("uploadButton"), Qt::LeftButton);
        // Empty when no window opened, which fails the comparison in the tests that check the
        // answer.
        return shown;
    }

    // Sorted by cid, so lists of cids have a fixed order and two readings can be compared row by
    // row.
    QList<Row> central(const QString& where = "1=1") {
        return sql::select(conn::central, "SELECT * FROM covid_person_hosxp WHERE " + where + " ORDER BY cid");
    }

    QStringList centralCids() {
        QStringList out;
        for (const Row& r : central())
            out << r.text("cid");
        return out;
    }

    // A missing file gives an empty array, the same as an empty file.
    static QByteArray fileBytes() {
        QFile f(TCovid_fromFrm::populationFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(CovidUpload, UploadsThePopulationAndUpdatesKnownPeopleByCid) {
    // Six people, of whom three qualify. Person 4 has no patient row, 5 lives in a sub-district
    // without an address row and 6 has an unknown house type. A missing birth date (2) or a
    // delimiter in the name (3) is no reason to leave someone out.
    addPerson(1, "3100000000011", "สมศรี");
    addPerson(2, "3100000000029", "ไม่รู้วันเกิด", "NULL");
    addPerson(3, "3100000000037", "มี|ขีด"); // a delimiter inside a name
    addPerson(4, "3100000000045", "ไม่มีผู้ป่วย", "'1980-05-01'", false);
    addPerson(5, "3100000000053", "ไม่มีที่อยู่", "'1980-05-01'", true, "99");
    addPerson(6, "3100000000061", "ไม่มีประเภท", "'1980-05-01'", true, "01", 7);
    // Someone another health centre uploaded, no longer here: kept as it is.
    runSqlText(centralDb, "INSERT INTO covid_person_hosxp (cid, fname, hos_id) VALUES ('3999999999999', 'อื่น', 5);");

    TCovid_fromFrm f;
    f.show();
    QString said;
    EXPECT_EQ(upload(f, "0123", &said), "TMessageFrm");
    EXPECT_TRUE(said.contains("3")) << said.toStdString();
    EXPECT_EQ(centralCids(), (QStringList{"3100000000011", "3100000000029", "3100000000037", "3999999999999"}));

    auto p = central("cid = '3100000000011'");
    ASSERT_EQ(p.size(), 1);
    EXPECT_EQ(p[0].value("hos_id").toInt(), 123) << "the leading zero is not kept";
    EXPECT_EQ(p[0].text("pname") + p[0].text("fname") + " " + p[0].text("lname"), "นางสมศรี ใจดี");
    EXPECT_EQ(p[0].value("birthdate").toDate(), QDate(1980, 5, 1));
    EXPECT_EQ(p[0].value("house_regist_type_id").toInt(), 1);
    EXPECT_EQ(p[0].text("sex"), "2");
    // Folds the three ages into one number: 44 years, 1 month and 2 days give 440000 + 100 + 2 =
    // 440102.
    EXPECT_EQ(p[0].value("age_y").toInt() * 10000 + p[0].value("age_m").toInt() * 100 + p[0].value("age_d").toInt(),
              440102);
    EXPECT_EQ(p[0].text("addrpart") + "|" + p[0].text("moopart"), "12/3|4");
    EXPECT_EQ(p[0].text("full_name_address"), "ต.ดอนแก้ว อ.เมือง จ.เชียงใหม่");
    // The empty field in the file must arrive as NULL, not as a zero date.
    EXPECT_TRUE(central("cid = '3100000000029'")[0].isNull("birthdate"));
    // The bar inside the name has to survive the file, where the same character separates the
    // fields. Otherwise the rest of the line would shift by one column.
    EXPECT_EQ(central("cid = '3100000000037'")[0].text("fname"), "มี|ขีด");

    // The file, as the upload writes it (and removes it after): header, CR LF, an empty field for a
    // missing birth date.
    EXPECT_FALSE(QFile::exists(TCovid_fromFrm::populationFilePath()));
    // The return value counts people, without the header line.
    EXPECT_EQ(TCovid_fromFrm::writePopulationFile(123, TCovid_fromFrm::populationFilePath()), 3);
    const QString text = QString::fromUtf8(fileBytes());
    EXPECT_TRUE(text.startsWith("cid|pname|fname|lname|house_regist_type_id|sex|birthdate|age_y|age_m|age_d|addrpart|"
                                "moopart|full_name_address|hos_id\r\n"));
    EXPECT_TRUE(text.contains("3100000000029|นาง|ไม่รู้วันเกิด|ใจดี|1|2||44|1|2|12/3|4|")) << text.toStdString();
    EXPECT_TRUE(text.contains("|1980-05-01|"));
    // One line end for the header and one for each of the three people, so the last line is closed
    // too.
    EXPECT_EQ(text.count("\r\n"), 4);
#ifndef Q_OS_WIN
    // Names, citizen IDs and addresses: readable by this user alone, in a folder of this user's alone.
    const QFileInfo file(TCovid_fromFrm::populationFilePath());
    // In Qt's permission flags the two lowest hex digits stand for group and others, so this mask
    // must find nothing set.
    EXPECT_EQ(file.permissions() & 0x0077, 0) << Qt::hex << file.permissions();
    EXPECT_EQ(QFileInfo(file.absolutePath()).permissions() & 0x0077, 0) << Qt::hex << file.permissions();
#endif

    // Again without changes: nothing added, nothing changed.
    const auto before = central();
    // The code was "0123" the first time. Both give 123, so even hos_id stays the same and whole
    // rows can be compared.
    EXPECT_EQ(upload(f, "123"), "TMessageFrm");
    const auto after = central();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].toMap(), before[i].toMap()) << i;

    // The same people uploaded by a second health centre take its code; the others keep theirs.
    EXPECT_EQ(upload(f, " 99801 "), "TMessageFrm");
    EXPECT_EQ(central("cid = '3100000000011'")[0].value("hos_id").toInt(), 99801);
    EXPECT_EQ(central("cid = '3999999999999'")[0].value("hos_id").toInt(), 5);
    // The three people uploaded and the one from elsewhere: a change of code moves rows and adds
    // none.
    EXPECT_EQ(central().size(), 4);
}

TEST_F(CovidUpload, ACentralTableMadeWithoutItsKeyIsStillUpdatedByCidNeverDoubled) {
    // Without the primary key the database would accept a second row for a cid, so the upload
    // cannot lean on a key conflict to find known people. One cid is even there twice before the
    // first upload.
    runSqlText(centralDb, "ALTER TABLE covid_person_hosxp DROP PRIMARY KEY;"
                          "INSERT INTO covid_person_hosxp (cid, fname, hos_id) VALUES ('3999999999999', 'อื่น', 5),"
                          "('3100000000011', 'เก่า', 5), ('3100000000011', 'เก่าซ้ำ', 5);");
    addPerson(1, "3100000000011", "สมศรี");
    addPerson(2, "3100000000029", "สมหญิง");
    TCovid_fromFrm f;
    f.show();
    // The first round has to reduce the double rows to one, the second repeats the same code, and
    // the third changes it. The list of cids must be the same after each.
    for (const char* code : {"123", "123", "99801"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(upload(f, code), "TMessageFrm");
        EXPECT_EQ(centralCids(), (QStringList{"3100000000011", "3100000000029", "3999999999999"}));
    }
    EXPECT_EQ(central("cid = '3100000000011'")[0].text("fname"), "สมศรี");
    EXPECT_EQ(central("cid = '3100000000011'")[0].value("hos_id").toInt(), 99801);
    EXPECT_EQ(central("cid = '3999999999999'")[0].value("hos_id").toInt(), 5);
}

TEST_F(CovidUpload, ACodeThatIsNotAWholeNumberIsRefusedAndNothingIsWritten) {
    addPerson(1, "3100000000011", "สมศรี");
    TCovid_fromFrm f;
    f.show();
    // The last code is made of digits but exceeds 2147483647, the largest 32-bit integer, so it is
    // refused like the text and the fraction.
    for (const char* code : {"", "   ", "abc", "12a", "1.5", "99999999999"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(upload(f, QString::fromUtf8(code)), "TMessageFrm");
        EXPECT_TRUE(central().isEmpty());
        // The file is absent as well as the rows, so a refused code leaves no personal data on
        // disk.
        EXPECT_FALSE(QFile::exists(TCovid_fromFrm::populationFilePath()));
    }
}

TEST_F(CovidUpload, ARefusedLineStopsTheLoadAndExactlyTheLinesBeforeItStay) {
    // Three batches' worth of people; the central side refuses the person on the 1700th line, in the
    // second batch (the query has no order: the first upload tells who is there).
    seed("INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, sex, birthdate, house_regist_type_id) "
         "SELECT seq, LPAD(seq, 9, '0'), CONCAT('31', LPAD(seq, 11, '0')), 'นาย', CONCAT('คน', seq), 'ทดสอบ', '1', "
         "'1990-01-01', 1 FROM seq_1_to_2500;"
         "INSERT INTO patient (hos_guid, hn, cid, addrpart, moopart, chwpart, amppart, tmbpart) "
         "SELECT CONCAT('{P', seq, '}'), LPAD(seq, 9, '0'), CONCAT('31', LPAD(seq, 11, '0')), '1', '1', '50', '01', "
         "'01' FROM seq_1_to_2500;");
    TCovid_fromFrm f;
    f.show();
    // With no constraint in place yet the full population loads, so the later failure comes from
    // the constraint alone.
    EXPECT_EQ(upload(f, "99801"), "TMessageFrm");
    // Who is on which line, as the upload writes the file.
    auto people = [] {
        // Writes the file anew, because the upload has removed its own. The header is cut off, so
        // index 0 is the first person.
        TCovid_fromFrm::writePopulationFile(99801, TCovid_fromFrm::populationFilePath());
        return QString::fromUtf8(fileBytes()).split("\r\n", Qt::SkipEmptyParts).mid(1);
    };
    ASSERT_EQ(people().size(), 2500);
    // Index 1699 is the 1700th person. The cid is the first field of the line.
    const QString refused = people()[1699].section('|', 0, 0);
    // The rows of the first upload go first: the refused cid is among them, and the CHECK could
    // not be added while it is stored. An empty table also means that what is found later came
    // from the second upload.
    runSqlText(centralDb, QStringLiteral("DELETE FROM covid_person_hosxp; ALTER TABLE covid_person_hosxp ADD "
                                         "CONSTRAINT refuse_test CHECK (cid <> '%1');")
                              .arg(refused));

    QString text;
    EXPECT_EQ(upload(f, "99801", &text), "pexaErrorBox");
    EXPECT_TRUE(text.contains("refuse_test")) << "the database's own message: " << text.toStdString();

    // Exactly the people on the lines before the refused one are stored.
    const QStringList lines = people();
    QStringList before;
    for (const QString& line : lines) {
        if (line.startsWith(refused)) break;
        before << line.section('|', 0, 0);
    }
    // The two bounds keep the case meaningful wherever that person lands: more than 1000 people
    // come before the line, and at least one comes after it.
    ASSERT_GT(before.size(), 1000) << "the refused line is past the first batch";
    ASSERT_LT(before.size(), 2499);
    // The file has the order of the query while centralCids() is sorted, so this list is sorted to
    // match.
    before.sort();
    EXPECT_EQ(centralCids(), before);
    EXPECT_TRUE(text.contains(QStringLiteral("บรรทัดที่ %1 ").arg(before.size() + 2))) << text.toStdString();
}

TEST_F(CovidUpload, ThePopulationUploadedIsTheOneWrittenNotAFilePutInItsPlace) {
    addPerson(1, "3100000000011", "สมศรี");
    addPerson(2, "3100000000029", "สมหญิง");
    TCovid_fromFrm f;
    f.show();
    // Another program puts a population of its own in the file's place once the upload shows its progress.
    const QString path = TCovid_fromFrm::populationFilePath();
    bool replaced = false;
    QTimer watch;
    // The timer fires whenever the event loop is free, so this runs while the upload is showing
    // its progress. The visible dialog is the sign to act, and the flag makes the swap happen
    // once.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = f.findChild<QProgressDialog*>("importProgress");
        if (replaced || !progress || !progress->isVisible()) return;
        QFile other(path + ".other");
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(QStringLiteral("cid|pname|fname|lname|house_regist_type_id|sex|birthdate|age_y|age_m|age_d|"
                                   "addrpart|moopart|full_name_address|hos_id\r\n"
                                   "3999999999990|นาย|แทรก|เข้ามา|1|1|1990-01-01|34|0|0|1|1|ที่อื่น|123\r\n")
                        .toUtf8());
        other.close();
        // QFile::rename does not overwrite an existing file, so the written one has to be removed
        // first.
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QFile::rename(path + ".other", path));
        replaced = true;
    });
    watch.start(0);
    QString said;
    EXPECT_EQ(upload(f, "123", &said), "TMessageFrm") << said.toStdString();
    watch.stop();
    // Without this check the test would also pass if the swap had never taken place.
    EXPECT_TRUE(replaced);
    // The person in the swapped file has the cid 3999999999990, which must not appear in the
    // central table.
    EXPECT_EQ(centralCids(), (QStringList{"3100000000011", "3100000000029"}));
}

TEST_F(CovidUpload, ThePopulationFileIsGoneOnceTheUploadEndsHoweverItEnds) {
    addPerson(1, "3100000000011", "สมศรี");
    addPerson(2, "3100000000029", "สมหญิง");
    struct Case {
        const char* name;
        const char* centralChange; // made before the upload
        const char* shown;
        // -1 means that the number of rows is not checked, as after the case that drops the table.
        int stored; // people in the central table after it
    };
    // The cases share one database and one form, so their order matters. The first leaves two
    // rows, which the second deletes so that its CHECK can be added, and the third drops the table
    // and so comes last.
    const Case cases[] = {
        {"stored", "", "TMessageFrm", 2},
        {"a line refused",
         "DELETE FROM covid_person_hosxp; ALTER TABLE covid_person_hosxp ADD CONSTRAINT "
         "refuse_test CHECK (cid <> '3100000000029');",
         "pexaErrorBox", -1},
        {"an error of the database", "DROP TABLE covid_person_hosxp;", "pexaErrorBox", -1},
    };
    TCovid_fromFrm f;
    f.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.centralChange) runSqlText(centralDb, c.centralChange);
        QString text;
        EXPECT_EQ(upload(f, "123", &text), c.shown) << text.toStdString();
        if (c.stored >= 0) {
            EXPECT_EQ(central().size(), c.stored);
        }
        // The file holds names and citizen IDs, so a failed upload has to remove it just as a
        // successful one does.
        EXPECT_FALSE(QFile::exists(TCovid_fromFrm::populationFilePath()));
    }
}
