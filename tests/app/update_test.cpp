// The update check: descriptor, versions, download, checksum and installation.
#include "app/login.h"
#include "data/module.h"
#include "data/settings.h"
#include "app_helpers.h"
#include "kit/elevated_run.h"
#include "kit/update_client.h"
#include "ui/update_window.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <sodium.h>

using namespace pexa;
using namespace pexa::test;

namespace {

QByteArray sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The tests' release key; the program holds its public half through setPublicKey or the site setting.
struct TestKey {
    QByteArray publicHex, secret;
    TestKey() {
        if (sodium_init() < 0) throw std::runtime_error("libsodium");
        QByteArray pk(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
        secret = QByteArray(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()), reinterpret_cast<unsigned char*>(secret.data()));
        publicHex = pk.toHex();
    }
};
const TestKey& releaseKey() {
    static const TestKey key;
    return key;
}

// A descriptor signed with the tests' release key (or with `signature` as given).
QByteArray descriptor(const QString& version, const QString& url, const QByteArray& sha,
                      std::optional<QByteArray> signature = std::nullopt) {
    const QByteArray sig = signature ? *signature : signUpdate(releaseKey().secret, version, sha.toLower());
    return "; update descriptor\r\n[update]\r\nversion=" + version.toUtf8() + "\r\nurl=" + url.toUtf8() +
           "\r\nsha256=" + sha + (sig.isEmpty() ? QByteArray() : "\r\nsignature=" + sig) + "\r\n";
}

// The same with the lines of the version's installer.
QByteArray descriptorWithInstaller(const QString& version, const QString& installerUrl, const QByteArray& installerSha,
                                   std::optional<QByteArray> signature = std::nullopt) {
    const QByteArray sig = signature ? *signature
                                     : signUpdate(releaseKey().secret, version, installerSha, UpdatePackage::Installer);
    return descriptor(version, "/files/pexa", sha256Hex("pexa.exe of " + version.toUtf8())) +
           "installer=" + installerUrl.toUtf8() + "\r\ninstaller_sha256=" + installerSha + "\r\n" +
           (sig.isEmpty() ? QByteArray() : "installer_signature=" + sig + "\r\n");
}

TEST(UpdateVersions, CompareByFourNumericParts) {
    struct Case {
        const char *a, *b;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"1.0.0.1", "1.0.0.0", 1},
        {"1.9.0.0", "1.10.0.0", -1},
        {"2", "2.0.0.0", 0},
        {"24.3.5.0", "24.3.5.0", 0},
        {"0.9.9.9", "1.0.0.0", -1},
        {"1.0.0.0.1", "1.0.0.0", std::nullopt},
        {"1.x.0.0", "1.0.0.0", std::nullopt},
        {"", "1.0.0.0", std::nullopt},
        {"1..0.0", "1.0.0.0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(UpdateDescriptorText, NeedsVersionAddressAndDigest) {
    const QUrl base(QStringLiteral("https://pexa.test/programs/update_Pexa.INF"));
    const QByteArray sha = sha256Hex("x");
    const auto ok = parseUpdateDescriptor(descriptor("1.2.0.0", "files/pexa", sha.toUpper()), base);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->version, "1.2.0.0");
    EXPECT_EQ(ok->url, QUrl(QStringLiteral("https://pexa.test/programs/files/pexa")));
    EXPECT_EQ(ok->sha256, sha);

    const QByteArray broken[] = {
        descriptor("1.2.0.0", "files/pexa", ""),
        descriptor("1.2.0.0", "files/pexa", "abc"),
        descriptor("new", "files/pexa", sha),
        descriptor("1.2.0.0", "", sha),
        "version=1.2.0.0\nurl=files/pexa\nsha256=" + sha,
        "<html>Not Found</html>",
    };
    for (const QByteArray& text : broken) {
        QString why;
        EXPECT_FALSE(parseUpdateDescriptor(text, base, &why)) << text.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }

    // The installer's lines are optional; named, they need their own digest.
    EXPECT_TRUE(ok->installer.isEmpty());
    const auto withInstaller = parseUpdateDescriptor(descriptorWithInstaller("1.2.0.0", "setup/PexaSetup.exe", sha), base);
    ASSERT_TRUE(withInstaller);
    EXPECT_EQ(withInstaller->installer, QUrl(QStringLiteral("https://pexa.test/programs/setup/PexaSetup.exe")));
    EXPECT_EQ(withInstaller->installerSha256, sha);
    EXPECT_FALSE(parseUpdateDescriptor(descriptorWithInstaller("1.2.0.0", "setup/PexaSetup.exe", "abc"), base));
}

TEST(UpdateDescriptorText, OnlySecureOrLoopbackAddressesAreTrusted) {
    const std::pair<const char*, bool> cases[] = {
        {"https://pexa.test/p", true}, {"http://127.0.0.1:8080/p", true}, {"http://localhost/p", true},
        {"http://[::1]/p", true},      {"http://pexa.test/p", false},     {"http://10.0.0.5/p", false},
        {"file:///tmp/pexa", false},   {"ftp://pexa.test/p", false},
    };
    for (const auto& [url, trusted] : cases)
        EXPECT_EQ(isTrustedUpdateUrl(QUrl(QString::fromLatin1(url))), trusted) << url;
}

class Update : public ::testing::Test {
protected:
    void SetUp() override {
        setProgramDir(dir.path());
        target = dir.filePath(QStringLiteral("pexa"));
        writeFile(target, oldBuild);
    }
    void TearDown() override { setProgramDir(QString()); }

