/*
 * Drives the breast-screening project screen against a test database: it imports a result per
 * target woman of a village, lists and deletes a period's results, exports them to a text file and
 * opens the reporting sites. The tests set dates and choices on the real controls, click buttons
 * by object name, and then compare the message, the tables or the file with what was seeded. File
 * dialogs, file opening and most page opening go through replaceable function members of the form,
 * so a test can record them. Anything that pops up during a click must have its handler registered
 * before that click.
 */
#include "data/settings.h"
#include "data/sql.h"
#include "screening/breast_project.h"
#include "screening/se_breast.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "ui/date_box.h"
#include "ui/lookup_box.h"
#include "ui/rows_model.h"
#include "web/web_page.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {
const QString importComplete = "Import DATA Complete!";
const QString chooseDateAndVillage = "กรุณาเลือกวันคัดกรอง และหมู่บ้าน!";
const QByteArray header = "PID|CHECKDATE|EXAMFREQUENT|EXAMTEST|EXAMRESULT|EXAMRESULTNOTE|HOSPCODE\r\n";

// Seeds the villages, people and code tables that the tests below count on. The type tables hold
// code 1 as the Thai usual answer and code 2 as an English word, so a swapped lookup shows in the
// list at once.
class BreastProject : public DbTest {
protected:
    // Person 4 lives with the target women of village 2 but is missing from person_bc_target, and
    // person 6 is the same for village 4. They show that target membership, not residence, decides
    // who is imported and listed. The 99801 stored in sys_var is the hospital code that ends each
    // exported line.
    void SetUp() override {
        DbTest::SetUp();
        // Village 2 has three target women and one who is not a target; village 3 has one target
        // woman; village 4 none. The outside village (id 1) is not offered.
        seed("INSERT INTO village (village_id, village_moo, village_name) VALUES (1, '0', 'นอกเขต'), "
             "(2, '2', 'บ้านหนองบัว'), (3, '3', 'บ้านโคกสูง'), (4, '4', 'บ้านใหม่');"
             "INSERT INTO house (house_id, address, village_id) VALUES (1, '1', 2), (2, '2', 3), (3, '3', 4);"
             "INSERT INTO person (person_id, cid, pname, fname, lname, sex, village_id, house_id) VALUES "
             "(1, '3100000000011', 'นาง', 'หนึ่ง', 'ทดสอบ', '2', 2, 1),"
             "(2, '3100000000022', 'นาง', 'สอง', 'ทดสอบ', '2', 2, 1),"
             "(3, '3100000000033', 'นาง', 'สาม', 'ทดสอบ', '2', 2, 1),"
             "(4, '3100000000044', 'นาง', 'สี่', 'ไม่ใช่เป้าหมาย', '2', 2, 1),"
             "(5, '3100000000005', 'นาง', 'ห้า', 'โคกสูง', '2', 3, 2),"
             "(6, '3100000000066', 'นาง', 'หก', 'บ้านใหม่', '2', 4, 3);"
             "INSERT INTO person_bc_target (person_id) VALUES (1), (2), (3), (5);"
             "INSERT INTO person_bc_examination_type VALUES (1, 'สม่ำเสมอทุกเดือน'), (2, 'irregular');"
             "INSERT INTO person_bc_correct_type VALUES (1, 'ถูกต้อง'), (2, 'incorrect');"
             "INSERT INTO person_bc_result_type VALUES (1, 'ปกติ'), (2, 'lump');"
             "INSERT INTO sys_var (sys_name, sys_value) VALUES ('surveil_hserv', '99801');");
    }

    // Adds one result row by column position: id, person, date, examination type, correct type,
    // note, result type and a null hos_guid. The same code goes into the three type columns, so a
    // test that needs them to differ has to update the row afterwards. The default note is one
    // space, which is also what the import writes.
    void result(int id, int person, const char* date, int codes = 1, const char* note = " ") {
        seed(QString("INSERT INTO person_bc_self_examination VALUES (%1, %2, '%3', %4, %4, '%5', %4, NULL);")
                 .arg(id)
                 .arg(person)
                 .arg(date)
                 .arg(codes)
                 .arg(QString::fromUtf8(note)));
    }

