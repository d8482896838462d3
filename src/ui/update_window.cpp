#include "ui/update_window.h"

#include "ui/message.h"

#include <QProgressDialog>

namespace pexa {

UpdateWindow::UpdateWindow(QWidget* owner) : owner_(owner) {}

UpdateWindow::~UpdateWindow() = default;

void UpdateWindow::downloadStarted(std::function<void()> cancel) {
    progress_ = std::make_unique<QProgressDialog>(QStringLiteral("Downloading the new version of Pexa..."),
                                                  QStringLiteral("Cancel"), 0, 0, owner_);
    progress_->setObjectName(QStringLiteral("updateProgress"));
    progress_->setWindowTitle(QStringLiteral("Pexa"));
    // Not modal of its own: it belongs to the login, which is modal and idle while this runs, so its
    // Cancel button stays usable. Quick downloads finish before the window would flash up.
    progress_->setMinimumDuration(500);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    QObject::connect(progress_.get(), &QProgressDialog::canceled, progress_.get(), std::move(cancel));
}

void UpdateWindow::downloadProgress(qint64 received, qint64 total) {
    if (!progress_ || total <= 0) return;
    progress_->setMaximum(int(total / 1024));
    progress_->setValue(int(received / 1024));
}

void UpdateWindow::downloadFinished() {
    if (!progress_) return;
    // Closing the window would report a cancel of its own.
    QObject::disconnect(progress_.get(), &QProgressDialog::canceled, nullptr, nullptr);
    progress_->close();
    progress_.reset();
}

bool UpdateWindow::restartNow(const QString& version) {
    return askYesNo(QStringLiteral("Pexa %1 has been installed. Restart Pexa now to use it?").arg(version), owner_);
}

} // namespace pexa