    // One check of the update site as the login runs it; `more` sets the client up further.
    UpdateClient::Result runClient(const std::function<void(UpdateClient&)>& more = {}) {
        UpdateWindow window;
        UpdateClient client(&window);
        client.setDescriptorUrl(stub.url(QStringLiteral("/programs/update_Pexa.INF")));
        client.setCurrentVersion(QStringLiteral("1.0.0.0"));
        client.setInstallTarget(target);
        client.setPublicKey(releaseKey().publicHex);
        if (rename) client.setRename(rename);
        if (more) more(client);
        return client.run();
    }
    std::function<bool(const QString&, const QString&)> rename;
    QString log() { return fileText(dir.filePath(QStringLiteral("WUPDATE.LOG"))); }
    QStringList leftovers() {
        return QDir(dir.path()).entryList({QStringLiteral("pexa.*")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir;
    QString target;
    HttpStub stub;
    const QByteArray oldBuild = "old build";
    const QByteArray newBuild = QByteArray(300 * 1024, 'n') + "new build";
};

TEST_F(Update, ANewerVersionWithTheRightDigestReplacesTheExecutable) {
    stub.route(QStringLiteral("/programs/update_Pexa.INF"),
               descriptor("1.0.1.0", "/files/pexa-1.0.1.0", sha256Hex(newBuild)));
    stub.route(QStringLiteral("/files/pexa-1.0.1.0"), newBuild);
    QString question;
    answerQuestion(QMessageBox::No, &question);
    EXPECT_EQ(runClient(), UpdateClient::Result::Installed);

    EXPECT_EQ(fileText(target).toUtf8(), newBuild);
#ifndef Q_OS_WIN
    // Windows has no executable mark: the file's name says it.
    EXPECT_TRUE(QFileInfo(target).isExecutable());
#endif
    // The previous version stays beside it until the new one has started.
    EXPECT_EQ(leftovers(), QStringList{"pexa.old"});
    EXPECT_EQ(fileText(target + ".old").toUtf8(), oldBuild);
    EXPECT_TRUE(question.contains(QStringLiteral("1.0.1.0"))) << question.toStdString();
    EXPECT_EQ(stub.paths, (QStringList{"/programs/update_Pexa.INF", "/files/pexa-1.0.1.0"}));
    EXPECT_EQ(stub.agents, (QStringList{"TWebUpdate", "TWebUpdate"}));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("SHA-256 verified"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("signature verified"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("version 1.0.1.0 installed"))) << text.toStdString();
    UpdateClient::confirmStarted(target);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(Update, APackageNotSignedByTheReleaseKeyIsRefusedAndLogged) {
    stub.route(QStringLiteral("/files/pexa"), newBuild);
    const QByteArray sha = sha256Hex(newBuild);
    const TestKey stranger;
    const std::pair<const char*, QByteArray> cases[] = {
        {"not signed", QByteArray()},
        {"another key", signUpdate(stranger.secret, "2.0.0.0", sha)},
        {"signed for another version", signUpdate(releaseKey().secret, "1.5.0.0", sha)},
        {"garbage", "zz"},
    };
    for (const auto& [name, signature] : cases) {
        SCOPED_TRACE(name);
        stub.route(QStringLiteral("/programs/update_Pexa.INF"), descriptor("2.0.0.0", "/files/pexa", sha, signature));
        EXPECT_EQ(runClient(), UpdateClient::Result::Failed);
        EXPECT_EQ(fileText(target).toUtf8(), oldBuild);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        EXPECT_TRUE(log().contains(QStringLiteral("nothing installed"))) << log().toStdString();
    }
}

TEST_F(Update, ASwapThatFailsHalfWayPutsTheOldVersionBack) {
    stub.route(QStringLiteral("/files/pexa"), newBuild);
    stub.route(QStringLiteral("/programs/update_Pexa.INF"), descriptor("2.0.0.0", "/files/pexa", sha256Hex(newBuild)));
    // Moving the old version aside works; moving the new one in is refused by the file system.
    rename = [](const QString& from, const QString& to) {
        return from.endsWith(QLatin1String(".new")) ? false : QFile::rename(from, to);
    };
    EXPECT_EQ(runClient(), UpdateClient::Result::Failed);
    EXPECT_EQ(fileText(target).toUtf8(), oldBuild);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("the old version is restored"))) << log().toStdString();
}

// The program an update replaces is running: the swap renames it aside (Windows forbids deleting a
// running executable, not renaming it) and it stays the roll-back copy through later updates until a
// new version has started; a backup still in use then is moved out of the way and goes at a later start.
TEST_F(Update, ARunningProgramIsReplacedAndItsBackupsGoOnceItHasEnded) {
#ifdef Q_OS_WIN
    target = dir.filePath(QStringLiteral("pexa.exe"));
#endif
    QFile::remove(dir.filePath(QStringLiteral("pexa")));
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), target));
    // It runs until the file `stop` appears.
    const QString stop = dir.filePath(QStringLiteral("stop"));
    QProcess running;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEXA_TEST_STOP_FILE"), stop);
    // The copy finds the libraries and Qt plugins it loads where this program has them (Windows looks
    // for libraries beside the executable and then on the PATH, Qt for plugins beside it).
    const QString here = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    env.insert(QStringLiteral("PATH"), here + QDir::listSeparator() + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("QT_PLUGIN_PATH"), here);
    running.setProcessEnvironment(env);
    running.start(target, {QStringLiteral("--gtest_also_run_disabled_tests"),
                           QStringLiteral("--gtest_filter=UpdateRunningProgram.DISABLED_RunsUntilTold")});
    ASSERT_TRUE(running.waitForStarted(30000)) << running.errorString().toStdString();
    const auto backups = [&] {
        return QDir(dir.path()).entryList({QFileInfo(target).fileName() + QStringLiteral(".*")}, QDir::Files);
    };
    const auto content = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray program = content(target);