    // Finds a child by type and object name. The check is an EXPECT because ASSERT cannot be used
    // in a function that returns a value; the name in its output tells which control was not
    // found.
    template <typename T> static T* control(TBreast_projectFrm& f, const char* name) {
        T* w = f.findChild<T*>(name);
        EXPECT_TRUE(w) << name;
        return w;
    }
    static void setDate(TBreast_projectFrm& f, const char* name, QDate d) { control<DateBox>(f, name)->setDate(d); }
    // The village box is addressed by the village number (moo), not by the id or name. An empty
    // number takes the choice away again.
    static void chooseVillage(TBreast_projectFrm& f, const QString& moo) {
        auto* box = control<LookupBox>(f, "cxLookupComboBox1");
        if (moo.isEmpty())
            box->clearChoice();
        else
            box->setCurrentText(moo);
    }
    // Clicks a button that shows a message and returns the message.
    static QString clickForMessage(TBreast_projectFrm& f, const char* button) {
        // The message appears while the click is still being handled, so the closer is registered
        // first. The starting text makes a failed comparison readable when no message was
        // captured.
        QString text = "(no message)";
        closeNextMessage(&text);
        clickNamed(&f, button);
        return text;
    }
    // An unreadable file gives a marker instead of empty bytes, so it cannot be mistaken for a
    // file that was written empty.
    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
};
} // namespace

// New ids must follow the highest id in the table even when the serial counter is too low or
// absent. With id 40 present and the counter at 5, the first import takes 41 to 43 and the second
// 44 to 46. Numbering from the counter alone would start at 6 and run into existing rows later.
TEST_F(BreastProject, ImportWritesOneResultPerTargetWomanNumberedAfterTheHighestId) {
    struct Case {
        const char* what;
        const char* counter;
    } cases[] = {
        {"counter behind the table", "INSERT INTO serial VALUES ('person_bc_self_examination_id', 5);"},
        {"counter row missing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both rounds expect the same ids and row totals, so the rows and the counter left by the
        // round before must go first.
        seed("DELETE FROM person_bc_self_examination; DELETE FROM serial;");
        seed(c.counter);
        result(40, 4, "2024-01-10"); // the highest existing id, a woman outside the target list

        TBreast_projectFrm f;
        f.show();
        // The three result choices start on code 1, so a date and a village are enough for an
        // import.
        EXPECT_EQ(f.Exam_, "1");
        EXPECT_EQ(f.Cor_, "1");
        EXPECT_EQ(f.Res_, "1");
        // The label holds dots until a village is chosen, then the number of its target women: 3
        // for village 2, where person 4 is not counted.
        EXPECT_EQ(control<QLabel>(f, "cxLabel13")->text(), "............");
        setDate(f, "dateKey", QDate(2024, 3, 5));
        chooseVillage(f, "2");
        EXPECT_EQ(control<QLineEdit>(f, "cxTextEdit1")->text(), "บ้านหนองบัว");
        EXPECT_EQ(f.MooBan_, "บ้านหนองบัว");
        EXPECT_EQ(control<QLabel>(f, "cxLabel13")->text(), "3");

        EXPECT_EQ(clickForMessage(f, "cxButton2"), importComplete);
        // Serial_ keeps the highest id found before the import, so the first new row is Serial_ +
        // 1 = 41.
        EXPECT_EQ(f.Serial_, "40");
        const auto rows = sql::select(
            conn::healthCentre, "SELECT * FROM person_bc_self_examination WHERE person_bc_self_examination_id > 40 "
                                "ORDER BY person_bc_self_examination_id");
        ASSERT_EQ(rows.size(), 3);
        // Ids are handed out in person order: row 0 is id 41 for person 1, row 2 is id 43 for
        // person 3. Person 4 gets no row although she lives in the same village.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(rows[i].value("person_bc_self_examination_id").toInt(), 41 + i);
            EXPECT_EQ(rows[i].value("person_id").toInt(), 1 + i);
            EXPECT_EQ(rows[i].value("examination_date").toDate(), QDate(2024, 3, 5));
            EXPECT_EQ(rows[i].value("person_bc_examination_type_id").toInt(), 1);
            EXPECT_EQ(rows[i].value("person_bc_correct_type_id").toInt(), 1);
            EXPECT_EQ(rows[i].value("person_bc_result_type_id").toInt(), 1);
            EXPECT_EQ(rows[i].text("person_bc_result_note"), " ");
            EXPECT_TRUE(rows[i].isNull("hos_guid"));
        }
        // The screening date and the village are cleared; the result choices stay.
        EXPECT_TRUE(control<DateBox>(f, "dateKey")->isEmpty());
        EXPECT_EQ(control<LookupBox>(f, "cxLookupComboBox1")->currentText(), "");
        EXPECT_EQ(control<QLineEdit>(f, "cxTextEdit1")->text(), "");

        // The same village and date again, with another result: three more rows.
        setDate(f, "dateKey", QDate(2024, 3, 5));
        chooseVillage(f, "2");
        // Changing the result choice alone moves Res_ to 2; the rows written next must carry that
        // code.
        control<LookupBox>(f, "cxLookupComboBox7")->setCurrentText("lump");
        EXPECT_EQ(f.Res_, "2");
        EXPECT_EQ(clickForMessage(f, "cxButton2"), importComplete);
        // Ids 44 to 46 continue from 43. An import does not replace or skip earlier results of the
        // same date, so the table ends with 1 + 3 + 3 = 7 rows.
        EXPECT_EQ(count("person_bc_self_examination", "person_bc_self_examination_id BETWEEN 44 AND 46 "
                                                      "AND person_bc_result_type_id = 2 AND person_id IN (1, 2, 3)"),
                  3);
        EXPECT_EQ(count("person_bc_self_examination"), 7);
    }
}

