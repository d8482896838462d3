// The main menu: its tiles, the login over it, log out and the program's end.
#include "app/main.h"
#include "app_helpers.h"
#include "data/module.h"
#include "data/settings.h"
#include "pexa_version.h"

#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

using namespace pexa;
using namespace pexa::test;

namespace {

// One row for each tile: its object name, its caption in UTF-8, whether it shows without the site
// setting, and its two colours as numbers for winColor. The table has 18 rows, 11 of them shown;
// the tests below count on both figures, so a new tile means changing them too.
struct Tile {
    const char* name;
    const char* caption;
    bool shown;
    int normal, pressed;
};

// As designed: the hidden tiles exist with their actions, but nothing displays them.
const Tile tiles[] = {
    {"cxButton1", "ลงคิวผู้ป่วย", false, 16543563, 16540991},
    {"cxButton2", "Log out", true, 4227327, 20985},
    {"cxButton3", "Close Pexa", true, 8421631, 6184703},
    {"cxButton4", "คัดกรองมะเร็งเต้านม", true, 16543563, 16540991},
    {"cxButton5", "วัคซีนเด็ก\n0 - 11 เดือน 29 วัน", false, 16543563, 16540991},
    {"cxButton6", "Online service CUP Vardola", true, 16543563, 16540991},
    {"cxButton7", "พัฒนาการเด็ก 9,18,30,42,60 เดือน", true, 16543563, 16540991},
    {"cxButton8", "ฟอร์มส่ง LAB", true, 12571402, 7635974},
    {"cxButton9", "OPD card", false, 16543563, 16540991},
    {"cxButton10", "ออกใบนัดผู้ป่วย", true, 12571402, 7635974},
    {"cxButton11", "เพิ่ม Visit คนไข้", true, 16543563, 16540991},
    {"cxButton12", "Dx แผนไทย", true, 16543563, 16540991},
    {"cxButton13", "เอกสารการเงิน", false, 12571402, 7635974},
    {"cxButton14", "Matching ราคา Cup ต่างๆ", false, 16711808, 16540991},
    {"cxButton15", "Update Pexa", true, 5486572, 20985},
    {"cxButton16", "ได้รับวัคซีน Covid-19 CUP Vardola", false, 8388863, 255},
    {"cxButton17", "Update สิทธิประชากร", false, 6781469, 16540991},
    {"coverageTile", "ภาพรวมความครอบคลุมการคัดกรอง", true, 16543563, 16540991},
};

class MainMenu : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        seed(usersSql);
        site::setValue(QStringLiteral("update"), QStringLiteral("descriptor_url"), QString());
    }
    static QToolButton* tile(QWidget* menu, const char* name) {
        return menu->findChild<QToolButton*>(QLatin1String(name));
    }
    // grab() paints the widget into an image even when it is hidden, which lets the hidden tiles
    // be checked as well. The point lies near the corner, clear of the caption, and the mask drops
    // the alpha byte so that only the colour is compared.
    static QRgb pixelOf(QWidget* w) { return w->grab().toImage().pixel(3, 3) & 0xFFFFFF; }
};

TEST_F(MainMenu, HasItsTilesOfWhichExactlyTheElevenDesignedOnesShow) {
    TMainFrm menu;
    menu.resize(1366, 768);
    menu.show();
    int shown = 0;
    for (const Tile& t : tiles) {
        SCOPED_TRACE(t.name);
        QToolButton* b = tile(&menu, t.name);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), QString::fromUtf8(t.caption));
        EXPECT_EQ(b->isVisible(), t.shown);
        EXPECT_EQ(b->size(), QSize(185, 145));
        // A bool adds 0 or 1, so this counts the visible tiles.
        shown += b->isVisible();
        EXPECT_EQ(pixelOf(b), winColor(t.normal).rgb() & 0xFFFFFF);
        // No event loop has to run here: the grab paints the button in the state it has at that
        // moment.
        b->setDown(true);
        EXPECT_EQ(pixelOf(b), winColor(t.pressed).rgb() & 0xFFFFFF);
        b->setDown(false);
    }
    EXPECT_EQ(shown, 11);
    // The overview takes the free place of the third row, in its middle column.
    const QToolButton* coverage = tile(&menu, "coverageTile");
    // A row is a tile's height plus the gap, 145 + 12 = 157 pixels, so the overview sits one row
    // under cxButton15 and in the same column.
    EXPECT_EQ(coverage->y(), tile(&menu, "cxButton15")->y() + 145 + 12);
    EXPECT_EQ(coverage->x(), tile(&menu, "cxButton15")->x());
}

