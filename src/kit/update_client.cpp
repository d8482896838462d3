#include "kit/update_client.h"

#include "kit/file_access.h"
#include "kit/program_dir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <sodium.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace pexa {

namespace {
// Nothing we ship comes near this; a larger answer is not our executable.
constexpr qint64 maxPackageBytes = 256LL * 1024 * 1024;
constexpr int packageInactivityMs = 30000;

// Addresses go to the log without user names, passwords or query strings.
QString forLog(const QUrl& url) {
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}
} // namespace

QString withoutCredentials(const QString& text) {
    // The user and password of an address ("scheme://user:password@host"), up to its last "@".
    static const QRegularExpression userInfo(QStringLiteral("([a-z][a-z0-9+.-]*://)[^/?#\\s]*@"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Values named like a password, wherever they stand ("?password=...", "&token=...").
    static const QRegularExpression secretValue(
        QStringLiteral("\\b([a-z_]*(?:pass(?:word|wd)?|pwd|secret|token|api_?key|auth)[a-z_]*)=[^&#;,\\s]*"),
        QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(userInfo, QStringLiteral("\\1"));
    out.replace(secretValue, QStringLiteral("\\1=***"));
    return out;
}

std::optional<UpdateDescriptor> parseUpdateDescriptor(const QByteArray& text, const QUrl& base, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<UpdateDescriptor> {
        if (error) *error = why;
        return std::nullopt;
    };
    QString content = QString::fromUtf8(text);
    if (content.startsWith(QChar(0xFEFF))) content.remove(0, 1);

    bool inUpdate = false, sawSection = false;
    QString version, url, digest, signature, installer, installerDigest, installerSignature;
    for (const QString& raw : content.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            inUpdate =
                line.mid(1, line.size() - 2).trimmed().compare(QLatin1String("update"), Qt::CaseInsensitive) == 0;
            sawSection = sawSection || inUpdate;
            continue;
        }
        if (!inUpdate) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("version"))
            version = value;
        else if (key == QLatin1String("url"))
            url = value;
        else if (key == QLatin1String("sha256"))
            digest = value.toLower();
        else if (key == QLatin1String("signature"))
            signature = value.toLower();
        else if (key == QLatin1String("installer"))
            installer = value;
        else if (key == QLatin1String("installer_sha256"))
            installerDigest = value.toLower();
        else if (key == QLatin1String("installer_signature"))
            installerSignature = value.toLower();
    }
    if (!sawSection) return fail(QStringLiteral("no [update] section"));
    if (!compareVersions(version, version)) return fail(QStringLiteral("no valid version"));
    if (url.isEmpty()) return fail(QStringLiteral("no package url"));
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex64.match(digest).hasMatch()) return fail(QStringLiteral("no valid sha256"));

    const QUrl packageUrl = base.resolved(QUrl(url));
    if (!packageUrl.isValid()) return fail(QStringLiteral("invalid package url"));
    UpdateDescriptor d{version, packageUrl, digest.toLatin1(), signature.toLatin1(), {}, {}, {}};
    if (!installer.isEmpty()) {
        d.installer = base.resolved(QUrl(installer));
        if (!d.installer.isValid()) return fail(QStringLiteral("invalid installer url"));
        if (!hex64.match(installerDigest).hasMatch()) return fail(QStringLiteral("no valid installer_sha256"));
        d.installerSha256 = installerDigest.toLatin1();
        d.installerSignature = installerSignature.toLatin1();
    }
    return d;
}

QByteArray updateSignedText(const QString& version, const QByteArray& sha256Hex, UpdatePackage kind) {
    return (kind == UpdatePackage::Installer ? QByteArray("pexa-installer\n") : QByteArray("pexa-update\n")) +
           version.trimmed().toUtf8() + '\n' + sha256Hex.toLower() + '\n';
}