// Two imports that overlap must not hand out the same id. The other session takes 41 and commits
// after about a second; the screen has to wait, read 41 as the highest id, and write 42 to 44.
// Reading before the commit would show 40 and lead to a second row numbered 41.
TEST_F(BreastProject, AnImportRunningOnAnotherWorkstationIsWaitedForAndTheCounterNeverGoesBack) {
    result(40, 4, "2024-01-10");
    seed("INSERT INTO serial VALUES ('person_bc_self_examination_id', 40);");
    // Another workstation's import of village 3 is under way: it holds the counter and has added its row
    // numbered 41, not yet committed.
    BackgroundSql other(hcDb, "BEGIN;"
                              "INSERT INTO serial (name, serial_no) VALUES ('person_bc_self_examination_id', 40) "
                              "ON DUPLICATE KEY UPDATE serial_no = 40;"
                              "INSERT INTO person_bc_self_examination VALUES (get_serialnumber("
                              "'person_bc_self_examination_id'), 5, '2024-03-05', 1, 1, ' ', 1, NULL);"
                              "DO SLEEP(1); COMMIT;");
    // The screen may start its import once the other session holds its locks; clicking earlier
    // could let it finish first and the overlap would not be tested. If no lock shows up, the
    // other session's output is printed.
    ASSERT_TRUE(waitForRowLocks()) << other.wait().toStdString();
    TBreast_projectFrm f;
    f.show();
    setDate(f, "dateKey", QDate(2024, 3, 5));
    chooseVillage(f, "2");
    EXPECT_EQ(clickForMessage(f, "cxButton2"), importComplete);
    EXPECT_EQ(other.wait(), "");
    EXPECT_EQ(f.Serial_, "41") << "the other import's row is counted";
    EXPECT_EQ(count("person_bc_self_examination", "person_bc_self_examination_id BETWEEN 42 AND 44 "
                                                  "AND person_id IN (1, 2, 3)"),
              3);
    // The counter ends on the last id used, 41 + 3 = 44, so a later caller of get_serialnumber
    // does not get an id that is taken.
    EXPECT_EQ(
        sql::scalar(conn::healthCentre, "SELECT serial_no FROM serial WHERE name = 'person_bc_self_examination_id'")
            .toInt(),
        44);
}