TEST_F(MainMenu, ShownTilesFitCentredBetweenTheBarsWithoutOverlapping) {
    struct Case {
        QSize size;
        const char* showHidden; // the site setting [menu] show_hidden_tiles
        // An empty value and "0" both leave the hidden tiles out, giving 11; "1" and "true" both
        // bring them in, giving 18. Each is tried at both window sizes.
        int shown;
    } cases[] = {{{1366, 768}, "", 11}, {{1920, 1080}, "0", 11}, {{1366, 768}, "1", 18}, {{1920, 1080}, "true", 18}};
    for (const auto& [s, showHidden, shownTiles] : cases) {
        SCOPED_TRACE(std::to_string(s.width()) + " show_hidden_tiles=" + showHidden);
        // The setting is written before the menu is made, so each case gets a menu built under its
        // own value.
        site::setValue(QStringLiteral("menu"), QStringLiteral("show_hidden_tiles"), QLatin1String(showHidden));
        TMainFrm menu;
        menu.resize(s);
        menu.show();
        // The window may take its new size only after some events, and the measurements below
        // would be meaningless at another size, so the test stops here if it never arrives.
        ASSERT_TRUE(waitUntil([&] { return menu.size() == s; }));
        QWidget* top = menu.findChild<QWidget*>(QStringLiteral("Panel1"));
        QWidget* bottom = menu.findChild<QWidget*>(QStringLiteral("Panel2"));
        EXPECT_EQ(top->geometry(), QRect(0, 0, s.width(), 49));
        EXPECT_EQ(bottom->geometry(), QRect(0, s.height() - 114, s.width(), 114));
        // The free area lies between the two bars. At 1366 x 768 it starts at y = 49 and is 768 -
        // 49 - 114 = 605 pixels high.
        const QRect free(0, 49, s.width(), s.height() - 49 - 114);
        QList<QRect> placed;
        QRect bounds;
        for (const Tile& t : tiles) {
            QToolButton* b = tile(&menu, t.name);
            if (!b->isVisible()) continue;
            // A tile's own position is relative to its parent, so it is mapped into the menu's
            // coordinates before it is compared with the free area.
            const QRect r(b->mapTo(&menu, QPoint(0, 0)), b->size());
            EXPECT_TRUE(free.contains(r)) << t.name;
            // Comparing each tile with those placed before it covers every pair once.
            for (const QRect& other : placed)
                EXPECT_FALSE(r.intersects(other)) << t.name;
            placed << r;
            // The first union with the empty rectangle gives the tile itself, so bounds ends up as
            // the smallest rectangle around the visible tiles.
            bounds |= r;
        }
        EXPECT_EQ(placed.size(), shownTiles);
        // One pixel of difference is allowed, as centres are whole numbers and an odd remainder
        // cannot be split evenly.
        EXPECT_LE(std::abs(bounds.center().x() - free.center().x()), 1);
        EXPECT_LE(std::abs(bounds.center().y() - free.center().y()), 1);

        const QImage shot = menu.grab().toImage();
        auto at = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFF; };
        EXPECT_EQ(at(s.width() / 2, 5), 0u) << "black title bar";
        // The point (5, 60) is 11 pixels below the top bar and close to the left edge, beside the
        // centred block of tiles.
        EXPECT_EQ(at(5, 60), winColor(4144959).rgb() & 0xFFFFFF) << "form colour";
        EXPECT_EQ(at(5, s.height() - 5), winColor(3881787).rgb() & 0xFFFFFF) << "bottom bar";
    }
}

