#pragma once

#include "kit/update_client.h"

#include <QPointer>
#include <memory>

class QProgressDialog;
class QWidget;

namespace pexa {

// The update check's window: a progress window with a Cancel button while the new version
// downloads, the question whether to restart into it, a window while its installer runs, and the
// message when the installer could not install it.
class UpdateWindow : public UpdatePrompts {
public:
    explicit UpdateWindow(QWidget* owner = nullptr);
    ~UpdateWindow() override;

    void downloadStarted(std::function<void()> cancel) override;
    void downloadProgress(qint64 received, qint64 total) override;
    void downloadFinished() override;
    bool restartNow(const QString& version) override;
    void installStarted(const QString& version) override;
    void installFinished() override;
    void installerNotRun(const QString& version, bool declined) override;

private:
    QPointer<QWidget> owner_;
    std::unique_ptr<QProgressDialog> progress_;
};

} // namespace pexa