QByteArray signUpdate(const QByteArray& secretKey, const QString& version, const QByteArray& sha256Hex,
                      UpdatePackage kind) {
    if (sodium_init() < 0 || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    const QByteArray text = updateSignedText(version, sha256Hex, kind);
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return sig.toHex();
}

bool verifyUpdateSignature(const QByteArray& publicKeyHex, const QString& version, const QByteArray& sha256Hex,
                           const QByteArray& signatureHex, UpdatePackage kind) {
    if (sodium_init() < 0) return false;
    const QByteArray key = QByteArray::fromHex(publicKeyHex);
    const QByteArray sig = QByteArray::fromHex(signatureHex);
    if (key.size() != crypto_sign_PUBLICKEYBYTES || sig.size() != crypto_sign_BYTES) return false;
    const QByteArray text = updateSignedText(version, sha256Hex, kind);
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

std::optional<int> compareVersions(const QString& a, const QString& b) {
    auto parts = [](const QString& v) -> std::optional<QList<qulonglong>> {
        const QStringList texts = v.trimmed().split(u'.');
        if (v.trimmed().isEmpty() || texts.size() > 4) return std::nullopt;
        QList<qulonglong> numbers;
        for (const QString& t : texts) {
            bool ok = false;
            const qulonglong n = t.toULongLong(&ok);
            if (!ok || t.isEmpty() || !t.at(0).isDigit()) return std::nullopt;
            numbers << n;
        }
        while (numbers.size() < 4)
            numbers << 0;
        return numbers;
    };
    const auto pa = parts(a), pb = parts(b);
    if (!pa || !pb) return std::nullopt;
    for (int i = 0; i < 4; ++i)
        if (pa->at(i) != pb->at(i)) return pa->at(i) < pb->at(i) ? -1 : 1;
    return 0;
}

bool isTrustedUpdateUrl(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme != QLatin1String("http")) return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

UpdateClient::UpdateClient(UpdatePrompts* prompts)
    : prompts_(prompts ? prompts : &silent_), currentVersion_(programVersion()) {}

QString UpdateClient::installTarget() const {
    if (!installTarget_.isEmpty()) return installTarget_;
    return QDir(programDir()).filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

QString UpdateClient::downloadFolder() const {
    if (!downloadFolder_.isEmpty()) return downloadFolder_;
#ifdef Q_OS_WIN
    // The user's own: no other user may put a file of the installer's name there.
    return access::userLocalFolder(QStringLiteral("updates"));
#else
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("pexa/updates"));
#endif
}

QString UpdateClient::logPath() {
    return QDir(programDir()).filePath(QStringLiteral("WUPDATE.LOG"));
}

void UpdateClient::log(const QString& line) {
    QFile f(logPath());
    // The log must never get in the way of the update or the login: a failed write is dropped.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    // Every line passes here: error texts of the network and of the callers quote whole addresses.
    const QString stamped = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
                            QStringLiteral("  ") + withoutCredentials(line) + u'\n';
    f.write(stamped.toUtf8());
}

UpdateClient::Download UpdateClient::get(const QUrl& url, int inactivityTimeoutMs, bool showProgress) {
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("TWebUpdate"));
    request.setTransferTimeout(inactivityTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    QPointer<QNetworkReply> reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);

    bool tooLarge = false, cancelled = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (received > maxPackageBytes || total > maxPackageBytes) {
            tooLarge = true;
            reply->abort();
        }
    });

    // The descriptor gets a hard deadline as well, so a server that drips bytes cannot hold the login.
    QTimer deadline;
    if (!showProgress) {
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { reply->abort(); });
        deadline.start(inactivityTimeoutMs);
    }

    if (showProgress) {
        QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
            if (total <= maxPackageBytes) prompts_->downloadProgress(received, total);
        });
        prompts_->downloadStarted([&] {
            cancelled = true;
            reply->abort();
        });
    }

    if (!reply->isFinished()) loop.exec();

    Download result;
    if (showProgress) prompts_->downloadFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge)
        result.error = QStringLiteral("answer larger than %1 bytes").arg(maxPackageBytes);
    else if (cancelled)
        result.error = QStringLiteral("cancelled by the user");
    else if (reply->error() == QNetworkReply::OperationCanceledError && !showProgress)
        result.error = QStringLiteral("no answer within %1 ms").arg(inactivityTimeoutMs);
    else if (reply->error() != QNetworkReply::NoError)
        result.error = reply->errorString();
    else if (status != 200)
        result.error = QStringLiteral("HTTP status %1").arg(status);
    else
        result.body = reply->readAll();
    reply->deleteLater();
    return result;
}

