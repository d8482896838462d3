#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace pexa {

// What our update descriptor (an INI text at the update address) announces:
//   [update]
//   version=1.2.0.0
//   url=<address of the new executable, absolute or relative to the descriptor>
//   sha256=<hex digest of the new executable>
struct UpdateDescriptor {
    QString version;
    QUrl url;
    QByteArray sha256; // lower-case hex
};

// Parses a descriptor; on failure returns nothing and says why in *error.
std::optional<UpdateDescriptor> parseUpdateDescriptor(const QByteArray& text, const QUrl& base,
                                                      QString* error = nullptr);

// Compares two four-part version texts numerically ("1.10.0.0" is newer than "1.9.0.0"; missing parts
// count as 0). Returns <0, 0, >0; nothing when either text is not a version.
std::optional<int> compareVersions(const QString& a, const QString& b);

// What the update check shows and asks: the screens give it a progress window and a question; by
// default it shows nothing and never restarts.
class UpdatePrompts {
public:
    virtual ~UpdatePrompts() = default;
    // A package download begins; `cancel` stops it (only until downloadFinished()).
    virtual void downloadStarted(std::function<void()> cancel) { (void)cancel; }
    // Bytes received so far and the total (0 or less while unknown).
    virtual void downloadProgress(qint64 received, qint64 total) { (void)received, (void)total; }
    virtual void downloadFinished() {}
    // The new version is in place: start it now?
    virtual bool restartNow(const QString& version) {
        (void)version;
        return false;
    }
};

// The update check run by the login on every showing: reads the descriptor, and when it names a
// newer version downloads the new executable (with its progress shown by the prompts), checks its SHA-256 digest,
// puts it in place of the installed one and offers a restart. Every step and failure goes to
// WUPDATE.LOG in the program's folder; nothing here ever shows an error box, so an unreachable or
// broken update service never stands in the way of the login.
class UpdateClient {
public:
    enum class Result {
        NotConfigured, // no descriptor address
        Failed,        // descriptor or package unavailable, malformed, refused or not installable
        UpToDate,      // the descriptor names the same or an older version
        Installed,     // a newer version is in place; the user chose to go on with this run
        Restarting,    // a newer version is in place and was started; this run should end
    };

    // `prompts` shows the progress and asks about the restart; it must outlive the client.
    explicit UpdateClient(UpdatePrompts* prompts = nullptr);

    void setDescriptorUrl(const QUrl& url) { descriptorUrl_ = url; }
    void setCurrentVersion(const QString& v) { currentVersion_ = v; }
    // The executable to replace; by default the running program's file name in programDir().
    void setInstallTarget(const QString& path) { installTarget_ = path; }
    void setDescriptorTimeoutMs(int ms) { descriptorTimeoutMs_ = ms; }
    QString installTarget() const;

    Result run();

    static QString logPath();
    static void log(const QString& line);

private:
    struct Download {
        QByteArray body;
        QString error; // empty on success
    };
    Download get(const QUrl& url, int inactivityTimeoutMs, bool showProgress);
    bool install(const QByteArray& package, const QString& version);
    bool offerRestart(const QString& version);

    UpdatePrompts silent_;
    UpdatePrompts* prompts_;
    QUrl descriptorUrl_;
    QString currentVersion_;
    QString installTarget_;
    int descriptorTimeoutMs_ = 3000;
};

// Only secure addresses are trusted for code we are about to run; plain HTTP is accepted on the
// loopback interface (a local test or staging server).
bool isTrustedUpdateUrl(const QUrl& url);

} // namespace pexa
