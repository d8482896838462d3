/*
 * Runs the import of a pipe-separated file into pexa_update_pttype the way a user does it. A test
 * fills the file at path with writeFile, importThroughScreen takes it through the screen's button
 * and the wizard, and rows reads the table back for comparison. The last test drives ImportWizard
 * directly to check that its settings survive a save and a load. Windows are modal, so the handler
 * that answers one has to be queued before the call that opens it.
 */
#include "data/sql.h"
#include "kit/import_profile.h"
#include "kit/thai_codepage.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "ui/import_wizard.h"
#include "visit/update_pttype.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// The 32 names stand in the same order as the values in line(); a column moved here has to move
// there too.
const QString header = QStringLiteral(
    "PERSON_ID|TITLE|FNAME|LNAME|SEX|BIRTHDATE|NATION|PRIMARYPROVINCE|STATUS|MAININSCL|SUBINSCL|CARD_ID|STARTDATE|"
    "EXPDATE|PURCHASEPROVINCE|HMAIN|HSUB|HMAIN_OP|MASTERCUP_ID|PAID_MODEL|NEW_TYPE_REGISTER|NEW_PURCHASEPROVINCE|"
    "NEW_HMAIN|NEW_HSUB|NEW_HMAIN_OP|NEW_PAID_MODEL|NEW_MAININSCL|NEW_SUBINSCL|NEW_STARTDATE|NEW_EXPDATE|"
    "NEW_STAFFNAME|NEW_DATE_REGISTER");

// One line of the office's file: 32 fields.
QString line(const QString& cid, const QString& fname, const QString& birthdate) {
    // Values are joined without quoting, so none may contain the separator. The empty 30th value
    // falls under NEW_EXPDATE and gives the import a blank date to deal with.
    return QStringList{cid,     "นาง",   fname, "ใจดี", "2",        birthdate,  "099",         "5000",
                       "A",     "UCS",   "89",  "C-1", "20240101", "20250131", "5000",        "10001",
                       "99801", "10001", "M1",  "P1",  "T",        "5000",     "10001",       "99801",
                       "10001", "P2",    "UCS", "89",  "20240201", "",         "สมหญิง ผู้บันทึก", "20240205"}
        .join(u'|');
}

class UpdatePttype : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        delimited::setProfileRoot(programDir->filePath("profiles"));
        path = programDir->filePath("nhso.txt");
    }
    void TearDown() override {
        // The profile root is set by a free function and outlasts this object, so it is cleared
        // here for the tests that follow.
        delimited::setProfileRoot({});
        DbTest::TearDown();
    }

    // A file in code page 874 (as the office sends it) or UTF-8 with a byte-order mark.
    void writeFile(const QStringList& lines, bool utf8 = false) {
        const QString text = (QStringList{header} + lines).join("\r\n") + "\r\n";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(utf8 ? "\xEF\xBB\xBF" + text.toUtf8() : toWindows874(text));
    }

    // Opens the wizard with the screen's button, goes through its pages with the file and presses
    // the import; returns the window that reported the end and its text.
    QString importThroughScreen(QString* text = nullptr) {
        TUpdate_pttypeFrm f;
        f.show();
        // Stays empty when no closing window appears, so the callers' comparison with a window
        // name then fails.
        QString shown;
        onNextModal([&](QWidget* w) {
            auto* wizard = qobject_cast<ImportWizard*>(w);
            if (!wizard) {
                ADD_FAILURE() << "not the wizard: " << w->objectName().toStdString();
                return;
            }
            wizard->setFileName(path);
            wizard->next();
            wizard->next();
            // Queued before Finish is pressed, because the closing window opens while that click
            // is still running.
            onNextModal([&](QWidget* end) {
                shown = end->objectName();
                // A failed import ends in a message box, whose text is handed out. The other
                // closing window is shut by its image, and *text is left as it was.
                if (auto* box = qobject_cast<QMessageBox*>(end)) {
                    if (text) *text = box->text();
                    box->accept();
                } else {
                    clickNamed(end, "Image1");
                }
            });
            wizard->button(QWizard::FinishButton)->click();
        });
        // The whole exchange happens inside this click: shown is returned right after it, already
        // filled by the inner handler.
        f.findChild<QPushButton*>("importButton")->click();
        return shown;
    }

    // The order by PERSON_ID lets tests address rows by index: 3000000000000 comes before
    // 3100000000011.
    QList<Row> rows() { return sql::select(conn::healthCentre, "SELECT * FROM pexa_update_pttype ORDER BY PERSON_ID"); }

    QString path;
};

} // namespace