bool UpdateClient::install(const QByteArray& package, const QString& version) {
    const QString target = QFileInfo(installTarget()).absoluteFilePath();
    const QString temp = target + QStringLiteral(".new");
    const QString old = target + QStringLiteral(".old");
    const auto rename = rename_ ? rename_ : [](const QString& from, const QString& to) { return QFile::rename(from, to); };
    if (!QFileInfo(target).absoluteDir().exists()) {
        log(QStringLiteral("install failed: folder of %1 does not exist").arg(target));
        return false;
    }

    // First the whole new file beside the old one, flushed to disk; the running executable is not
    // touched until the new one is complete.
    QFile::remove(temp);
    {
        QSaveFile f(temp);
        if (!f.open(QIODevice::WriteOnly) || f.write(package) != package.size() || !f.commit()) {
            log(QStringLiteral("install failed: cannot write %1: %2").arg(temp, f.errorString()));
            QFile::remove(temp);
            return false;
        }
    }
    const QFileDevice::Permissions exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther;
    if (!QFile::setPermissions(temp, exec)) {
        log(QStringLiteral("install failed: cannot mark %1 executable").arg(temp));
        QFile::remove(temp);
        return false;
    }
    log(QStringLiteral("package written to %1").arg(temp));

    // A start of the version in place removes the .old copy (confirmStarted), so while one is there the
    // version in place has never run: .old is the version that last ran, perhaps this very program
    // after a declined restart, and stays as the roll-back copy. Only the version in place is replaced.
    if (QFile::exists(old)) return replaceUnstarted(target, temp, version, rename);

    // Renaming works on a running executable on every platform (Windows forbids only deleting it).
    const bool hadOld = QFile::exists(target);
    if (hadOld && !rename(target, old)) {
        log(QStringLiteral("install failed: cannot move %1 aside").arg(target));
        QFile::remove(temp);
        return false;
    }
    if (!rename(temp, target)) {
        QFile::remove(temp);
        if (!hadOld) {
            log(QStringLiteral("install failed: cannot move the new version into %1").arg(target));
            return false;
        }
        // The swap failed half way: the previous version must be back under its own name.
        if (rename(old, target) && QFile::exists(target) && !QFile::exists(old))
            log(QStringLiteral("install failed: cannot move the new version into %1; the old version is restored")
                    .arg(target));
        else
            log(QStringLiteral("install failed: cannot move the new version into %1, and the old version could not be "
                               "restored: rename %2 back to %1 by hand")
                    .arg(target, old));
        return false;
    }
    if (hadOld) log(QStringLiteral("previous version kept as %1 until the new one has started").arg(old));
    log(QStringLiteral("version %1 installed as %2").arg(version, target));
    return true;
}

bool UpdateClient::replaceUnstarted(const QString& target, const QString& temp, const QString& version,
                                    const std::function<bool(const QString&, const QString&)>& rename) {
    // Moved aside under a name a later start clears away (Windows keeps it while a copy runs from it).
    const QString aside = numberedBackup(target);
    const bool hadTarget = QFile::exists(target);
    if (hadTarget && !rename(target, aside)) {
        log(QStringLiteral("install failed: cannot move the version in place %1 aside").arg(target));
        QFile::remove(temp);
        return false;
    }
    if (!rename(temp, target)) {
        QFile::remove(temp);
        if (hadTarget && !(rename(aside, target) && QFile::exists(target)))
            log(QStringLiteral("install failed: cannot move the new version into %1, and the version in place could "
                               "not be restored: rename %2 back to %1 by hand")
                    .arg(target, aside));
        else
            log(QStringLiteral("install failed: cannot move the new version into %1; the version in place is kept")
                    .arg(target));
        return false;
    }
    if (hadTarget && !QFile::remove(aside))
        log(QStringLiteral("replaced version %1 is in use; it is removed at a later start").arg(aside));
    log(QStringLiteral("roll-back copy %1 kept until the new version has started")
            .arg(target + QStringLiteral(".old")));
    log(QStringLiteral("version %1 installed as %2").arg(version, target));
    return true;
}

