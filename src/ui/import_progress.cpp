/*
 * Shows a progress bar while a delimited file loads on the calling thread. The window appears on
 * construction, each report moves the bar and lets repaints run, and destruction removes the
 * window, so its lifetime in importWithProgress() is that of one import call.
 */
#include "ui/import_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace pexa {

ImportProgressWindow::ImportProgressWindow(QWidget* parent) : window_(new QProgressDialog(parent)) {
    window_->setObjectName(QStringLiteral("importProgress"));
    window_->setWindowTitle(QStringLiteral("Importing..."));
    window_->setLabelText(QStringLiteral("Importing..."));
    // Not modal: the window takes no input, and the events processed while it shows exclude input.
    window_->setWindowModality(Qt::NonModal);
    window_->setCancelButton(nullptr);
    window_->setMinimumDuration(0);
    window_->setAutoClose(false);
    window_->setAutoReset(false);
    window_->setRange(0, 1000);
    window_->setValue(0);
    window_->setMinimumWidth(360);
    window_->show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

ImportProgressWindow::~ImportProgressWindow() {
    // The pointer is null if the parent has already deleted the dialog, so it is not deleted
    // twice.
    if (!window_) return;
    window_->close();
    delete window_.data();
}

void ImportProgressWindow::update(qint64 done, qint64 total) {
    if (!window_) return;
    // Scales to 0..1000: 250 of 2000 gives 125. A total of zero or less shows a full bar.
    window_->setValue(total > 0 ? int(qBound(qint64(0), done * 1000 / total, qint64(1000))) : 1000);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

ImportResult importWithProgress(const QString& path, const delimited::Layout& layout, const ImportTarget& target,
                                QWidget* parent, const QString& connection) {
    ImportProgressWindow window(parent);
    return importDelimitedFile(path, layout, target, window.callback(), connection);
}

} // namespace pexa