// The exception comes from the constructor, so no half-working screen exists that could be shown.
TEST_F(UpdatePttype, AMissingTableKeepsTheScreenFromOpening) {
    seed("DROP TABLE pexa_update_pttype;");
    EXPECT_THROW(TUpdate_pttypeFrm f, DbError);
}

TEST_F(UpdatePttype, ImportsEveryDataLineOfAThaiFileAfterTheRowsAlreadyThere) {
    seed("INSERT INTO pexa_update_pttype (PERSON_ID, FNAME) VALUES ('3000000000000', 'เดิม');");
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 with a byte-order mark" : "code page 874");
        // Removes what the first pass imported but keeps the earlier row, so both passes start
        // from one row and end with 1 + 3 = 4.
        seed("DELETE FROM pexa_update_pttype WHERE PERSON_ID <> '3000000000000';");
        writeFile({line("3100000000011", "สมศรี", "19800501"), line("3100000000029", "มาลี", "19991231"),
                   line("3100000000037", "ณัฐฐ์", "")},
                  utf8);
        EXPECT_EQ(importThroughScreen(), "TMessageFrm");
        const QList<Row> r = rows();
        ASSERT_EQ(r.size(), 4) << "three data lines, the heading never, the earlier row kept";
        EXPECT_EQ(r[1].text("FNAME"), "สมศรี");
        EXPECT_EQ(r[1].text("TITLE"), "นาง");
        EXPECT_EQ(r[1].text("NEW_STAFFNAME"), "สมหญิง ผู้บันทึก");
        EXPECT_EQ(r[1].value("BIRTHDATE").toDate(), QDate(1980, 5, 1)) << "read year first";
        EXPECT_EQ(r[2].value("BIRTHDATE").toDate(), QDate(1999, 12, 31));
        EXPECT_EQ(r[1].value("EXPDATE").toDate(), QDate(2025, 1, 31));
        EXPECT_EQ(r[1].value("NEW_DATE_REGISTER").toDate(), QDate(2024, 2, 5));
        // A blank date is stored as NULL and does not count as a bad one; the third person's empty
        // BIRTHDATE below is the same case.
        EXPECT_TRUE(r[1].isNull("NEW_EXPDATE"));
        EXPECT_TRUE(r[3].isNull("BIRTHDATE"));
        EXPECT_EQ(r[3].text("FNAME"), "ณัฐฐ์");
        EXPECT_EQ(r[1].text("HSUB"), "99801");
    }
}

TEST_F(UpdatePttype, ABadDateStopsTheImportAtItsLineAndTheLinesBeforeStay) {
    // The first has the right shape but names 31 days too few for its month: February has no 31st.
    // The second is a digit short, the third has dashes.
    for (const char* bad : {"19800231", "1980051", "2530-05-01"}) {
        SCOPED_TRACE(bad);
        seed("DELETE FROM pexa_update_pttype;");
        writeFile({line("3100000000011", "สมศรี", "19800501"), line("3100000000029", "มาลี", QString::fromLatin1(bad)),
                   line("3100000000037", "ณัฐฐ์", "19700101")});
        QString text;
        EXPECT_EQ(importThroughScreen(&text), "pexaErrorBox");
        EXPECT_TRUE(text.contains(QStringLiteral("บรรทัดที่ 3 "))) << text.toStdString();
        EXPECT_TRUE(text.contains("BIRTHDATE")) << text.toStdString();
        const QList<Row> r = rows();
        // The good line before the bad one stays stored, and the good line after it is never
        // reached.
        ASSERT_EQ(r.size(), 1);
        EXPECT_EQ(r[0].text("PERSON_ID"), "3100000000011");
    }
}