    const QByteArray newerBuild = QByteArray(200 * 1024, 'm') + "newer build";
    stub.route(QStringLiteral("/files/pexa-1.0.1.0"), newBuild);
    stub.route(QStringLiteral("/files/pexa-1.0.2.0"), newerBuild);
    stub.route(QStringLiteral("/programs/update_Pexa.INF"),
               descriptor("1.0.1.0", "/files/pexa-1.0.1.0", sha256Hex(newBuild)));
    answerQuestion(QMessageBox::No);
    EXPECT_EQ(runClient(), UpdateClient::Result::Installed) << log().toStdString();
    EXPECT_EQ(content(target), newBuild);
    EXPECT_TRUE(content(target + QStringLiteral(".old")) == program);

    // A newer version while the program still runs: it replaces the version that never started.
    stub.route(QStringLiteral("/programs/update_Pexa.INF"),
               descriptor("1.0.2.0", "/files/pexa-1.0.2.0", sha256Hex(newerBuild)));
    answerQuestion(QMessageBox::No);
    EXPECT_EQ(runClient(), UpdateClient::Result::Installed) << log().toStdString();
    EXPECT_EQ(content(target), newerBuild);
    EXPECT_TRUE(content(target + QStringLiteral(".old")) == program) << "the roll-back copy is the running program";

