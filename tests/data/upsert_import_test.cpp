#include "data/sql.h"
#include "data/table_import.h"
#include "support/test_db.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::delimited;

namespace {

class UpsertImport : public test::DbTest {
protected:
    void SetUp() override {
        test::DbTest::SetUp();
        seed("CREATE TABLE upsert_target (code varchar(8) NOT NULL, name varchar(10), day date, n int, "
             "PRIMARY KEY (code)) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;");
        layout.fields = {Field("code"), Field("name"), Field("day", FieldType::Date), Field("n", FieldType::Integer)};
        path = programDir->filePath("in.text");
    }

    void writeLines(const QStringList& lines) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("code|name|day|n\r\n" + lines.join("\r\n") + "\r\n").toUtf8());
    }

    ImportResult load(int batchRows = 3) {
        ImportTarget t("upsert_target", ImportMode::UpsertByUniqueKey, {"code"});
        t.batchRows = batchRows;
        t.commitEachBatch = true;
        return importDelimitedFile(path, layout, t);
    }

    QString table() {
        QStringList out;
        for (const Row& r : sql::select(conn::healthCentre, "SELECT * FROM upsert_target ORDER BY code"))
            out << QStringLiteral("%1:%2:%3:%4")
                       .arg(r.text("code"), r.isNull("name") ? "-" : r.text("name"),
                            r.isNull("day") ? "-" : r.value("day").toDate().toString(Qt::ISODate),
                            r.isNull("n") ? "-" : r.text("n"));
        return out.join(' ');
    }

    Layout layout;
    QString path;
};

} // namespace

TEST_F(UpsertImport, AddsNewKeysAndUpdatesKnownOnesWithNullsInAnyPlace) {
    seed("INSERT INTO upsert_target VALUES ('B', 'old', '2000-01-01', 9), ('Z', 'kept', NULL, 1);");
    // Batches of three sharing one statement; the empty fields (NULL) move from batch to batch.
    writeLines({"A|a|2024-01-01|1", "B|b|2024-01-02|2", "C|c|2024-01-03|3",   // no empty field
                "D|d||4", "E|e|2024-01-05|", "F|f|2024-01-06|6",              // empty date, empty number
                "G|g|2024-01-07|7", "A|a2|2024-02-01|10", "H|h|2024-01-08|8", // A again: the later line wins
                "B|||"});                                                     // a short last batch
    const ImportResult r = load();
    EXPECT_TRUE(r.complete()) << r.problem.toStdString();
    EXPECT_EQ(r.stored, 10);
    EXPECT_EQ(table(), "A:a2:2024-02-01:10 B::-:- C:c:2024-01-03:3 D:d:-:4 E:e:2024-01-05:- F:f:2024-01-06:6 "
                       "G:g:2024-01-07:7 H:h:2024-01-08:8 Z:kept:-:1");
    // The same file again changes nothing and adds nothing.
    const QString before = table();
    EXPECT_TRUE(load().complete());
    EXPECT_EQ(table(), before);
}

TEST_F(UpsertImport, ARefusedLineKeepsExactlyTheLinesBeforeIt) {
    // Line 6 is too long for its column: batches 1 (lines 2-4) and part of batch 2 (line 5) stay.
    writeLines({"A|a||", "B|b||", "C|c||", "D|d||", "E|12345678901||", "F|f||"});
    const ImportResult r = load();
    EXPECT_EQ(r.badLine, 6);
    EXPECT_EQ(r.nativeCode, "1406");
    EXPECT_EQ(r.stored, 4);
    EXPECT_EQ(table(), "A:a:-:- B:b:-:- C:c:-:- D:d:-:-");
}

TEST_F(UpsertImport, AnErrorOfTheDatabaseKeepsTheBatchesCommittedBeforeIt) {
    // An error that is not about the line's values (here a trigger's) throws; each batch was
    // committed on its own, so the two batches before the failing one stay and it leaves nothing.
    seed("DELIMITER //\nCREATE TRIGGER upsert_stop BEFORE INSERT ON upsert_target FOR EACH ROW "
         "IF NEW.code = 'H' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'stopped by the server'; END IF//\n"
         "DELIMITER ;\n");
    writeLines({"A|a||", "B|b||", "C|c||", "D|d||", "E|e||", "F|f||", "G|g||", "H|h||", "I|i||"});
    EXPECT_THROW(load(), DbError);
    EXPECT_EQ(table(), "A:a:-:- B:b:-:- C:c:-:- D:d:-:- E:e:-:- F:f:-:-");
}

TEST_F(UpsertImport, ARefusedLineInATableWithoutTheKeyLosesNoStoredRow) {
    // Without the key the stored rows of a batch's keys are deleted before its rows go in: a refused
    // line must put them back, wherever it falls and however the load commits.
    struct Case {
        int batchRows;
        bool commitEachBatch;
        int badLine; // file line of the too-long value (lines 2-7 hold A-F)
    };
    const Case cases[] = {{3, true, 3}, {3, false, 3}, {6, true, 2}, {6, false, 7}, {4, true, 6}};
    seed("ALTER TABLE upsert_target DROP PRIMARY KEY;");
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("batch %1, commit each %2, bad line %3")
                         .arg(c.batchRows)
                         .arg(c.commitEachBatch)
                         .arg(c.badLine)
                         .toStdString());
        seed("DELETE FROM upsert_target; INSERT INTO upsert_target (code, name) VALUES ('A', 'oldA'), ('B', 'oldB'), "
             "('C', 'oldC'), ('D', 'oldD'), ('E', 'oldE'), ('F', 'oldF'), ('Z', 'oldZ');");
        QStringList lines, want;
        for (const char code : QByteArray("ABCDEF")) {
            const int line = int(lines.size()) + 2;
            const QString name = line == c.badLine ? "toolong7890" : QStringLiteral("new") + code;
            lines << QStringLiteral("%1|%2||").arg(code).arg(name);
            // The lines before the refused one are stored; every other key keeps its stored row.
            want << QStringLiteral("%1:%2%1:-:-").arg(code).arg(line < c.badLine ? "new" : "old");
        }
        want << "Z:oldZ:-:-";
        writeLines(lines);
        ImportTarget t("upsert_target", ImportMode::UpsertByUniqueKey, {"code"});
        t.batchRows = c.batchRows;
        t.commitEachBatch = c.commitEachBatch;
        const ImportResult r = importDelimitedFile(path, layout, t);
        EXPECT_EQ(r.badLine, c.badLine);
        EXPECT_EQ(r.nativeCode, "1406");
        EXPECT_EQ(r.stored, c.badLine - 2);
        EXPECT_EQ(table().toStdString(), want.join(' ').toStdString());
    }
}