TEST_F(UpdatePttype, ASavedProfileLoadsBackWithTheSameSettings) {
    ImportWizardSetup setup = TUpdate_pttypeFrm::wizardSetup();
    QStringList before;
    {
        // This wizard is destroyed at the end of the block, so the second one can get the settings
        // only from the saved profile.
        ImportWizard wizard(setup);
        wizard.show();
        wizard.findChild<QLineEdit*>("dateFormatEdit")->setText("ddMMyyyy");
        wizard.findChild<QSpinBox*>("firstRowSpin")->setValue(3);
        wizard.findChild<QComboBox*>("qualifierBox")->setCurrentIndex(1);
        wizard.findChild<QComboBox*>("encodingBox")->setCurrentIndex(1);
        auto* grid = wizard.findChild<QTableWidget*>("mappingGrid");
        // Grid rows follow the file's columns from zero, and the spin box holds the field number.
        // Zero drops the column, so 32 fields become 31 and FNAME moves up to index 1.
        qobject_cast<QSpinBox*>(grid->cellWidget(1, 1))->setValue(0);  // TITLE not imported
        qobject_cast<QSpinBox*>(grid->cellWidget(2, 1))->setValue(33); // FNAME from a 33rd field
        closeNextMessage();
        EXPECT_TRUE(wizard.saveProfile(QStringLiteral("สปสช. รายเดือน")));
        const delimited::Layout l = wizard.layout();
        EXPECT_EQ(l.fields.size(), 31);
        EXPECT_EQ(l.fields[1].column, "FNAME");
        EXPECT_EQ(l.fields[1].field, 33);
        // A name that could leave the folder is refused.
        QString refused;
        // Catches the text of the refusal, so a refusal without any message would fail as well.
        closeNextMessage(&refused);
        EXPECT_FALSE(wizard.saveProfile(QStringLiteral("../../evil")));
        EXPECT_FALSE(refused.isEmpty());
    }
    // Exactly one name also shows that the refused save left no profile behind.
    EXPECT_EQ(delimited::profileNames(setup.kind), QStringList{QStringLiteral("สปสช. รายเดือน")});

    ImportWizard fresh(setup);
    fresh.show();
    // A new wizard starts with all 32 columns: a saved profile takes effect only when it is
    // loaded.
    EXPECT_EQ(fresh.layout().fields.size(), 32);
    closeNextMessage();
    ASSERT_TRUE(fresh.loadProfile(QStringLiteral("สปสช. รายเดือน")));
    const delimited::Layout l = fresh.layout();
    EXPECT_EQ(l.dateFormat, "ddMMyyyy");
    EXPECT_EQ(l.firstDataLine, 3);
    EXPECT_EQ(l.qualifier, QChar(u'"'));
    EXPECT_EQ(l.encoding, delimited::Encoding::Windows874);
    // This and the next two settings were not touched above; loading must bring them back too.
    EXPECT_EQ(l.delimiter, QChar(u'|'));
    EXPECT_EQ(l.thousandsSeparator, QChar(u','));
    EXPECT_EQ(l.trueText, "True");
    ASSERT_EQ(l.fields.size(), 31);
    EXPECT_EQ(l.fields[1].column, "FNAME");
    EXPECT_EQ(l.fields[1].field, 33);
    // BIRTHDATE is at index 5 in the heading and at 4 here, since TITLE before it is left out.
    EXPECT_EQ(l.fields[4].column, "BIRTHDATE");
    EXPECT_EQ(l.fields[4].type, delimited::FieldType::Date);

    closeNextMessage();
    EXPECT_TRUE(fresh.deleteProfile(QStringLiteral("สปสช. รายเดือน")));
    EXPECT_TRUE(delimited::profileNames(setup.kind).isEmpty());
}
