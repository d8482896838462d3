#include "web/web_browser.h"
#include "ui/guard.h"

#include "ui_web_browser.h"

#include <QCoreApplication>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

static void initWebQrc() {
    Q_INIT_RESOURCE(web);
}

namespace pexa {

namespace {
// Windows opened by pages belong to the program, not to the screen that opened them. Those still
// open when the program ends are freed before Qt WebEngine shuts down, which refuses pages that
// outlive it.
void freeWhenTheProgramEnds(TWebBrowserFrm* w) {
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp,
                     [guard = QPointer<TWebBrowserFrm>(w)] { delete guard.data(); });
}
} // namespace

TWebBrowserFrm::TWebBrowserFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TWebBrowserFrm>()) {
    initWebQrc();
    ui->setupUi(this);
    setObjectName(QStringLiteral("TWebBrowserFrm"));
    ui->Image1->setIcon(QStringLiteral("close"), 40);
    ui->cxButton2->setIcon(QIcon(QStringLiteral(":/web/go.svg")));
    ui->cxButton3->setIcon(QIcon(QStringLiteral(":/icons/update.svg")));

    connect(ui->cxButton2, &QPushButton::clicked, this, guarded(this, &TWebBrowserFrm::cxButton2Click));
    connect(ui->cxButton3, &QPushButton::clicked, ui->WebBrowser1, &QWebEngineView::reload);
    connect(ui->cxButton7, &QPushButton::clicked, ui->WebBrowser1, &QWebEngineView::back);
    connect(ui->cxButton1, &QPushButton::clicked, ui->WebBrowser1, &QWebEngineView::forward);
    // The box follows the page, so it shows where links and the history lead.
    connect(ui->WebBrowser1, &QWebEngineView::urlChanged, this, guarded([this](const QUrl& url) {
        if (!url.isEmpty()) ui->cxTextEdit1->setText(url.toDisplayString());
    }));
    connect(ui->WebBrowser1->page(), &QWebEnginePage::newWindowRequested, this, guarded(this, &TWebBrowserFrm::openNewWindow));
    // The bars and the page sit in a frame of their own, so the screens' centring of Panel1 leaves
    // the title bar at the top.
    initScreen(winColor(4144959));
}

TWebBrowserFrm::~TWebBrowserFrm() = default;

QWebEngineView* TWebBrowserFrm::webView() const {
    return ui->WebBrowser1;
}

void TWebBrowserFrm::formShow() {
    ui->cxLabel1->setText(name_pro_);
    // A window opened by a page has no address of its own: the page is handed to it.
    if (address_.isEmpty()) return;
    ui->cxTextEdit1->setText(address_);
    cxButton2Click();
}

void TWebBrowserFrm::cxButton2Click() {
    const QString typed = ui->cxTextEdit1->text().trimmed();
    if (typed.isEmpty()) return;
    ui->WebBrowser1->setUrl(QUrl::fromUserInput(typed));
}

void TWebBrowserFrm::openNewWindow(QWebEngineNewWindowRequest& request) {
    auto* w = new TWebBrowserFrm();
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->name_pro_ = name_pro_;
    freeWhenTheProgramEnds(w);
    if (QScreen* s = screen()) w->setGeometry(s->availableGeometry());
    w->setWindowState(w->windowState() | Qt::WindowMaximized);
    // Shown without waiting. It is modal like every screen, so it takes input in front of the modal
    // screen that opened it; closing it returns there.
    w->show();
    request.openIn(w->webView()->page());
}

} // namespace pexa