TEST_F(MainMenu, ASuccessfulLoginLeavesTheMenuWithItsVersion) {
    TModuleFrm module;
    TMainFrm menu;
    onLoginReady([](QWidget* login) {
        fillLogin(login, QStringLiteral("nurse"), QStringLiteral("secret-1"));
        clickNamed(login, QStringLiteral("Image3"));
    });
    EXPECT_TRUE(menu.start());
    EXPECT_TRUE(menu.isVisible());
    // The label is filled by a login that succeeds; after one that is given up it stays empty, as
    // a later test checks.
    EXPECT_EQ(menu.findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), PEXA_VERSION_TEXT);
}

// At start the login is what the user waits for: it is painted before the menu is made behind it.
class FirstLoginPaint : public QObject {
public:
    // Watches the whole application through a filter on qApp and notes, at the login's first
    // paint, whether a menu already existed. The flag painted is both a result and a latch: later
    // paints, when the menu has been made, must not overwrite menuMadeThen.
    bool painted = false, menuMadeThen = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && !painted && o->objectName() == QLatin1String("TLoginFrm")) {
            painted = true;
            menuMadeThen = menuExists();
        }
        // Returning false passes the event on, so watching changes nothing in how the windows
        // behave.
        return false;
    }
    static bool menuExists() {
        // The list of top-level widgets holds hidden windows too, so this tells whether a menu has
        // been made, not whether it can be seen.
        const QWidgetList all = QApplication::topLevelWidgets();
        return std::any_of(all.begin(), all.end(), [](QWidget* w) { return qobject_cast<TMainFrm*>(w); });
    }
};

TEST_F(MainMenu, AtStartTheLoginIsOnScreenBeforeTheMenuIsMadeAndStaysOnTopOfIt) {
    TModuleFrm module;
    FirstLoginPaint spy;
    // The filter has to be in place before startBehindLogin(), or the first paint would be missed.
    qApp->installEventFilter(&spy);
    bool menuBehind = false;
    onLoginReady([&](QWidget* login) {
        // Waiting keeps events running while the login is still open, which is when the menu is
        // made behind it. It also ensures that find_if below finds a menu, so its result can be
        // dereferenced.
        ASSERT_TRUE(waitUntil([] { return FirstLoginPaint::menuExists(); }));
        const QWidgetList all = QApplication::topLevelWidgets();
        const auto menu = std::find_if(all.begin(), all.end(), [](QWidget* w) { return qobject_cast<TMainFrm*>(w); });
        // This is taken before the login is filled in, as it describes the moment when both
        // windows are up: the menu visible, the login still the active modal one.
        menuBehind = (*menu)->isVisible() && QApplication::activeModalWidget() == login;
        fillLogin(login, QStringLiteral("nurse"), QStringLiteral("secret-1"));
        clickNamed(login, QStringLiteral("Image3"));
    });
    // The call returns when the login has ended and hands over ownership of the menu; the pointer
    // is null when the program was ended from the login.
    const std::unique_ptr<TMainFrm> menu = TMainFrm::startBehindLogin();
    qApp->removeEventFilter(&spy);
    // Without this check the next one would prove nothing, since menuMadeThen is also false when
    // no paint was seen at all.
    EXPECT_TRUE(spy.painted);
    EXPECT_FALSE(spy.menuMadeThen);
    EXPECT_TRUE(menuBehind);
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), PEXA_VERSION_TEXT);
}

