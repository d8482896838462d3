/*
 * Draws the menu tiles and takes the program from the login through the menu to its end. Both ways
 * of starting go through runLogin, which shows the login modally and calls back for the menu that
 * belongs behind it. After a successful login the report of the database check, made during that
 * login, decides which tiles are enabled. A click on a tile reaches its handler through guarded(),
 * and most handlers open one modal screen with openScreen. Logging out runs the same login over
 * the menu and applies the new report, and a login that is refused or closed ends the program.
 */
#include "app/main.h"
#include "ui/guard.h"

#include "app/database_check.h"
#include "app/login.h"
#include "data/settings.h"
#include "finance/main_finance.h"
#include "hospital/covid_from.h"
#include "hospital/lab_order.h"
#include "hospital/password_connect_hos_vardola.h"
#include "hospital/se_hospital_orvane.h"
#include "kit/program_dir.h"
#include "screening/develop_9183042.h"
#include "screening/dx_massage.h"
#include "screening/screening_coverage.h"
#include "screening/se_breast.h"
#include "ui/message.h"
#include "ui_main.h"
#include "visit/add_visit_main.h"
#include "visit/appointment_oapp.h"
#include "visit/one_stop_ser.h"
#include "visit/opd_card.h"
#include "visit/update_pttype.h"
#include "web/web_page.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <stdexcept>

namespace pexa {

MenuTile::MenuTile(QWidget* parent) : QToolButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(64, 64));
}

void MenuTile::setNormalColour(int c) {
    normal_ = c;
    update();
}

void MenuTile::setPressedColour(int c) {
    pressed_ = c;
    update();
}

void MenuTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A tile that cannot work on this database is greyed; its tooltip tells why.
    const QColor base = !isEnabled() ? QColor(96, 96, 96) : winColor(isDown() ? pressed_ : normal_);
    p.fillRect(rect(), (underMouse() && !isDown()) ? base.lighter(112) : base);
    if (hasFocus()) {
        // The pen is two pixels wide and centred on its line, so the frame is drawn a little
        // inside the edge to stay whole.
        p.setPen(QPen(QColor(255, 255, 255, 170), 2));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }

    const int pad = 8;
    const QSize is = iconSize();
    const int iconTop = 14;
    // The picture is centred across the tile at a fixed 14 pixels from the top. With a 64-pixel
    // icon the caption gets the tile's height less 88: a tile 150 pixels high leaves it 62.
    icon().paint(&p, QRect((width() - is.width()) / 2, iconTop, is.width(), is.height()));

    // The caption takes what is left under the picture; a caption too long for two or three lines
    // at the designed size is drawn smaller rather than clipped.
    const QRect textRect(pad, iconTop + is.height() + 6, width() - 2 * pad, height() - iconTop - is.height() - 6 - 4);
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    QFont f = font();
    // A font set in points reports no pixel size, so the search then starts at 16. It goes down a
    // pixel at a time until the wrapped caption fits, and stays at 9 when nothing fits.
    for (int px = f.pixelSize() > 0 ? f.pixelSize() : 16; px >= 9; --px) {
        f.setPixelSize(px);
        if (QFontMetrics(f).boundingRect(textRect, flags, text()).height() <= textRect.height()) break;
    }
    p.setFont(f);
    p.setPen(isEnabled() ? QColor(Qt::white) : QColor(200, 200, 200));
    p.drawText(textRect, flags, text());
}