    // The new version starts (in another session) while the old one still runs.
    UpdateClient::confirmStarted(target);
    EXPECT_FALSE(QFile::exists(target + QStringLiteral(".old"))) << backups().join(' ').toStdString();

    QFile(stop).open(QIODevice::WriteOnly);
    ASSERT_TRUE(running.waitForFinished(30000))
        << running.readAllStandardOutput().toStdString() << running.readAllStandardError().toStdString();
    UpdateClient::confirmStarted(target);
    EXPECT_TRUE(backups().isEmpty()) << backups().join(' ').toStdString() << log().toStdString();
    EXPECT_EQ(content(target), newerBuild);
}

// The restart was declined: the next check (at the next showing of the login) finds the new version in
// place, downloads nothing, moves nothing and offers the restart again.
TEST_F(Update, AfterADeclinedRestartTheVersionInPlaceIsOfferedAgain) {
    stub.route(QStringLiteral("/programs/update_Pexa.INF"),
               descriptor("1.0.1.0", "/files/pexa-1.0.1.0", sha256Hex(newBuild)));
    stub.route(QStringLiteral("/files/pexa-1.0.1.0"), newBuild);
    answerQuestion(QMessageBox::No);
    ASSERT_EQ(runClient(), UpdateClient::Result::Installed);

    for (int showing = 2; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        stub.paths.clear();
        QString question;
        answerQuestion(QMessageBox::No, &question);
        EXPECT_EQ(runClient(), UpdateClient::Result::Installed);
        EXPECT_TRUE(question.contains(QStringLiteral("1.0.1.0"))) << question.toStdString();
        EXPECT_EQ(stub.paths, QStringList{"/programs/update_Pexa.INF"}) << "the package is not downloaded again";
        EXPECT_EQ(fileText(target).toUtf8(), newBuild);
        EXPECT_EQ(fileText(target + ".old").toUtf8(), oldBuild) << "the running program's copy stays";
        EXPECT_EQ(leftovers(), QStringList{"pexa.old"});
    }
    EXPECT_TRUE(log().contains(QStringLiteral("already in place"))) << log().toStdString();

    // A descriptor naming the version in place without the release key's signature is not trusted.
    stub.route(QStringLiteral("/programs/update_Pexa.INF"),
               descriptor("1.0.1.0", "/files/pexa-1.0.1.0", sha256Hex(newBuild), QByteArray()));
    ModalWatch modals;
    EXPECT_EQ(runClient(), UpdateClient::Result::Failed);
    EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(' ').toStdString();
    EXPECT_EQ(fileText(target + ".old").toUtf8(), oldBuild);
}

// A per-machine install (the installer's uninstaller beside the program, in a folder only an
// administrator changes) is updated by the new version's installer, run as an administrator.
class InstallerUpdate : public Update {
protected:
    void SetUp() override {
        Update::SetUp();
#ifdef Q_OS_WIN
        // The new version that is started: any program that ends by itself.
        target = dir.filePath(QStringLiteral("pexa.exe"));
        ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("hostname")), target));
