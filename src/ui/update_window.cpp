/*
 * Shows the stages of a program update to the user through one progress dialog at a time, held in
 * progress_. The download and the installation each create the dialog when they start and destroy
 * it when they finish. The restart question and the failure message are separate boxes over the
 * same owner.
 */
#include "ui/update_window.h"

#include "ui/message.h"

#include <QProgressDialog>

namespace pexa {

UpdateWindow::UpdateWindow(QWidget* owner) : owner_(owner) {}

UpdateWindow::~UpdateWindow() = default;

void UpdateWindow::downloadStarted(std::function<void()> cancel) {
    // A range of 0 to 0 shows a busy bar until downloadProgress() learns the total size.
    progress_ = std::make_unique<QProgressDialog>(QStringLiteral("Downloading the new version of Pexa..."),
                                                  QStringLiteral("Cancel"), 0, 0, owner_);
    progress_->setObjectName(QStringLiteral("updateProgress"));
    progress_->setWindowTitle(QStringLiteral("Pexa"));
    // Not modal of its own: it belongs to the login, which is modal and idle while this runs, so its
    // Cancel button stays usable. Quick downloads finish before the window would flash up.
    progress_->setMinimumDuration(500);
    // Reaching the maximum must not hide or reset the dialog; it stays until downloadFinished().
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    QObject::connect(progress_.get(), &QProgressDialog::canceled, progress_.get(), std::move(cancel));
}

void UpdateWindow::downloadProgress(qint64 received, qint64 total) {
    // With an unknown total the bar stays busy, and a report that comes after the dialog has gone
    // is dropped.
    if (!progress_ || total <= 0) return;
    // Counted in KiB because the bar takes an int: a total of 3 GiB would overflow as bytes but is
    // 3145728 here.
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

void UpdateWindow::installStarted(const QString& version) {
    progress_ = std::make_unique<QProgressDialog>(
        QStringLiteral("Installing Pexa %1... Windows asks for an administrator's permission.").arg(version), QString(),
        0, 0, owner_);
    progress_->setObjectName(QStringLiteral("updateInstalling"));
    progress_->setWindowTitle(QStringLiteral("Pexa"));
    // Without a button the user has nothing to press to cancel a running installation.
    progress_->setCancelButton(nullptr);
    progress_->setMinimumDuration(0);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->show();
}

void UpdateWindow::installFinished() {
    if (progress_) progress_->close();
    progress_.reset();
}

void UpdateWindow::installerNotRun(const QString& version, bool declined) {
    // A refused permission and a failed installation get different advice; only the second points
    // to the log file.
    const QString text =
        declined ? QStringLiteral("ยังไม่ได้ติดตั้ง Pexa รุ่นใหม่ (%1)\n"
                                  "การติดตั้งต้องได้รับอนุญาตจากผู้ดูแลระบบของเครื่องนี้ "
                                  "กรุณาให้ผู้ดูแลระบบใส่รหัสผ่านเมื่อ Windows ถาม\n"
                                  "โปรแกรมจะถามอีกครั้งเมื่อเข้าสู่ระบบครั้งต่อไป")
                 : QStringLiteral("ติดตั้ง Pexa รุ่นใหม่ (%1) ไม่สำเร็จ\n"
                                  "รายละเอียดอยู่ในไฟล์ WUPDATE.LOG ในโฟลเดอร์ของโปรแกรม กรุณาแจ้งผู้ดูแลระบบ\n"
                                  "โปรแกรมจะลองอีกครั้งเมื่อเข้าสู่ระบบครั้งต่อไป");
    showMessage(text.arg(version), owner_);
}

} // namespace pexa
