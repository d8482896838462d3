#pragma once

#include "kit/elevated_run.h"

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
//   signature=<hex Ed25519 signature of updateSignedText(version, sha256)>
// and, for Windows installs made by the installer (optional; older versions read past these lines):
//   installer=<address of the version's installer, absolute or relative to the descriptor>
//   installer_sha256=<hex digest of the installer>
//   installer_signature=<hex Ed25519 signature of updateSignedText(version, installer_sha256, Installer)>
struct UpdateDescriptor {
    QString version;
    QUrl url;
    QByteArray sha256;    // lower-case hex
    QByteArray signature; // lower-case hex, 64 bytes
    QUrl installer;       // empty when the descriptor names none
    QByteArray installerSha256;
    QByteArray installerSignature;
};

// What a signature vouches for: the executable itself, or the installer that is run as an administrator.
enum class UpdatePackage { Executable, Installer };

// What the release key signs: the version together with the package's digest and kind, so neither a
// package, nor an older signed package under a newer version number, nor an executable in the
// installer's place can be passed off.
QByteArray updateSignedText(const QString& version, const QByteArray& sha256Hex,
                            UpdatePackage kind = UpdatePackage::Executable);
// Signs with a libsodium Ed25519 secret key (64 bytes); gives the hex signature.
QByteArray signUpdate(const QByteArray& secretKey, const QString& version, const QByteArray& sha256Hex,
                      UpdatePackage kind = UpdatePackage::Executable);
// Checks a hex signature against a hex public key (32 bytes).
bool verifyUpdateSignature(const QByteArray& publicKeyHex, const QString& version, const QByteArray& sha256Hex,
                           const QByteArray& signatureHex, UpdatePackage kind = UpdatePackage::Executable);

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
    // The installer of `version` runs as an administrator from now until installFinished().
    virtual void installStarted(const QString& version) { (void)version; }
    virtual void installFinished() {}
    // The installer of `version` did not install it: `declined` when nobody allowed it to run as an
    // administrator, otherwise it could not start or it failed. It is offered again at the next check.
    virtual void installerNotRun(const QString& version, bool declined) { (void)version, (void)declined; }
};

// How the installer is run: as an administrator, waited for (runElevated by default).
using InstallerLauncher = std::function<ElevatedRun(const QString& installer, const QString& parameters)>;

// The update check run by the login on every showing: reads the descriptor, and when it names a
// newer version downloads the new executable (with its progress shown by the prompts), checks its
// SHA-256 digest and the release key's signature, puts it in place of the installed one (keeping the
// previous one as .old until the new one has started) and offers a restart.
// A program the installer put in place (its uninstaller beside it: a per-machine install, whose folder
// only an administrator changes) is updated by the new version's installer instead, when the
// descriptor names one: downloaded into the user's own folder, checked the same way, held open so
// that nothing can change it between the check and its start, run silently as an administrator into
// the program's folder, and the new version started once it has ended.
// Every step and failure goes to WUPDATE.LOG in the program's folder; nothing here ever shows an
// error box, so an unreachable or broken update service never stands in the way of the login.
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
    // The release key's public half (hex); a package it did not sign is refused.
    void setPublicKey(const QByteArray& hex) { publicKey_ = hex.trimmed().toLower(); }
    // How the swap renames files; replaceable so a failing file system can be simulated.
    void setRename(std::function<bool(const QString&, const QString&)> rename) { rename_ = std::move(rename); }
    // How the installer is run; replaceable so a refused elevation can be simulated.
    void setInstallerLauncher(InstallerLauncher launcher) { launcher_ = std::move(launcher); }
    // Where installers are downloaded to; by default a folder of the user's own.
    void setDownloadFolder(const QString& folder) { downloadFolder_ = folder; }
    QString installTarget() const;
    QString downloadFolder() const;

    Result run();

    static QString logPath();
    static void log(const QString& line);

    // Called once a version has started successfully: the previous version, kept beside it as
    // "<executable>.old" since the update, is removed (or, while a copy still runs from it, renamed to
    // "<executable>.old.<ms>" and removed at a later start). Until then a version that does not start
    // can be rolled back by renaming the .old file back, and updates replace only the version in place.
    static void confirmStarted(const QString& executable);

private:
    struct Download {
        QByteArray body;
        QString error; // empty on success
    };
    Download get(const QUrl& url, int inactivityTimeoutMs, bool showProgress);
    bool install(const QByteArray& package, const QString& version);
    // Puts the new version (written to `temp`) in place of one that has never started, keeping .old.
    bool replaceUnstarted(const QString& target, const QString& temp, const QString& version,
                          const std::function<bool(const QString&, const QString&)>& rename);
    // Whether the executable in place is the package of this digest.
    bool inPlace(const QByteArray& sha256Hex) const;
    bool offerRestart(const QString& version);
    // Whether the installer put the program in place (its uninstaller lies beside it).
    bool installedByInstaller() const;
    Result runInstaller(const UpdateDescriptor& d);
    // The body at `url` when its SHA-256 is `sha256Hex`; nothing (logged) otherwise.
    std::optional<QByteArray> downloadChecked(const QUrl& url, const QByteArray& sha256Hex);
    // Downloads the installer of `d`, checked, into `file`; false (logged) when it could not.
    bool downloadInstaller(const UpdateDescriptor& d, const QString& file);
    // Starts the new version in place; this run should then end.
    bool startNewVersion(const QString& version);
    // A name for a copy that is removed at a later start ("<executable>.old.<ms>").
    static QString numberedBackup(const QString& executable);

    UpdatePrompts silent_;
    UpdatePrompts* prompts_;
    QUrl descriptorUrl_;
    QString currentVersion_;
    QString installTarget_;
    QByteArray publicKey_;
    std::function<bool(const QString&, const QString&)> rename_;
    InstallerLauncher launcher_;
    QString downloadFolder_;
    int descriptorTimeoutMs_ = 3000;
};

// A text for the update log: the user and password of any address in it, and values named like a
// password ("password=", "token=", ...), are taken out.
QString withoutCredentials(const QString& text);

// Only secure addresses are trusted for code we are about to run; plain HTTP is accepted on the
// loopback interface (a local test or staging server).
bool isTrustedUpdateUrl(const QUrl& url);

} // namespace pexa
