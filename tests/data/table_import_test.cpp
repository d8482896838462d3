/*
 * Checks how importDelimitedFile loads a pipe-delimited UTF-8 text file into a database table in
 * three modes: append, replace, and append or update by key. The fixture creates import_target and
 * a matching Layout; a test writes in.text with writeLines, runs the import through load or
 * directly, then reads the table back over conn::healthCentre. Two kinds of outcome are kept
 * apart: a line that cannot be stored is reported in ImportResult, while a missing file, unusable
 * keys or a failing statement throws.
 */
#include "data/settings.h"
#include "data/sql.h"
#include "data/table_import.h"
#include "support/test_db.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::delimited;

namespace {

class TableImport : public test::DbTest {
protected:
    void SetUp() override {
        test::DbTest::SetUp();
        // A key of its own so that a duplicate can be refused; a short name so that a long one is.
        seed("CREATE TABLE import_target (code varchar(8) NOT NULL, name varchar(10), day date, price decimal(10,2), "
             "n int, PRIMARY KEY (code)) ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;");
        // Same names and order as the header line in writeLines; change both together with the
        // table above.
        layout.fields = {Field("code"), Field("name"), Field("day", FieldType::Date),
                         Field("price", FieldType::Decimal), Field("n", FieldType::Integer)};
        path = programDir->filePath("in.text");
    }

    // A file with the header and these lines, each ended by CR LF.
    void writeLines(const QStringList& lines) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("code|name|day|price|n\r\n" + lines.join("\r\n") + "\r\n").toUtf8());
    }

    // Each %1 takes the same number: i = 7 gives C7|ชื่อ7|2024-01-02|7.25|7. The longest name
    // used, with 449, is 7 characters and fits varchar(10).
    static QStringList numberedLines(int from, int to) {
        QStringList lines;
        for (int i = from; i <= to; ++i)
            lines << QStringLiteral("C%1|ชื่อ%1|2024-01-02|%1.25|%1").arg(i);
        return lines;
    }

    QStringList codes() {
        QStringList out;
        for (const Row& r : sql::select(conn::healthCentre, "SELECT code FROM import_target ORDER BY code"))
            out << r.text("code");
        return out;
    }

    ImportResult load(ImportMode mode, int batchRows = 200, QStringList keys = {}) {
        ImportTarget t("import_target", mode, keys);
        t.batchRows = batchRows;
        return importDelimitedFile(path, layout, t);
    }

    Layout layout;
    QString path;
};

} // namespace

TEST_F(TableImport, AppendsEveryLineInBatchesWithTypedValues) {
    QStringList lines = numberedLines(1, 449);
    lines << "EMPTY||||"; // empty fields: an empty text, NULL date, number and count
    writeLines(lines);
    QList<qint64> progress;
    ImportTarget t("import_target", ImportMode::Append);
    const ImportResult r = importDelimitedFile(path, layout, t, [&](qint64 done, qint64 total) {
        EXPECT_LE(done, total);
        progress << done;
    });
    EXPECT_TRUE(r.complete()) << r.problem.toStdString();
    EXPECT_EQ(r.stored, 450);
    EXPECT_EQ(count("import_target"), 450);
    ASSERT_GE(progress.size(), 3) << "one report per batch and one at the end";
    // Progress is counted in bytes of the file, not in lines, and the last report must reach its
    // full size.
    EXPECT_EQ(progress.back(), QFileInfo(path).size());

    const auto row = sql::first(conn::healthCentre, "SELECT * FROM import_target WHERE code = 'C123'");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("name"), "ชื่อ123");
    EXPECT_EQ(row->value("day").toDate(), QDate(2024, 1, 2));
    EXPECT_DOUBLE_EQ(row->value("price").toDouble(), 123.25);
    EXPECT_EQ(row->value("n").toInt(), 123);
    const auto empty = sql::first(conn::healthCentre, "SELECT * FROM import_target WHERE code = 'EMPTY'");
    ASSERT_TRUE(empty);
    // Only the text column turns an empty field into an empty string; the typed columns become
    // NULL, not 0.
    EXPECT_FALSE(empty->isNull("name"));
    EXPECT_TRUE(empty->isNull("day"));
    EXPECT_TRUE(empty->isNull("price"));
    EXPECT_TRUE(empty->isNull("n"));
}

