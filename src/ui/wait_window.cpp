#include "ui/wait_window.h"

#include "data/sql.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace pexa {

namespace {
// Shown before the wait is over the window cannot be closed: the outcome is not known yet.
class WaitWindow : public QWidget {
public:
    WaitWindow(const QString& text, QWidget* parent)
        : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
        setObjectName(waitWindowName);
        setWindowTitle(QStringLiteral("Pexa"));
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("waitText"));
        label->setAlignment(Qt::AlignCenter);
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 0); // busy: how long it takes is not known
        bar->setTextVisible(false);
        layout->addWidget(label);
        layout->addWidget(bar);
        layout->setContentsMargins(24, 18, 24, 18);
        setMinimumWidth(360);
        // Its own look wins over the white text of the screen under it.
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#%1 { background-color: #f4f5f8; border: 1px solid #8d97ab; }\n"
                                     "#%1 QLabel { color: #1d1d1f; background: transparent; font-family: \"Segoe UI\"; "
                                     "font-size: 17px; }")
                          .arg(waitWindowName));
    }
    bool closing = false;

protected:
    void closeEvent(QCloseEvent* e) override {
        if (!closing) e->ignore();
    }
};
} // namespace

void showWhileWaiting(const QString& text, const std::function<bool()>& done) {
    if (done()) return;
    QEventLoop loop;
    std::unique_ptr<WaitWindow> window;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    // A short wait shows nothing, so a quick answer does not flash a window.
    QTimer::singleShot(250, &loop, [&] {
        if (done()) return;
        window = std::make_unique<WaitWindow>(text, QApplication::activeWindow());
        window->adjustSize();
        // Over the middle of the screen the user works in (or of the display, when none is active).
        const QWidget* over = window->parentWidget();
        const QPoint centre = over ? over->mapToGlobal(over->rect().center())
                                   : QGuiApplication::primaryScreen()->availableGeometry().center();
        window->move(centre - window->rect().center());
        window->show();
    });
    poll.start();
    loop.exec();
    if (window) {
        window->closing = true;
        window->close();
    }
}

void installWaitWindow() {
    setWaitPresenter(showWhileWaiting);
}

} // namespace pexa