#else
        writeFile(target, "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
#endif
        program = fileText(target).toUtf8();
        writeFile(dir.filePath(QStringLiteral("uninstall.exe")), "uninstaller");
        stub.route(QStringLiteral("/programs/update_Pexa.INF"),
                   descriptorWithInstaller("1.0.1.0", "/files/PexaSetup-1.0.1.0.exe", sha256Hex(installer)));
        stub.route(QStringLiteral("/files/PexaSetup-1.0.1.0.exe"), installer);
    }
    QString downloaded() const { return QDir(downloads.path()).filePath(QStringLiteral("PexaSetup-1.0.1.0.exe")); }

    // One check whose installer run ends as `outcome` says; records what was run.
    UpdateClient::Result runWith(ElevatedRun outcome) {
        return runClient([&](UpdateClient& client) {
            client.setDownloadFolder(downloads.path());
            client.setInstallerLauncher([this, outcome](const QString& file, const QString& parameters) {
                QFile f(file);
                runs << (f.open(QIODevice::ReadOnly) && f.readAll() == installer ? QStringLiteral("checked installer ")
                                                                                  : QStringLiteral("OTHER FILE ")) +
                            parameters;
#ifdef Q_OS_WIN
                // Held from its check to its end: nobody can change or swap it meanwhile.
                QFile writer(file);
                if (writer.open(QIODevice::Append)) runs << QStringLiteral("WRITABLE WHILE RUN");
                if (QFile::rename(file, file + QStringLiteral(".swapped"))) runs << QStringLiteral("RENAMED WHILE RUN");
#endif
                return outcome;
            });
        });
    }
    // The text of the next message form, which is closed.
    void readMessage(QString* text) {
        whenModal([](QWidget* w) { return w->objectName() == QLatin1String("TMessageFrm"); },
                  [text](QWidget* w) {
                      *text = w->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
                      w->close();
                  });
    }

    QTemporaryDir downloads;
    const QByteArray installer = QByteArray(100 * 1024, 'i') + "PexaSetup 1.0.1.0";
    QByteArray program;
    QStringList runs;
};

// The nurse cannot give an administrator's password: she is told so in Thai and goes on with this
// version; the next login offers the same installer (not downloaded again); one that fails is reported
// too; once it installs, the new version is started and this run ends.
TEST_F(InstallerUpdate, ARefusedElevationIsToldAndTheNextLoginOffersItAgain) {
    // A file of that name left in the download folder is not the checked installer: it is replaced.
    writeFile(downloaded(), "left over");
    QString message;
    readMessage(&message);
    EXPECT_EQ(runWith({ElevatedRun::Outcome::Declined, -1, QStringLiteral("cancelled")}), UpdateClient::Result::Failed);
    const QString parameters = QStringLiteral("/S /D=") + QDir::toNativeSeparators(dir.path());
    EXPECT_EQ(runs, QStringList{QStringLiteral("checked installer ") + parameters});
    EXPECT_TRUE(message.contains(QStringLiteral("1.0.1.0")) &&
                message.contains(QStringLiteral("ผู้ดูแลระบบ")) &&
                message.contains(QStringLiteral("ครั้งต่อไป")))
        << message.toStdString();
    EXPECT_EQ(fileText(target).toUtf8(), program);
    EXPECT_EQ(fileText(downloaded()).toUtf8(), installer) << "kept for the next login";
    EXPECT_TRUE(log().contains(QStringLiteral("was not allowed"))) << log().toStdString();

    stub.paths.clear();
    readMessage(&message);
    EXPECT_EQ(runWith({ElevatedRun::Outcome::Ended, 2, {}}), UpdateClient::Result::Failed);
    EXPECT_EQ(stub.paths, QStringList{"/programs/update_Pexa.INF"}) << "the installer is not downloaded again";
    EXPECT_TRUE(message.contains(QStringLiteral("ไม่สำเร็จ")) && message.contains(QStringLiteral("WUPDATE.LOG")))
        << message.toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("ended with code 2"))) << log().toStdString();

    ModalWatch modals;
    EXPECT_EQ(runWith({ElevatedRun::Outcome::Ended, 0, {}}), UpdateClient::Result::Restarting);
    EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(' ').toStdString();
    EXPECT_EQ(runs.size(), 3);
    EXPECT_FALSE(QFile::exists(downloaded())) << "an installer that has installed goes";
    EXPECT_TRUE(log().contains(QStringLiteral("restarted into version 1.0.1.0"))) << log().toStdString();