QString UpdateClient::numberedBackup(const QString& executable) {
    return executable + QStringLiteral(".old.%1").arg(QDateTime::currentMSecsSinceEpoch());
}

bool UpdateClient::inPlace(const QByteArray& sha256Hex) const {
    QFile f(installTarget());
    if (!f.open(QIODevice::ReadOnly)) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&f) && hash.result().toHex() == sha256Hex;
}

void UpdateClient::confirmStarted(const QString& executable) {
    const QFileInfo exe(executable);
    const QString old = exe.absoluteFilePath() + QStringLiteral(".old");
    if (QFile::exists(old)) {
        if (QFile::remove(old)) {
            log(QStringLiteral("started successfully; previous version %1 removed").arg(old));
        } else {
            // Windows keeps a file a copy of the program still runs from (another user's session). It is
            // renamed all the same: while a .old copy is there, the next update takes the version in
            // place for one that has never started.
            const QString aside = numberedBackup(exe.absoluteFilePath());
            if (QFile::rename(old, aside))
                log(QStringLiteral("started successfully; previous version %1 is in use, moved to %2 until it can be "
                                   "removed")
                        .arg(old, aside));
        }
    }
    // Backups that were still running at an update; those still running stay for the next start.
    const QDir dir = exe.absoluteDir();
    const QString prefix = exe.fileName() + QStringLiteral(".old.");
    for (const QString& name : dir.entryList({prefix + u'*'}, QDir::Files | QDir::Hidden)) {
        bool numbered = false;
        name.mid(prefix.size()).toLongLong(&numbered);
        if (numbered && QFile::remove(dir.filePath(name)))
            log(QStringLiteral("earlier backup %1 removed").arg(dir.filePath(name)));
    }
}

bool UpdateClient::offerRestart(const QString& version) {
    if (!prompts_->restartNow(version)) {
        log(QStringLiteral("restart declined; the new version starts next time"));
        return false;
    }
    const QString target = installTarget();
    if (!QProcess::startDetached(target, {}, QFileInfo(target).absolutePath())) {
        log(QStringLiteral("restart failed: cannot start %1").arg(target));
        return false;
    }
    log(QStringLiteral("restarted"));
    return true;
}

bool UpdateClient::installedByInstaller() const {
    return QFileInfo::exists(QFileInfo(installTarget()).absoluteDir().filePath(QStringLiteral("uninstall.exe")));
}

namespace {
// Makes the download folder the user's alone when it is missing; one that exists is used as it is (it
// lies in the user's own profile).
bool prepareDownloadFolder(const QString& folder, QString* error) {
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    if (QFileInfo(absolute).isDir()) return true;
#ifdef Q_OS_WIN
    const QString user = access::currentUserSid();
    if (user.isEmpty()) {
        *error = QStringLiteral("the user's SID cannot be read");
        return false;
    }
    return access::makeFolder(absolute, access::ownerOnlyFolder(user), error) || QFileInfo(absolute).isDir();
#else
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    if (::mkdir(QFile::encodeName(absolute).constData(), S_IRWXU) == 0 || QFileInfo(absolute).isDir()) return true;
    *error = qt_error_string(errno);
    return false;
#endif
}
} // namespace

std::optional<QByteArray> UpdateClient::downloadChecked(const QUrl& url, const QByteArray& sha256Hex) {
    const Download package = get(url, packageInactivityMs, true);
    if (!package.error.isEmpty()) {
        log(QStringLiteral("download failed: %1").arg(package.error));
        return std::nullopt;
    }
    const QByteArray digest = QCryptographicHash::hash(package.body, QCryptographicHash::Sha256).toHex();
    if (package.body.isEmpty() || digest != sha256Hex) {
        log(QStringLiteral("download refused: SHA-256 %1 does not match the expected %2 (%3 bytes); nothing installed")
                .arg(QString::fromLatin1(digest), QString::fromLatin1(sha256Hex))
                .arg(package.body.size()));
        return std::nullopt;
    }
    log(QStringLiteral("downloaded %1 bytes, SHA-256 verified").arg(package.body.size()));
    return package.body;
}