// Covers the two refusals, each with one of the two inputs left out, and then a village with
// nobody to import.
TEST_F(BreastProject, ImportNeedsDateAndVillageAndWritesNothingForAVillageWithoutTargets) {
    TBreast_projectFrm f;
    f.show();
    EXPECT_EQ(control<LookupBox>(f, "cxLookupComboBox1")->count(), 3) << "the outside village is not offered";
    chooseVillage(f, "2");
    EXPECT_EQ(clickForMessage(f, "cxButton2"), chooseDateAndVillage);
    // Now the date is set and the village is not, the reverse of the first refusal. The message is
    // the same for both.
    chooseVillage(f, "");
    setDate(f, "dateKey", QDate(2024, 3, 5));
    EXPECT_EQ(clickForMessage(f, "cxButton2"), chooseDateAndVillage);
    EXPECT_EQ(count("person_bc_self_examination"), 0);

    // Person 6 lives in village 4 but is not a target, so the count is 0. The import still reports
    // completion and simply adds no row.
    chooseVillage(f, "4");
    EXPECT_EQ(control<QLineEdit>(f, "cxTextEdit1")->text(), "บ้านใหม่");
    EXPECT_EQ(control<QLabel>(f, "cxLabel13")->text(), "0");
    EXPECT_EQ(clickForMessage(f, "cxButton2"), importComplete);
    EXPECT_EQ(count("person_bc_self_examination"), 0);
}

// The list starts from the target women, not from the results: four women give four rows, even if
// only two of them have a result in March. A woman with several results in the period shows the
// latest one.
TEST_F(BreastProject, ListShowsEveryTargetWomanWithHerLatestResultInThePeriod) {
    // Woman 1 has three results. 1 March carries code 2 and 10 March code 1, so the texts in her
    // row also prove which result was picked; the newer one of 1 April lies outside the period.
    result(1, 1, "2024-03-01", 2);
    result(2, 1, "2024-03-10", 1);
    result(3, 1, "2024-04-01", 2); // after the period
    result(4, 2, "2024-02-01", 2); // before the period
    result(5, 5, "2024-03-05", 2);
    result(6, 4, "2024-03-05", 1); // not a target woman
    // Result 5 now has codes 2, 2 and 1. With one code throughout, a column that read its
    // neighbour's code would go unnoticed.
    seed("UPDATE person_bc_self_examination SET person_bc_result_type_id = 1 WHERE person_bc_self_examination_id = 5;");

    TBreast_projectFrm f;
    f.show();
    // Setting the dates is enough to refresh the list; no button is clicked before the rows are
    // read.
    setDate(f, "DateEdit1", QDate(2024, 3, 1));
    setDate(f, "DateEdit2", QDate(2024, 3, 31));
    RowsModel* list = f.results();
    ASSERT_EQ(list->rowCount(), 4);
    QList<int> people;
    for (int r = 0; r < list->rowCount(); ++r)
        people << list->row(r).value("person").toInt();
    EXPECT_EQ(people, QList<int>({1, 2, 3, 5})) << "ordered by village";

    // Reads the text as the grid shows it, while row(r).value() below reads the field by its query
    // name.
    auto cell = [&](int row, int column) { return list->index(row, column).data().toString(); };
    EXPECT_EQ(list->headerData(0, Qt::Horizontal).toString(), "ลำดับ");
    EXPECT_EQ(cell(0, 0), "1");
    EXPECT_EQ(cell(0, 1), "นางหนึ่ง  ทดสอบ");
    EXPECT_EQ(cell(0, 2), "2");
    EXPECT_EQ(cell(0, 3), "บ้านหนองบัว");
    EXPECT_EQ(list->row(0).value("DATE_Service").toDate(), QDate(2024, 3, 10));
    EXPECT_EQ(list->row(0).value("examination_id").toInt(), 2);
    EXPECT_EQ(cell(0, 5), "สม่ำเสมอทุกเดือน");
    EXPECT_EQ(cell(0, 6), "ถูกต้อง");
    EXPECT_EQ(cell(0, 7), "ปกติ");
    // Woman 2 has a result of 1 February alone, before the period, so she keeps her row with these
    // fields null.
    for (const char* column : {"examination_id", "DATE_Service", "examination_type", "correct_type", "result_type"})
        EXPECT_TRUE(list->row(1).isNull(column)) << "no result in the period: " << column;
    // Every column of a row comes from the same, latest result.
    EXPECT_EQ(list->row(3).value("DATE_Service").toDate(), QDate(2024, 3, 5));
    EXPECT_EQ(cell(3, 5), "irregular");
    EXPECT_EQ(cell(3, 6), "incorrect");
    EXPECT_EQ(cell(3, 7), "ปกติ");
}