TEST_F(MainMenu, EndingTheProgramFromTheLoginAtStartLeavesNoMenu) {
    TModuleFrm module;
    onLoginReady([](QWidget* login) {
        // The login may be closed before it is painted, or after the menu was made behind it.
        waitUntil([] { return FirstLoginPaint::menuExists(); });
        clickNamed(login, QStringLiteral("Image1"));
    });
    EXPECT_FALSE(TMainFrm::startBehindLogin());
    // A menu that was merely hidden would still be found here, so it must have been destroyed.
    EXPECT_FALSE(FirstLoginPaint::menuExists());
}

TEST_F(MainMenu, EndingTheProgramFromTheLoginNeverLeavesTheMenuUp) {
    TModuleFrm module;
    TMainFrm menu;
    onLoginReady([](QWidget* login) { clickNamed(login, QStringLiteral("Image1")); });
    // This menu belongs to the test and outlives the login, so here it is checked for staying
    // hidden, not for being gone.
    EXPECT_FALSE(menu.start());
    EXPECT_FALSE(menu.isVisible());
    EXPECT_TRUE(menu.findChild<QLabel*>(QStringLiteral("lblVersion"))->text().isEmpty());
}

TEST_F(MainMenu, LogOutKeepsTheLoginUpUntilALoginSucceedsOrTheProgramEnds) {
    TModuleFrm module;
    TMainFrm menu;
    onLoginReady([](QWidget* login) {
        fillLogin(login, QStringLiteral("nurse"), QStringLiteral("secret-1"));
        clickNamed(login, QStringLiteral("Image3"));
    });
    ASSERT_TRUE(menu.start());

    // Log out, fail, then log in again: the menu is back.
    QString message;
    bool loginStayedOnTop = false;
    onLoginReady([&](QWidget* login) {
        fillLogin(login, QStringLiteral("nurse"), QStringLiteral("nope"));
        // The closing of the message is queued between filling in the login and clicking, because
        // the click waits for the message to go.
        closeNextMessage(&message);
        clickNamed(login, QStringLiteral("Image3"));
        // Read after the refusal and before the second attempt, the only moment at which it shows
        // that the failed login stayed up.
        loginStayedOnTop = QApplication::activeModalWidget() == login && login->isVisible();
        fillLogin(login, QStringLiteral("doc"), QStringLiteral("Pass-2"));
        clickNamed(login, QStringLiteral("Image3"));
    });
    // The click returns only when the login over the menu has ended, so the checks can follow it
    // directly.
    tile(&menu, "cxButton2")->click();
    EXPECT_EQ(message, "Error User or Password. Plese, try again!");
    EXPECT_TRUE(loginStayedOnTop);
    EXPECT_TRUE(menu.isVisible());

    // Log out and end the program from the login: the menu goes.
    onLoginReady([](QWidget* login) { clickNamed(login, QStringLiteral("Image1")); });
    tile(&menu, "cxButton2")->click();
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(MainMenu, CloseTileAndCloseImageEndTheProgram) {
    // Each control gets a menu of its own, because the first one is closed by its click.
    for (const char* control : {"cxButton3", "Image1"}) {
        SCOPED_TRACE(control);
        TMainFrm menu;
        menu.show();
        clickNamed(&menu, QLatin1String(control));
        EXPECT_FALSE(menu.isVisible());
    }
}

TEST_F(MainMenu, UpdatePexaOpensTheWebPageOfTheSiteSettings) {
    // A web address or a local web page (the demo's) opens; another local file is never handed over.
    writeFile(programDir->filePath(QStringLiteral("page.html")), "<html></html>");
    writeFile(programDir->filePath(QStringLiteral("run.sh")), "echo");
    const QString page = QUrl::fromLocalFile(programDir->filePath(QStringLiteral("page.html"))).toString();
    const QString script = QUrl::fromLocalFile(programDir->filePath(QStringLiteral("run.sh"))).toString();
    // The two files written above both exist, so run.sh is refused for not being a web page, not
    // for being absent. The other refusals are a page that does not exist, a plain path without a
    // scheme, and a scheme that is neither web nor file.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("https://pexa.test/download"), true},
        {page, true},
        {script, false},
        {QStringLiteral("file:///no/such/page.html"), false},
        {programDir->filePath(QStringLiteral("run.sh")), false},
        {QStringLiteral("ftp://pexa.test/page.html"), false},
    };
    // The schemes of the refused addresses are caught as well; otherwise an ftp address wrongly
    // opened would go unnoticed.
    OpenedUrls catcher({QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("ftp")});
    TMainFrm menu;
    menu.show();
    for (const auto& [address, opens] : cases) {
        SCOPED_TRACE(address.toStdString());
        // The address is changed while the menu is open, so the tile has to read the setting at
        // each click and not once when the menu is made.
        site::setValue(QStringLiteral("web"), QStringLiteral("page_url"), address);
        catcher.opened.clear();
        // A refusal is told in Thai; the menu stays.
        QString shown;
        // A handler is queued only where a warning is expected, so that none is left waiting after
        // an address that opens.
        if (!opens)
            onNextModal([&shown](QWidget* w) {
                shown = w->objectName();
                if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
            });
        clickNamed(&menu, QStringLiteral("cxButton15"));
        // Comparing whole lists also catches an address opened twice.
        EXPECT_EQ(catcher.opened, opens ? QList<QUrl>{QUrl(address)} : QList<QUrl>{});
        EXPECT_EQ(shown, opens ? QString() : QStringLiteral("pexaWarning"));
        EXPECT_TRUE(menu.isVisible());
    }
}

} // namespace