#ifndef Q_OS_WIN
    for (int i = 0; i < 200 && !QFile::exists(dir.filePath(QStringLiteral("started"))); ++i) QThread::msleep(25);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("started")))) << "the new version was started";
#endif
}

// Nothing but the release key's installer, as the descriptor names it, is ever run as an administrator;
// and a per-machine install is never half updated by replacing its executable alone.
TEST_F(InstallerUpdate, NothingButTheSignedInstallerIsRunAsAnAdministrator) {
    const QByteArray sha = sha256Hex(installer);
    const TestKey stranger;
    const std::pair<const char*, QByteArray> cases[] = {
        {"signed as the executable", descriptorWithInstaller("1.0.1.0", "/files/PexaSetup-1.0.1.0.exe", sha,
                                                             signUpdate(releaseKey().secret, "1.0.1.0", sha))},
        {"another key", descriptorWithInstaller("1.0.1.0", "/files/PexaSetup-1.0.1.0.exe", sha,
                                                signUpdate(stranger.secret, "1.0.1.0", sha, UpdatePackage::Installer))},
        {"not signed", descriptorWithInstaller("1.0.1.0", "/files/PexaSetup-1.0.1.0.exe", sha, QByteArray())},
        {"another digest", descriptorWithInstaller("1.0.1.0", "/files/PexaSetup-1.0.1.0.exe", sha256Hex("other"))},
        {"plain http elsewhere", descriptorWithInstaller("1.0.1.0", "http://pexa.test/PexaSetup-1.0.1.0.exe", sha)},
        {"no installer named", descriptor("1.0.1.0", "/files/pexa-1.0.1.0", sha256Hex(newBuild))},
    };
    stub.route(QStringLiteral("/files/pexa-1.0.1.0"), newBuild);
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        stub.route(QStringLiteral("/programs/update_Pexa.INF"), text);
        ModalWatch modals;
        EXPECT_EQ(runWith({ElevatedRun::Outcome::Ended, 0, {}}), UpdateClient::Result::Failed);
        EXPECT_TRUE(runs.isEmpty()) << runs.join(' ').toStdString();
        EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(' ').toStdString();
        EXPECT_EQ(fileText(target).toUtf8(), program);
        EXPECT_FALSE(QFile::exists(downloaded()));
    }
    EXPECT_TRUE(log().contains(QStringLiteral("updated by an administrator"))) << log().toStdString();
}

// Addresses with a user and password (and password-like values) never reach the log, however an
// error text quotes them.
TEST_F(Update, TheLogNeverHoldsCredentials) {
    stub.route(QStringLiteral("/programs/update_Pexa.INF"),
               descriptor("2.0.0.0",
                          stub.url(QStringLiteral("/files/missing"))
                                  .toString()
                                  .replace(QStringLiteral("://"), QStringLiteral("://pkg-user:pkg-s3cret@")) +
                              QStringLiteral("?password=query-s3cret"),
                          sha256Hex(newBuild)));
    QUrl descriptorUrl = stub.url(QStringLiteral("/programs/missing.INF"));
    descriptorUrl.setUserName(QStringLiteral("inf-user"));
    descriptorUrl.setPassword(QStringLiteral("inf-s3cret"));
    descriptorUrl.setQuery(QStringLiteral("token=tok-s3cret"));
    {
        UpdateClient client;
        client.setDescriptorUrl(descriptorUrl);
        client.setInstallTarget(target);
        EXPECT_EQ(client.run(), UpdateClient::Result::Failed);
    }
    EXPECT_EQ(runClient(), UpdateClient::Result::Failed);
    UpdateClient::log(QStringLiteral("update check failed: cannot open https://admin:p%40ss@pexa.test/x?pwd=abc&a=1"));
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("download failed"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("descriptor not available"))) << text.toStdString();
    for (const char* secret : {"s3cret", "pkg-user", "inf-user", "admin", "p%40ss", "pwd=abc"})
        EXPECT_FALSE(text.contains(QLatin1String(secret))) << secret << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("https://pexa.test/x?pwd=***&a=1"))) << text.toStdString();
}