// The delete goes by date alone: it also takes the result of person 4, who never shows in the
// list. Both end dates belong to the period, as the rows of 1 and 31 March test.
TEST_F(BreastProject, DeleteRemovesThePeriodsResultsOfEveryone) {
    result(1, 1, "2024-03-01");
    result(2, 5, "2024-03-31");
    result(3, 4, "2024-03-15"); // not a target woman
    result(4, 1, "2024-04-01");
    TBreast_projectFrm f;
    f.show();
    auto* remove = control<QPushButton>(f, "cxButton4");
    EXPECT_FALSE(remove->isVisible());
    // The delete button stays hidden until the box is ticked, and unticking hides it again. The
    // third click leaves it visible for the delete below.
    clickNamed(&f, "cxCheckBox1");
    EXPECT_TRUE(remove->isVisible());
    clickNamed(&f, "cxCheckBox1");
    EXPECT_FALSE(remove->isVisible());
    clickNamed(&f, "cxCheckBox1");

    setDate(f, "DateEdit1", QDate(2024, 3, 1));
    setDate(f, "DateEdit2", QDate(2024, 3, 31));
    // Woman 1 has a result in March before the delete, which makes the null after it meaningful.
    // Her result of 1 April survives but lies outside the listed period.
    EXPECT_FALSE(f.results()->row(0).isNull("DATE_Service"));
    EXPECT_EQ(clickForMessage(f, "cxButton4"), "Delete DATA Complete!");
    EXPECT_EQ(sql::scalar(conn::healthCentre, "SELECT GROUP_CONCAT(person_bc_self_examination_id) "
                                              "FROM person_bc_self_examination")
                  .toString(),
              "4");
    EXPECT_TRUE(f.results()->row(0).isNull("DATE_Service")) << "the list is refreshed";
}

// The export takes target women with a result in the period, one line each with the latest result.
// Women without one are left out, unlike in the list on the screen.
TEST_F(BreastProject, ExportWritesEachWomansLatestResultInThaiCodePageWithCrLf) {
    result(1, 1, "2024-03-01", 2, "first");
    result(2, 1, "2024-03-10", 1, " ");
    result(3, 5, "2024-03-05", 2, "ปกติ");
    result(4, 4, "2024-03-05", 1); // not a target woman
    result(5, 2, "2024-04-02", 1); // after the period
    QTemporaryDir dir;
    TBreast_projectFrm f;
    QStringList opened;
    // Stands in for the save dialog and answers with the proposed name inside the temporary
    // folder. The name comes without an extension, and the screen adds .txt before showing the
    // path.
    f.chooseSaveFile = [&](QWidget*, const QString& name) { return dir.filePath(name); };
    f.openFile = [&](const QString& path) { opened << path; };
    f.show();

    clickNamed(&f, "SpeedButton1");
    const QString path = dir.filePath("popdata_exam.txt");
    EXPECT_EQ(QDir::fromNativeSeparators(control<QLineEdit>(f, "cxTextEdit2")->text()), path);
    // The old content is longer than the new file: 500 bytes against a header of 72 and lines of
    // 43 and 40, 155 in total. Without truncation, leftover x characters would follow the last
    // line.
    QFile old(path); // an existing file is overwritten
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(500, 'x'));
    old.close();

    setDate(f, "cxDateEdit1", QDate(2024, 3, 1));
    setDate(f, "cxDateEdit2", QDate(2024, 3, 31));
    EXPECT_EQ(clickForMessage(f, "cxButton5"), "Export File Popdata_exam Complete!!");
    // The four bytes are the Thai note of result 3, one byte per character in the Thai code page,
    // where UTF-8 would take twelve. Woman 1 appears with 10 March, not 1 March, and woman 2 is
    // absent because her result falls in April.
    EXPECT_EQ(readFile(path), header + "3100000000005|2024-03-05|2|2|2|\xBB\xA1\xB5\xD4|99801\r\n"
                                       "3100000000011|2024-03-10|1|1|1| |99801\r\n");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QDir::fromNativeSeparators(opened[0]), path);

    // A result recorded after the dates were chosen is in the next file; a period without results
    // gives the header alone.
    result(6, 3, "2024-03-20", 1);
    EXPECT_EQ(clickForMessage(f, "cxButton5"), "Export File Popdata_exam Complete!!");
    EXPECT_TRUE(readFile(path).contains("3100000000033|2024-03-20|1|1|1| |99801\r\n"));
    setDate(f, "cxDateEdit1", QDate(2023, 1, 1));
    setDate(f, "cxDateEdit2", QDate(2023, 12, 31));
    EXPECT_EQ(clickForMessage(f, "cxButton5"), "Export File Popdata_exam Complete!!");
    EXPECT_EQ(readFile(path), header);
}