bool UpdateClient::downloadInstaller(const UpdateDescriptor& d, const QString& file) {
    log(QStringLiteral("downloading the installer of version %1 from %2").arg(d.version, forLog(d.installer)));
    const std::optional<QByteArray> package = downloadChecked(d.installer, d.installerSha256);
    if (!package) return false;
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(*package) != package->size() || !f.commit()) {
        log(QStringLiteral("install failed: cannot write %1: %2").arg(file, f.errorString()));
        return false;
    }
    log(QStringLiteral("installer written to %1").arg(file));
    return true;
}

UpdateClient::Result UpdateClient::runInstaller(const UpdateDescriptor& d) {
    if (!isTrustedUpdateUrl(d.installer)) {
        log(QStringLiteral("download refused: %1 is not a secure address").arg(forLog(d.installer)));
        return Result::Failed;
    }
    if (!verifyUpdateSignature(publicKey_, d.version, d.installerSha256, d.installerSignature,
                               UpdatePackage::Installer)) {
        log(QStringLiteral("download refused: the installer of version %1 is %2; nothing installed")
                .arg(d.version, d.installerSignature.isEmpty() ? QStringLiteral("not signed")
                                                               : QStringLiteral("not signed by the release key")));
        return Result::Failed;
    }
    const QString folder = downloadFolder();
    QString error;
    if (!prepareDownloadFolder(folder, &error)) {
        log(QStringLiteral("install failed: cannot make the download folder %1: %2").arg(folder, error));
        return Result::Failed;
    }
    // The version text is digits and dots only (parseUpdateDescriptor checked it).
    const QString file = QDir(folder).filePath(QStringLiteral("PexaSetup-%1.exe").arg(d.version));
    ElevatedRun run;
    {
        // Held from the check until the installer has ended: what runs as an administrator is what was
        // checked. One downloaded at an earlier login whose installation did not happen is used again.
        auto held = std::make_unique<HeldFile>(file);
        if (held->sha256Hex() == d.installerSha256) {
            log(QStringLiteral("installer of version %1 already downloaded to %2").arg(d.version, file));
        } else {
            held.reset();
            if (!downloadInstaller(d, file)) return Result::Failed;
            held = std::make_unique<HeldFile>(file);
            if (held->sha256Hex() != d.installerSha256) {
                log(QStringLiteral("install refused: %1 no longer holds the installer that was checked (%2)")
                        .arg(file, held->error()));
                held.reset();
                QFile::remove(file);
                return Result::Failed;
            }
        }
        // Silently, into the folder this program runs from (the installer's /D= stays last, unquoted).
        const QString parameters =
            QStringLiteral("/S /D=%1").arg(QDir::toNativeSeparators(QFileInfo(installTarget()).absolutePath()));
        log(QStringLiteral("starting the installer of version %1 as an administrator: %2 %3")
                .arg(d.version, file, parameters));
        prompts_->installStarted(d.version);
        run = launcher_ ? launcher_(file, parameters) : runElevated(file, parameters);
        prompts_->installFinished();
    }
    switch (run.outcome) {
    case ElevatedRun::Outcome::Declined:
        log(QStringLiteral("version %1 not installed: running its installer as an administrator was not allowed (%2); "
                           "it is offered again at the next login")
                .arg(d.version, run.error));
        prompts_->installerNotRun(d.version, true);
        return Result::Failed;
    case ElevatedRun::Outcome::Failed:
        log(QStringLiteral("version %1 not installed: its installer could not be started (%2)").arg(d.version, run.error));
        prompts_->installerNotRun(d.version, false);
        return Result::Failed;
    case ElevatedRun::Outcome::Ended:
        break;
    }
    if (run.exitCode != 0) {
        log(QStringLiteral("version %1 not installed: its installer ended with code %2").arg(d.version).arg(run.exitCode));
        prompts_->installerNotRun(d.version, false);
        return Result::Failed;
    }
    log(QStringLiteral("version %1 installed by its installer into %2")
            .arg(d.version, QFileInfo(installTarget()).absolutePath()));
    QFile::remove(file);
    return startNewVersion(d.version) ? Result::Restarting : Result::Installed;
}