// Run by the test above as the program being replaced.
TEST(UpdateRunningProgram, DISABLED_RunsUntilTold) {
    const QString stop = qEnvironmentVariable("PEXA_TEST_STOP_FILE");
    for (int i = 0; i < 600 && !stop.isEmpty() && !QFile::exists(stop); ++i) QThread::msleep(50);
}

TEST_F(Update, AWrongDigestOrARefusedAddressInstallsNothing) {
    struct Case {
        const char* name;
        QString packageUrl;
        QByteArray sha;
        const char* logged;
    };
    const Case cases[] = {
        {"wrong digest", "/files/pexa", sha256Hex("something else"), "does not match"},
        {"package not found", "/files/missing", sha256Hex(newBuild), "download failed"},
        {"insecure package address", "http://pexa.test/files/pexa", sha256Hex(newBuild), "not a secure address"},
    };
    stub.route(QStringLiteral("/files/pexa"), newBuild);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stub.route(QStringLiteral("/programs/update_Pexa.INF"), descriptor("2.0.0.0", c.packageUrl, c.sha));
        ModalWatch modals;
        EXPECT_EQ(runClient(), UpdateClient::Result::Failed);
        EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(' ').toStdString();
        EXPECT_EQ(fileText(target).toUtf8(), oldBuild);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
        EXPECT_TRUE(log().contains(QLatin1String(c.logged))) << log().toStdString();
    }
}

TEST_F(Update, TheSameOrAnOlderVersionDownloadsNothing) {
    stub.route(QStringLiteral("/files/pexa"), newBuild);
    for (const char* offered : {"1.0.0.0", "0.9.9.9", "1"}) {
        SCOPED_TRACE(offered);
        stub.paths.clear();
        stub.route(QStringLiteral("/programs/update_Pexa.INF"),
                   descriptor(offered, "/files/pexa", sha256Hex(newBuild)));
        EXPECT_EQ(runClient(), UpdateClient::Result::UpToDate);
        EXPECT_EQ(stub.paths, QStringList{"/programs/update_Pexa.INF"});
        EXPECT_EQ(fileText(target).toUtf8(), oldBuild);
    }
}

TEST_F(Update, AnUnreachableOrBrokenServiceIsOnlyLogged) {
    stub.route(QStringLiteral("/broken.INF"), "<html>maintenance</html>");
    const QUrl urls[] = {
        QUrl(QStringLiteral("http://127.0.0.1:%1/programs/update_Pexa.INF").arg(closedPort())),
        stub.url(QStringLiteral("/programs/update_Pexa.INF")), // 404
        stub.url(QStringLiteral("/broken.INF")),
    };
    for (const QUrl& url : urls) {
        SCOPED_TRACE(url.toString().toStdString());
        const QString before = log();
        ModalWatch modals;
        UpdateClient client;
        client.setDescriptorUrl(url);
        client.setInstallTarget(target);
        EXPECT_EQ(client.run(), UpdateClient::Result::Failed);
        EXPECT_TRUE(modals.seen.isEmpty()) << modals.seen.join(' ').toStdString();
        EXPECT_GT(log().size(), before.size());
        EXPECT_EQ(fileText(target).toUtf8(), oldBuild);
    }
}