TMainFrm::TMainFrm(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TMainFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TMainFrm"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Polished first: the style sheet would reset the palette when it polishes the form later.
    ensurePolished();
    setBackground(this, winColor(4144959));
    ui->Image1->setIcon(QStringLiteral("close"), 40);

    using Handler = void (TMainFrm::*)();
    // Pairs each tile with its handler; a new tile needs its pair here before it reacts to clicks.
    const std::pair<MenuTile*, Handler> tiles[] = {
        {ui->cxButton1, &TMainFrm::cxButton1Click},   {ui->cxButton2, &TMainFrm::cxButton2Click},
        {ui->cxButton3, &TMainFrm::cxButton3Click},   {ui->cxButton4, &TMainFrm::cxButton4Click},
        {ui->cxButton5, &TMainFrm::cxButton5Click},   {ui->cxButton6, &TMainFrm::cxButton6Click},
        {ui->cxButton7, &TMainFrm::cxButton7Click},   {ui->cxButton8, &TMainFrm::cxButton8Click},
        {ui->cxButton9, &TMainFrm::cxButton9Click},   {ui->cxButton10, &TMainFrm::cxButton10Click},
        {ui->cxButton11, &TMainFrm::cxButton11Click}, {ui->cxButton12, &TMainFrm::cxButton12Click},
        {ui->cxButton13, &TMainFrm::cxButton13Click}, {ui->cxButton14, &TMainFrm::cxButton14Click},
        {ui->cxButton15, &TMainFrm::cxButton15Click}, {ui->cxButton16, &TMainFrm::cxButton16Click},
        {ui->cxButton17, &TMainFrm::cxButton17Click}, {ui->coverageTile, &TMainFrm::coverageTileClick},
    };
    for (const auto& [tile, handler] : tiles)
        connect(tile, &QToolButton::clicked, this, guarded(this, handler));
    connect(ui->Image1, &ClickableImage::clicked, this, guarded(this, &TMainFrm::Image1Click));
    showHiddenTilesWhenSet();
}

void TMainFrm::showHiddenTilesWhenSet() {
    // Spaces around the value and its case do not matter: " Yes " counts as yes. Anything else, an
    // empty value included, leaves the menu as designed.
    const QString setting =
        site::value(QStringLiteral("menu"), QStringLiteral("show_hidden_tiles")).trimmed().toLower();
    if (setting != QLatin1String("1") && setting != QLatin1String("true") && setting != QLatin1String("yes") &&
        setting != QLatin1String("on"))
        return;
    // Every tile in its designed order, six to a row, so they still fit between the bars
    // of a 1366x768 display.
    QGridLayout* grid = ui->tileGridLayout;
    // The positions are collected before anything is removed, because taking a widget out of the
    // layout renumbers the items after it. Spans are not kept: each tile takes one cell
    // afterwards.
    QList<std::pair<std::pair<int, int>, QWidget*>> tiles;
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        if (QWidget* w = grid->itemAt(i)->widget()) tiles.append({{row, column}, w});
    }
    // Pairs compare by row first and then by column, which gives reading order: (0, 5) comes
    // before (1, 0).
    std::sort(tiles.begin(), tiles.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& tile : tiles)
        grid->removeWidget(tile.second);
    constexpr int perRow = 6;
    // Tile 7, counted from 0, goes to row 1, column 1.
    for (int i = 0; i < tiles.size(); ++i) {
        grid->addWidget(tiles[i].second, i / perRow, i % perRow);
        tiles[i].second->setVisible(true);
    }
}

TMainFrm::~TMainFrm() = default;

void TMainFrm::PrintVersion() {
    ui->lblVersion->setText(programVersion());
}

void TMainFrm::showMenu() {
    // Maximised, and sized to the screen as well for window systems that ignore the state of a
    // borderless window.
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
    showMaximized();
}

// An empty menuBehind means the menu is already on screen, as after logging out. The references
// the lambda captures stay valid because exec() returns before this function does.
bool TMainFrm::runLogin(const std::function<TMainFrm&()>& menuBehind) {
    TLoginFrm login;
    if (menuBehind) {
        connect(
            &login, &TLoginFrm::painted, &login,
            [&login, &menuBehind] {
                // The menu may be created in this call. It is shown without taking the focus, and
                // the login is raised and activated afterwards; otherwise the menu would cover the
                // login or take the keyboard from it.
                TMainFrm& menu = menuBehind();
                menu.setAttribute(Qt::WA_ShowWithoutActivating);
                menu.showMenu();
                menu.setAttribute(Qt::WA_ShowWithoutActivating, false);
                login.raise();
                login.activateWindow();
            },
            Qt::SingleShotConnection);
    }
    const bool loggedIn = login.exec() == QDialog::Accepted;
    if (loggedIn && menuBehind) {
        // A window system that never painted the login still gets its menu.
        TMainFrm& menu = menuBehind();
        // In the usual case the painted signal has shown the menu already, and this does nothing.
        if (!menu.isVisible()) menu.showMenu();
    }
    return loggedIn;
}

void TMainFrm::endProgram() {
    close();
    QCoreApplication::quit();
}