// The export checks its dates before its file, and a refusal neither opens nor writes anything.
TEST_F(BreastProject, ExportNeedsItsDatesAndAFileAndTheSaveDialogAddsTxtOnce) {
    QTemporaryDir dir;
    TBreast_projectFrm f;
    QString answer;
    int opened = 0;
    f.chooseSaveFile = [&](QWidget*, const QString& name) {
        EXPECT_EQ(name, "popdata_exam");
        return answer;
    };
    f.openFile = [&](const QString&) { ++opened; };
    f.show();
    auto* pathBox = control<QLineEdit>(f, "cxTextEdit2");
    // The path box starts with a hint, not empty. The export must still see that no file has been
    // chosen, which the third refusal below checks.
    EXPECT_EQ(pathBox->text(), "เลือกที่ Save File ตั้งชื่อ popdata_exam");

    // Dates first, then a file.
    EXPECT_EQ(clickForMessage(f, "cxButton5"), "กรุณาเลือกช่วงที่จะส่งออกข้อมูล!");
    setDate(f, "cxDateEdit1", QDate(2024, 3, 1));
    // One date is not a period, so the same message comes again until the second is set.
    EXPECT_EQ(clickForMessage(f, "cxButton5"), "กรุณาเลือกช่วงที่จะส่งออกข้อมูล!");
    setDate(f, "cxDateEdit2", QDate(2024, 3, 31));
    EXPECT_EQ(clickForMessage(f, "cxButton5"), "กรุณาเลือกที่ Save File ตั้งชื่อ popdata_exam!");
    EXPECT_EQ(opened, 0);

    // The extension is added when missing and recognised in either letter case, so SEND.TXT does
    // not become SEND.TXT.txt. The order matters: the cancelled case expects the path left by the
    // case before it.
    struct Case {
        QString chosen, shown;
    } cases[] = {
        {dir.filePath("popdata_exam"), dir.filePath("popdata_exam.txt")},
        {dir.filePath("send.txt"), dir.filePath("send.txt")},
        {dir.filePath("SEND.TXT"), dir.filePath("SEND.TXT")},
        {"", dir.filePath("SEND.TXT")}, // cancelled: the box keeps its path
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        answer = c.chosen;
        clickNamed(&f, "SpeedButton1");
        EXPECT_EQ(QDir::fromNativeSeparators(pathBox->text()), c.shown);
    }
    // Choosing a path four times and being refused three times has created no file; writing is
    // left to an accepted export.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

#ifdef PEXA_WEB_PROGRAM
// The real road: the site opens in pexa-web while the screen waits, and the screen goes on after.
TEST_F(BreastProject, TheProvincialSiteOpensInTheWebPageProgramWhileTheScreenWaits) {
    QTemporaryDir dir;
    QFile page(dir.filePath("bse.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body>ผลงาน</body></html>");
    page.close();
    const QString address = QUrl::fromLocalFile(page.fileName()).toString();
    // The address comes from the site settings and is a local file here, so the test needs no
    // network.
    site::setValue("breast", "provincial_site", address);
    setWebPageProgram(QStringLiteral(PEXA_WEB_PROGRAM));
    TBreast_projectFrm f;
    f.show();
    QString loaded;
    // The click on cxButton7 does not return while the wait window is open. The handler therefore
    // runs inside it, waits up to a minute for the page to report that it loaded, and then rejects
    // the window to let the click finish.
    onNextModal(
        [&](QWidget* w) {
            auto* wait = qobject_cast<WebPageWait*>(w);
            ASSERT_NE(wait, nullptr);
            QObject::connect(&wait->page(), &WebPageProcess::loaded, [&](bool ok, const QString& url) {
                if (ok) loaded = url;
            });
            waitUntil([&] { return !loaded.isEmpty(); }, 60000);
            wait->reject();
        },
        60000);
    clickNamed(&f, "cxButton7");
    // The program path is set outside the form, so it is put back for the tests that follow.
    setWebPageProgram(QString());
    EXPECT_EQ(loaded, address);
    EXPECT_TRUE(f.isVisible());
}
#endif

// Button 7 follows the configured provincial address, while button 6 opens one that this test does
// not set. Replacing openWebPage records address and caption together, in click order.
TEST_F(BreastProject, OpensTheReportingSitesAndIsOpenedFromTheBreastMenu) {
    site::setValue("breast", "provincial_site", "https://province.example/bse/");
    TBreast_projectFrm f;
    QStringList pages;
    f.openWebPage = [&](const QString& address, const QString& caption) { pages << address + " " + caption; };
    f.show();
    clickNamed(&f, "cxButton6");
    clickNamed(&f, "cxButton7");
    EXPECT_EQ(pages, QStringList({"https://pexa.example/bse/ โครงการสืบสานพระราชปณิธานต้านมะเร็งเต้านม",
                                  "https://province.example/bse/ ผลงานตรวจมะเร็งเต้านม สสจ.Orvane"}));
    f.close();

    TSe_BreastFrm menu;
    QString opened;
    // The menu opens the screen as a modal window, so its name has to be read from inside this
    // handler. Clicking Image1 there lets the menu's own click return.
    onNextModal([&](QWidget* w) {
        opened = w->objectName();
        clickNamed(w, "Image1");
    });
    menu.show();
    clickNamed(&menu, "cxButton1");
    EXPECT_EQ(opened, "TBreast_projectFrm");
    EXPECT_FALSE(menu.isVisible());
}

// A breast-screening site set to anything but a web address (a program's path, another scheme) opens
// nothing, neither in pexa-web nor in the system's browser, and the user is told why.
TEST_F(BreastProject, ASiteThatIsNotAWebAddressOpensNothing) {
    QTemporaryDir dir;
    const QString tool = dir.filePath("tool.sh");
    QFile file(tool);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    // The script gets the execute right so that it is a program that could really be started.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    // Takes over these three schemes for the length of the test, so an address handed to the
    // system's browser is recorded instead of opened.
    OpenedUrls urls({QStringLiteral("file"), QStringLiteral("ftp"), QStringLiteral("https")});
    for (const QString& program : {QStringLiteral("/nonexistent/pexa-web"), tool}) {
        // The system's browser, then a "pexa-web" that would be started with the address.
        setWebPageProgram(program);
        // The same file is tried as a bare path and as a file address, then two schemes that are
        // not web pages. With two programs this makes eight attempts, and each must end in the
        // warning.
        for (const QString& address : {tool, QUrl::fromLocalFile(tool).toString(),
                                       QStringLiteral("ftp://x.test/a.html"), QStringLiteral("javascript:alert(1)")}) {
            SCOPED_TRACE(address.toStdString());
            QString shown;
            // shown starts empty for each address, so a warning from an earlier attempt cannot
            // satisfy the check.
            onNextModal([&shown](QWidget* w) {
                shown = w->objectName();
                if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
            });
            openWebPage(nullptr, address, QStringLiteral("site"));
            EXPECT_EQ(shown, QStringLiteral("pexaWarning"));
        }
    }
    setWebPageProgram(QString());
    // Compared once at the end, after the eight attempts, so one address that got through is
    // enough to fail here.
    EXPECT_EQ(urls.opened, QList<QUrl>());
}