TEST_F(TableImport, ModesReplaceAppendOrUpdateByKey) {
    seed("INSERT INTO import_target (code, name, n) VALUES ('OLD', 'old', 1), ('C2', 'before', 2);");
    writeLines({"C1|one|2024-01-01|1|10", "C2|two|2024-01-02|2|20"});
    ImportResult r = load(ImportMode::AppendOrUpdate, 200, {"code"});
    EXPECT_TRUE(r.complete()) << r.problem.toStdString();
    EXPECT_EQ(codes(), (QStringList{"C1", "C2", "OLD"}));
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT name FROM import_target WHERE code = 'C2'").toString(), "two");
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT n FROM import_target WHERE code = 'C2'").toInt(), 20);
    // A key that comes twice: the later line updates what the earlier one added.
    writeLines({"C3|first|||", "C3|second|||"});
    r = load(ImportMode::AppendOrUpdate, 200, {"code"});
    // Counts stored lines, not rows: both C3 lines count although they leave a single row.
    EXPECT_EQ(r.stored, 2);
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT name FROM import_target WHERE code = 'C3'").toString(), "second");

    writeLines({"R1|r|||"});
    r = load(ImportMode::Replace);
    EXPECT_EQ(codes(), (QStringList{"R1"}));

    EXPECT_THROW(load(ImportMode::AppendOrUpdate), ImportError) << "an update needs its key";
    // nope is neither a field of the layout nor a column of the table.
    EXPECT_THROW(load(ImportMode::AppendOrUpdate, 200, {"nope"}), ImportError);
}

TEST_F(TableImport, StopsAtTheFirstLineThatCannotBeStoredAndKeepsTheLinesBefore) {
    struct Case {
        const char* what;
        QString badLine;
    } cases[] = {
        {"a date that is no date", "BAD|x|2024-02-30||"},
        {"a name too long for its column", "BAD|12345678901|||"},
        {"a key already stored", "C3|again|||"},
        {"a text the table cannot hold", "BAD|😀|||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lines 2..6 good, line 7 bad (inside the second batch of five), line 8 good.
        QStringList lines = numberedLines(1, 5);
        lines << c.badLine << "C9|after|||";
        writeLines(lines);
        const ImportResult r = load(ImportMode::Replace, 3);
        EXPECT_FALSE(r.complete());
        EXPECT_EQ(r.badLine, 7);
        EXPECT_FALSE(r.problem.isEmpty());
        EXPECT_EQ(r.stored, 5);
        EXPECT_EQ(codes(), (QStringList{"C1", "C2", "C3", "C4", "C5"}));
    }
}

TEST_F(TableImport, JoinsTheCallersTransactionAndThrowsOnErrorsOfTheStatement) {
    writeLines(numberedLines(1, 3));
    {
        // outer is left without a commit, so its destructor rolls back. The three rows counted as
        // stored must vanish with it, which shows that the import did not commit on its own.
        Transaction outer(conn::healthCentre);
        EXPECT_EQ(load(ImportMode::Append).stored, 3);
        // Not committed: the load goes with the caller's transaction.
    }
    EXPECT_EQ(count("import_target"), 0);

    ImportTarget missing("no_such_table", ImportMode::Append);
    EXPECT_THROW(importDelimitedFile(path, layout, missing), DbError);
    EXPECT_THROW(importDelimitedFile(programDir->filePath("none.text"), layout, ImportTarget("import_target")),
                 ImportError);
}