bool UpdateClient::startNewVersion(const QString& version) {
    // The files in place are the new version's: this run must not go on loading any of them.
    const QString target = installTarget();
    if (!QProcess::startDetached(target, {}, QFileInfo(target).absolutePath())) {
        log(QStringLiteral("restart failed: cannot start %1; version %2 starts next time").arg(target, version));
        return false;
    }
    log(QStringLiteral("restarted into version %1").arg(version));
    return true;
}

UpdateClient::Result UpdateClient::run() {
    if (descriptorUrl_.isEmpty()) {
        log(QStringLiteral("update check skipped: no descriptor address"));
        return Result::NotConfigured;
    }
    if (!isTrustedUpdateUrl(descriptorUrl_)) {
        log(QStringLiteral("update check refused: %1 is not a secure address").arg(forLog(descriptorUrl_)));
        return Result::Failed;
    }
    log(QStringLiteral("checking %1 (running version %2)").arg(forLog(descriptorUrl_), currentVersion_));
    const Download descriptor = get(descriptorUrl_, descriptorTimeoutMs_, false);
    if (!descriptor.error.isEmpty()) {
        log(QStringLiteral("descriptor not available: %1").arg(descriptor.error));
        return Result::Failed;
    }
    QString why;
    const auto d = parseUpdateDescriptor(descriptor.body, descriptorUrl_, &why);
    if (!d) {
        log(QStringLiteral("descriptor malformed: %1").arg(why));
        return Result::Failed;
    }
    const auto order = compareVersions(d->version, currentVersion_);
    if (!order) {
        log(QStringLiteral("running version %1 is not comparable").arg(currentVersion_));
        return Result::Failed;
    }
    if (*order <= 0) {
        log(QStringLiteral("up to date (offered %1)").arg(d->version));
        return Result::UpToDate;
    }
    if (installedByInstaller()) {
        if (!d->installer.isEmpty()) return runInstaller(*d);
        // Replacing the executable alone would leave its libraries behind, and the folder is an
        // administrator's: without an installer it is left for an administrator.
        log(QStringLiteral("version %1 is offered without an installer; this install is updated by an administrator "
                           "with the new installer")
                .arg(d->version));
        return Result::Failed;
    }
    if (!isTrustedUpdateUrl(d->url)) {
        log(QStringLiteral("download refused: %1 is not a secure address").arg(forLog(d->url)));
        return Result::Failed;
    }
    // After a declined restart the offered version is already in place: nothing is downloaded or moved
    // (the running program and its roll-back copy stay as they are), and the restart is offered again.
    if (inPlace(d->sha256)) {
        if (!verifyUpdateSignature(publicKey_, d->version, d->sha256, d->signature)) {
            log(QStringLiteral("version %1 is in place but its descriptor is not signed by the release key")
                    .arg(d->version));
            return Result::Failed;
        }
        log(QStringLiteral("version %1 is already in place as %2; it starts at the next start")
                .arg(d->version, installTarget()));
        return offerRestart(d->version) ? Result::Restarting : Result::Installed;
    }
    log(QStringLiteral("downloading version %1 from %2").arg(d->version, forLog(d->url)));
    const std::optional<QByteArray> package = downloadChecked(d->url, d->sha256);
    if (!package) return Result::Failed;
    if (!verifyUpdateSignature(publicKey_, d->version, d->sha256, d->signature)) {
        log(QStringLiteral("download refused: the package of version %1 is %2; nothing installed")
                .arg(d->version, d->signature.isEmpty() ? QStringLiteral("not signed")
                                                         : QStringLiteral("not signed by the release key")));
        return Result::Failed;
    }
    log(QStringLiteral("signature verified"));
    if (!install(*package, d->version)) return Result::Failed;
    return offerRestart(d->version) ? Result::Restarting : Result::Installed;
}

} // namespace pexa