TEST_F(MainMenu, WorkTilesOpenTheirScreensAfreshEachTime) {
    TMainFrm menu;
    menu.show();
    struct Case {
        const char* tile;
        QStringList screens; // the screens that come up, in order, each closed by its close image
    } cases[] = {
        {"cxButton10", {"TAppointment_oappFrm"}},
        {"cxButton1", {"TOneStopSerFrm"}}, // hidden, but its action stays
        {"cxButton11", {"TAdd_drug_inAdd_visitFrm", "TAdd_visit_mainFrm"}},
        {"cxButton4", {"TSe_BreastFrm"}},
        {"cxButton12", {"TDx_massageFrm"}},
        {"cxButton7", {"TDevelop9183042Frm"}},
        {"cxButton8", {"TLab_orderFrm"}},
        {"cxButton9", {"TOPD_cardFrm"}}, // a hidden tile: its action is there all the same
        {"cxButton13", {"TMain_financeFrm"}},
        {"cxButton14", {"TSe_hospital_orvaneFrm"}},
        {"cxButton16", {"TCovid_fromFrm"}},
        {"cxButton17", {"TUpdate_pttypeFrm"}},
        {"coverageTile", {"TScreening_coverageFrm"}},
    };
    // Enter in a box never presses a button no screen chose as its default.
    QStringList defaults;
    // The second round shows that a screen can be opened again after it was closed.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.tile);
            QStringList seen;
            // The drug-set editor opens over the add-visit screen while it is being shown, so each
            // close is queued only once the screen before it has come up.
            std::function<void(int)> closeAt = [&](int i) {
                // The index i is captured by value because the handler runs after this call of
                // closeAt has returned. The rest is captured by reference, which holds as long as
                // the tile's click has not returned.
                onNextModal([&, i](QWidget* w) {
                    seen << w->objectName();
                    // Qt may make an auto-default button of a dialog its default when the dialog
                    // is shown, so the buttons are examined with the screen already up.
                    for (const QPushButton* b : w->findChildren<QPushButton*>())
                        if (b->isDefault()) defaults << w->objectName() + u'.' + b->objectName();
                    // The next close is queued before this screen is closed. For cxButton11, i = 0
                    // finds the drug-set editor and queues 1 for the add-visit screen; at i = 1, 2
                    // < 2 is false and the chain ends.
                    if (i + 1 < c.screens.size()) closeAt(i + 1);
                    clickNamed(w, QStringLiteral("Image1"));
                });
            };
            closeAt(0);
            tile(&menu, c.tile)->click();
            // The names are compared in order, so a screen that is missing, or two that change
            // places, fails here.
            EXPECT_EQ(seen, c.screens);
            EXPECT_TRUE(menu.isVisible());
        }
    }
    // Collected over both rounds and compared as a list, so a failure names each screen and button
    // at once.
    EXPECT_EQ(defaults, QStringList());
}