std::unique_ptr<TMainFrm> TMainFrm::startBehindLogin() {
    std::unique_ptr<TMainFrm> menu;
    // The menu is created on the first call, and later calls return the same one, since runLogin
    // may ask for it twice.
    const bool loggedIn = runLogin([&menu]() -> TMainFrm& {
        if (!menu) menu = std::make_unique<TMainFrm>();
        return *menu;
    });
    if (!loggedIn) {
        // There is no menu yet when the login was closed before it was painted, so the application
        // is told to quit in either case.
        if (menu) menu->endProgram();
        QCoreApplication::quit();
        return nullptr;
    }
    // The menu exists here even if the login was never painted: runLogin asks for it before it
    // reports success.
    menu->PrintVersion();
    // Has to follow the login, because the login is what fills the report that databaseCheck()
    // returns.
    menu->applyDatabaseCheck();
    return menu;
}

bool TMainFrm::start() {
    if (!runLogin([this]() -> TMainFrm& { return *this; })) {
        endProgram();
        return false;
    }
    PrintVersion();
    applyDatabaseCheck();
    return true;
}

void TMainFrm::applyDatabaseCheck() {
    // The pexa:: prefix is needed: inside the class the member of the same name hides the free
    // function.
    pexa::applyDatabaseCheck(this, databaseCheck());
}

// The child-vaccine tile has no screen.
void TMainFrm::cxButton5Click() {}

namespace {
// Every tile opens its screen the same way: created afresh, shown modally, freed when it closes.
template <typename Screen> void openScreen(QWidget* menu) {
    // The screen lives on the stack with the menu as its parent. exec() returns only once it is
    // closed, and it is destroyed right after that, so nothing typed into it is carried over to
    // the next opening.
    Screen screen(menu);
    screen.exec();
}
} // namespace

void TMainFrm::cxButton1Click() {
    openScreen<TOneStopSerFrm>(this);
}
void TMainFrm::cxButton4Click() {
    openScreen<TSe_BreastFrm>(this);
}
void TMainFrm::cxButton6Click() {
    openScreen<TPassword_connect_hosVardolaFrm>(this);
}
void TMainFrm::cxButton7Click() {
    openScreen<TDevelop9183042Frm>(this);
}
void TMainFrm::coverageTileClick() {
    openScreen<TScreening_coverageFrm>(this);
}
void TMainFrm::cxButton8Click() {
    openScreen<TLab_orderFrm>(this);
}
void TMainFrm::cxButton9Click() {
    openScreen<TOPD_cardFrm>(this);
}
void TMainFrm::cxButton10Click() {
    openScreen<TAppointment_oappFrm>(this);
}
void TMainFrm::cxButton11Click() {
    openScreen<TAdd_visit_mainFrm>(this);
}
void TMainFrm::cxButton12Click() {
    openScreen<TDx_massageFrm>(this);
}
void TMainFrm::cxButton13Click() {
    openScreen<TMain_financeFrm>(this);
}
void TMainFrm::cxButton14Click() {
    openScreen<TSe_hospital_orvaneFrm>(this);
}
void TMainFrm::cxButton16Click() {
    openScreen<TCovid_fromFrm>(this);
}
void TMainFrm::cxButton17Click() {
    openScreen<TUpdate_pttypeFrm>(this);
}

void TMainFrm::cxButton2Click() {
    // Log out: the login again over the menu; nothing else is reset.
    showMenu();
    // Called without a callback because the menu is already up behind the login.
    if (!runLogin()) {
        endProgram();
        return;
    }
    // The login has checked the database again, so tiles can become enabled as well as disabled
    // here.
    applyDatabaseCheck();
}

void TMainFrm::cxButton3Click() {
    endProgram();
}

void TMainFrm::Image1Click() {
    endProgram();
}

void TMainFrm::cxButton15Click() {
    const QString address = site::value(QStringLiteral("web"), QStringLiteral("page_url"));
    const QUrl page(address);
    // The address comes from the settings file, so it is tested before the desktop is asked to
    // open it. A refused one is shown to the user in a warning and nothing is opened.
    if (!isWebAddress(page)) {
        showWarning(refusedAddressMessage(address), this);
        return;
    }
    QDesktopServices::openUrl(page);
}

} // namespace pexa