// Through the login: the check runs on every showing, installs into the program's folder, and
// never keeps the user from logging in.
class LoginUpdate : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        seed(usersSql);
        site::setValue(QStringLiteral("update"), QStringLiteral("public_key"), QString::fromLatin1(releaseKey().publicHex));
    }
    // The update site offers this build as version 99.
    static void offer(HttpStub& stub, const QByteArray& build) {
        stub.route(QStringLiteral("/programs/update_Pexa.INF"), descriptor("99.0.0.0", "/files/pexa", sha256Hex(build)));
        stub.route(QStringLiteral("/files/pexa"), build);
        site::setValue(QStringLiteral("update"), QStringLiteral("descriptor_url"),
                       stub.url(QStringLiteral("/programs/update_Pexa.INF")).toString());
    }
    int loginOnce(const std::function<void(QWidget*)>& beforeLogin = {}) {
        TLoginFrm login;
        onLoginReady([&](QWidget* w) {
            if (beforeLogin) beforeLogin(w);
            fillLogin(w, QStringLiteral("nurse"), QStringLiteral("secret-1"));
            clickNamed(w, QStringLiteral("Image3"));
        });
        return login.exec();
    }
    QString log() { return fileText(QDir(pexa::programDir()).filePath(QStringLiteral("WUPDATE.LOG"))); }
};

TEST_F(LoginUpdate, ANewerVersionIsInstalledBesideTheProgramOnEachShowing) {
    HttpStub stub;
    const QByteArray build = "#!/bin/sh\necho new pexa\n";
    offer(stub, build);
    TModuleFrm module;

    const QString installed = UpdateClient().installTarget();
    ASSERT_TRUE(installed.startsWith(pexa::programDir())) << "tests never install over their own binary";
    answerQuestion(QMessageBox::No);
    EXPECT_EQ(loginOnce(), QDialog::Accepted);
    EXPECT_EQ(fileText(installed).toUtf8(), build);

    // Shown again (as after "Log out"): the check runs again.
    stub.route(QStringLiteral("/programs/update_Pexa.INF"), descriptor("1.0.0.0", "/files/pexa", sha256Hex(build)));
    EXPECT_EQ(loginOnce(), QDialog::Accepted);
    EXPECT_EQ(log().count(QStringLiteral("checking ")), 2) << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("up to date")));
}

TEST_F(LoginUpdate, ARestartDeclinedAtOneShowingIsOfferedAgainAtTheNextWithoutANewDownload) {
    HttpStub stub;
    const QByteArray build = "#!/bin/sh\necho new pexa\n";
    offer(stub, build);
    TModuleFrm module;
    // The version that runs now, in place before the update.
    const QString installed = UpdateClient().installTarget();
    writeFile(installed, "running build");

    answerQuestion(QMessageBox::No);
    EXPECT_EQ(loginOnce(), QDialog::Accepted);
    EXPECT_EQ(fileText(installed).toUtf8(), build);
    stub.paths.clear();
    QString question;
    answerQuestion(QMessageBox::No, &question);
    EXPECT_EQ(loginOnce(), QDialog::Accepted);
    EXPECT_TRUE(question.contains(QStringLiteral("99.0.0.0"))) << question.toStdString();
    EXPECT_EQ(stub.paths, QStringList{"/programs/update_Pexa.INF"});
    EXPECT_EQ(fileText(installed).toUtf8(), build);
    EXPECT_EQ(fileText(installed + ".old").toUtf8(), "running build") << "the running program's copy stays";
}

TEST_F(LoginUpdate, AnUnreachableServiceLetsTheLoginProceed) {
    site::setValue(QStringLiteral("update"), QStringLiteral("descriptor_url"),
                   QStringLiteral("http://127.0.0.1:%1/programs/update_Pexa.INF").arg(closedPort()));
    TModuleFrm module;
    EXPECT_EQ(loginOnce(), QDialog::Accepted);
    EXPECT_TRUE(log().contains(QStringLiteral("descriptor not available"))) << log().toStdString();
}

} // namespace