TEST_F(MainMenu, BreastSubMenuOpensTheSelfExaminationAndThenCloses) {
    TMainFrm menu;
    menu.show();
    QStringList seen;
    onNextModal([&](QWidget* subMenu) {
        seen << subMenu->objectName();
        // The handlers are nested because the screen opens from within the sub-menu: the inner one
        // must be waiting before the click. The cxButton2 clicked here is the sub-menu's own, not
        // the menu's log-out tile.
        onNextModal([&](QWidget* screen) {
            seen << screen->objectName();
            clickNamed(screen, QStringLiteral("Image1"));
        });
        clickNamed(subMenu, QStringLiteral("cxButton2"));
    });
    tile(&menu, "cxButton4")->click();
    EXPECT_EQ(seen, QStringList({"TSe_BreastFrm", "TBreast_self_examFrm"}));
    // The test never closes the sub-menu itself; it has to go on its own once the screen it opened
    // is closed.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the sub-menu closed after the screen";
}

TEST_F(MainMenu, ScreensKeepTheirDesignedColoursUnderTheMenusStyle) {
    // The menu's bars are styled by name ("Panel1"); the screens it opens have panels of that name.
    TMainFrm menu;
    menu.show();
    struct Case {
        const char* tile;
        const char* screen;
        int panelColour, formColour;
    } cases[] = {{"cxButton11", "TAdd_drug_inAdd_visitFrm", 10485760, 16247531},
                 {"cxButton4", "TSe_BreastFrm", 7500402, 13487565}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        QRgb panel = 0, form = 0;
        // The handler is a named std::function so that it can queue itself again. For cxButton11
        // it runs twice: on the editor it measures the colours, and on the add-visit screen the
        // name differs, so it only closes it and keeps the values measured.
        std::function<void(QWidget*)> check = [&](QWidget* w) {
            if (w->objectName() != QLatin1String(c.screen)) {
                clickNamed(w, QStringLiteral("Image1")); // the add-visit screen behind the editor
                return;
            }
            // Queued before the wait and the click below, both of which let events run, so the
            // add-visit screen cannot come up with nobody to close it.
            if (QLatin1String(c.tile) == QLatin1String("cxButton11"))
                onNextModal(check); // the add-visit screen comes up after its drug-set editor
            w->resize(1366, 768);   // the offscreen display is smaller than the screens
            waitUntil([&] { return w->size() == QSize(1366, 768); });
            const QImage shot = w->grab().toImage();
            auto* p = w->findChild<QWidget*>(QStringLiteral("Panel1"));
            // The point is 4 pixels in from the panel's left edge and 4 up from its bottom, mapped
            // to the screen because the image is of the whole window.
            panel = shot.pixel(p->mapTo(w, QPoint(4, p->height() - 4))) & 0xFFFFFF;
            form = shot.pixel(2, 2) & 0xFFFFFF;
            clickNamed(w, QStringLiteral("Image1"));
        };
        onNextModal(check);
        tile(&menu, c.tile)->click();
        // Both values start at 0, so if the expected screen never came up, these comparisons would
        // fail rather than pass unnoticed.
        EXPECT_EQ(panel, winColor(c.panelColour).rgb() & 0xFFFFFF);
        EXPECT_EQ(form, winColor(c.formColour).rgb() & 0xFFFFFF);
    }
}
