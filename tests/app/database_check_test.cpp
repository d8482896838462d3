// The check of the health-centre database at login, the tiles it disables, and pexa --check-database.
#include "app/database_check.h"
#include "app/main.h"
#include "app_helpers.h"
#include "data/module.h"
#include "data/settings.h"
#include "kit/ini_file.h"

#include <QPlainTextEdit>
#include <QTextStream>
#include <QToolButton>

using namespace pexa;
using namespace pexa::test;

namespace {

// Every tile the check may disable.
QStringList manifestTiles() {
    // Manifest entries without a tile are left out, since the menu has no button to look up for
    // them.
    QStringList tiles;
    for (const schema::ScreenNeeds& s : schema::manifest().screens)
        if (!s.tile.isEmpty()) tiles << s.tile;
    return tiles;
}

class DatabaseCheck : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        seed(usersSql);
        site::setValue(QStringLiteral("update"), QStringLiteral("descriptor_url"), QString());
    }
    // Logs in through the menu's login; gives the text of the message screen that came up meanwhile, if
    // any (closed as soon as it is seen).
    QString logIn(TMainFrm& menu) {
        // Whether a message comes up is itself part of the answer, so a timer polls for it instead
        // of a handler being queued in advance. The timer keeps firing while start() waits in the
        // dialogs' event loops, and an empty result means that no message was seen.
        QString message;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&message] {
            QWidget* w = QApplication::activeModalWidget();
            // The login is a modal window too, so the object name is what tells the message screen
            // from it.
            if (!w || !w->isVisible() || w->objectName() != QLatin1String("TMessageFrm")) return;
            message = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
            w->close();
        });
        // The timer must run and the login handler must be queued before start(), which returns
        // only once the login is over.
        watch.start(10);
        onLoginReady([](QWidget* login) {
            fillLogin(login, QStringLiteral("nurse"), QStringLiteral("secret-1"));
            clickNamed(login, QStringLiteral("Image3"));
        });
        EXPECT_TRUE(menu.start());
        return message;
    }
    static QToolButton* tile(QWidget* menu, const QString& name) { return menu->findChild<QToolButton*>(name); }
    int runCommand(QString* output) {
        // The stream appends to the caller's string, so a string used for a second run has to be
        // cleared first.
        QTextStream out(output);
        return checkDatabaseCommand(out);
    }
};

// The login message, the tooltips and the command's report all carry this same line. The names in
// brackets are the captions of cxButton6, cxButton11 and cxButton14, in that order.
const QString priceProblem =
    QStringLiteral("คอลัมน์ drugitems.unitprice เป็นชนิด varchar แต่ต้องเป็นตัวเลข (ใช้ไม่ได้: Online service CUP Vardola, "
                   "เพิ่ม Visit คนไข้, Matching ราคา Cup ต่างๆ)");

} // namespace

TEST_F(DatabaseCheck, ADatabaseAsExpectedLogsInQuietlyWithEveryTileAtWork) {
    TModuleFrm module;
    TMainFrm menu;
    EXPECT_EQ(logIn(menu), QString());
    EXPECT_TRUE(databaseCheck().ok());
    for (const QString& t : manifestTiles())
        EXPECT_TRUE(tile(&menu, t)->isEnabled()) << t.toStdString();
}

TEST_F(DatabaseCheck, APriceOfTextIsToldAtLoginAndItsTilesAreDisabledWithTheReason) {
    // The column's type is changed before the login, because that is when the check looks at the
    // database.
    seed(QStringLiteral("ALTER TABLE drugitems MODIFY unitprice varchar(20);"));
    TModuleFrm module;
    TMainFrm menu;
    // The designed tooltip is read before the login replaces it with the reason, so that the end
    // of the test can tell whether it came back.
    const QString designed = tile(&menu, QStringLiteral("cxButton11"))->toolTip();
    const QString message = logIn(menu);
    EXPECT_EQ(message, QStringLiteral("ฐานข้อมูลนี้ต่างจากที่ Pexa ต้องใช้:\n- ") + priceProblem +
                           QStringLiteral("\nเมนูที่ใช้ไม่ได้จะปิดไว้จนกว่าจะแก้ไขฐานข้อมูล"));
    const QStringList blocked = {QStringLiteral("cxButton6"), QStringLiteral("cxButton11"),
                                 QStringLiteral("cxButton14")};
    // Going through the whole manifest also proves that no tile beyond the blocked three is
    // disabled.
    for (const QString& t : manifestTiles()) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_EQ(tile(&menu, t)->isEnabled(), !blocked.contains(t));
        if (blocked.contains(t)) {
            EXPECT_EQ(tile(&menu, t)->toolTip(), QStringLiteral("ใช้กับฐานข้อมูลนี้ไม่ได้:\n") + priceProblem);
        }
    }

    // The other tiles still open their screens.
    for (const char* name : {"cxButton10", "cxButton12", "cxButton7"}) {
        QString seen;
        onNextModal([&](QWidget* w) {
            seen = w->objectName();
            clickNamed(w, QStringLiteral("Image1"));
        });
        tile(&menu, QString::fromLatin1(name))->click();
        EXPECT_FALSE(seen.isEmpty()) << name;
    }

    // Once the database is put right, the tiles are given back with their own tooltips.
    applyDatabaseCheck(&menu, schema::Report{});
    EXPECT_TRUE(tile(&menu, QStringLiteral("cxButton11"))->isEnabled());
    EXPECT_EQ(tile(&menu, QStringLiteral("cxButton11"))->toolTip(), designed);
}

TEST_F(DatabaseCheck, TheCommandPrintsTheReportAndExitsByWhetherAScreenCannotWork) {
    QString output;
    // The exit code is 0 when every screen can work, 1 when a problem blocks one, and 2, in the
    // next test, when the database cannot be reached.
    EXPECT_EQ(runCommand(&output), 0);
    EXPECT_TRUE(output.contains(QStringLiteral("ฐานข้อมูลนี้มีทุกอย่างที่ Pexa ต้องใช้ ทุกเมนูใช้งานได้"))) << output.toStdString();
    EXPECT_TRUE(output.startsWith(QStringLiteral("ฐานข้อมูล %1 ที่ ").arg(hcDb))) << output.toStdString();

    seed(QStringLiteral("ALTER TABLE drugitems MODIFY unitprice varchar(20);"));
    output.clear();
    EXPECT_EQ(runCommand(&output), 1);
    EXPECT_TRUE(output.contains(QStringLiteral("- ") + priceProblem)) << output.toStdString();
}

TEST_F(DatabaseCheck, TheCommandSaysWhenItCannotReachTheDatabase) {
    IniFile ini(mySettingPath());
    ini.setValue(QStringLiteral("connect"), QStringLiteral("PORT"), QString::number(closedPort()));
    ini.save();
    QString output;
    EXPECT_EQ(runCommand(&output), 2);
    EXPECT_TRUE(output.contains(QStringLiteral("ตรวจฐานข้อมูลไม่ได้: "))) << output.toStdString();
}

// No users are seeded here, as the command runs without a login.
class DemoDatabaseCheck : public DbTest {
protected:
    QStringList healthCentreFiles() const override {
        return {QStringLiteral("db/health_centre.sql"), QStringLiteral("db/demo/health_centre.sql")};
    }
};

TEST_F(DemoDatabaseCheck, TheDemoDatabaseIsAllWell) {
    QString output;
    QTextStream out(&output);
    EXPECT_EQ(checkDatabaseCommand(out), 0) << output.toStdString();
}
