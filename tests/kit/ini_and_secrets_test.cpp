#include "kit/ini_file.h"
#include "kit/secret_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace pexa;

TEST(IniFile, KeysMatchWithoutRegardToCaseAndKeepTheirSpelling) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Mysetting.ini");
    IniFile w(path);
    w.setValue("connect", "server", "db.local");
    w.setValue("connect", "PORT", "3307");
    w.save();

    IniFile r(path);
    r.load();
    EXPECT_EQ(r.value("CONNECT", "SERVER"), "db.local");
    EXPECT_EQ(r.value("connect", "port"), "3307");
    EXPECT_EQ(r.value("connect", "DB", "hos"), "hos");
    r.setValue("Connect", "SERVER", "other");
    r.save();

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("server=other")) << text.toStdString();
    EXPECT_EQ(text.count("[connect]"), 1);
}

TEST(SecretStore, ProtectsWithAMarkerAndUsesUnmarkedValuesAsTheyStand) {
    QTemporaryDir dir;
    secret::setKeyFilePath(dir.filePath("k/secret.key"));
    const QString stored = secret::protect("รหัสผ่าน-123");
    EXPECT_TRUE(secret::isProtected(stored));
    EXPECT_FALSE(stored.contains("123"));
    EXPECT_EQ(secret::unprotect(stored), "รหัสผ่าน-123");
    EXPECT_NE(secret::protect("x"), secret::protect("x")) << "each protection uses a fresh nonce";
    EXPECT_EQ(secret::unprotect("plain-password"), "plain-password");
#ifndef Q_OS_WIN
    EXPECT_EQ(QFileInfo(dir.filePath("k/secret.key")).permissions() & 0x0077, 0)
        << "the key file is readable by the owner only";
    // Another user's key cannot open it.
    secret::setKeyFilePath(dir.filePath("other.key"));
    EXPECT_EQ(secret::unprotect(stored), "");
#endif
    secret::setKeyFilePath(QString());
}

TEST(SecretStore, AValueThatCannotBeReadIsNothingNotAnEmptyPassword) {
    QTemporaryDir dir;
    secret::setKeyFilePath(dir.filePath("secret.key"));
    const QString empty = secret::protect(QString());
    const QString stored = secret::protect("pw");
    EXPECT_EQ(secret::tryUnprotect(empty), std::optional<QString>(QString()));
#ifndef Q_OS_WIN
    // A key file others may read is refused, for reading and for protecting.
    QFile::setPermissions(dir.filePath("secret.key"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    EXPECT_FALSE(secret::tryUnprotect(stored).has_value());
    EXPECT_THROW(secret::protect("x"), std::runtime_error);
    // A lost key file: nothing, and no new key is made by reading.
    QFile::remove(dir.filePath("secret.key"));
    EXPECT_FALSE(secret::tryUnprotect(stored).has_value());
    EXPECT_FALSE(QFile::exists(dir.filePath("secret.key")));
#endif
    EXPECT_EQ(secret::tryUnprotect("clear"), std::optional<QString>("clear"));
    secret::setKeyFilePath(QString());
}

#ifndef Q_OS_WIN
// The key file is written whole or not at all: one left short by a failed write would refuse every
// later password. A damaged one is reported and kept, never silently replaced by a new key.
TEST(SecretStore, AKeyFileIsWrittenWholeOrNotAtAllAndADamagedOneIsKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath("k/secret.key");
    secret::setKeyFilePath(path);
    {
        // The disk takes no more than 8 bytes of any file (as when it is full).
        rlimit before{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 8;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        EXPECT_THROW(secret::protect("pw"), std::runtime_error);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(QDir(dir.filePath("k")).entryList(QDir::Files | QDir::Hidden), QStringList()) << "nothing is left";
    const QString stored = secret::protect("pw");
    EXPECT_EQ(secret::tryUnprotect(stored), std::optional<QString>("pw")) << "the next try makes a working key";
    EXPECT_EQ(QDir(dir.filePath("k")).entryList(QDir::Files | QDir::Hidden), QStringList{"secret.key"});
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0);

    // Damaged since: reading finds nothing, protecting is refused with the file named, and the file
    // stays for whoever can mend it.
    QFile key(path);
    ASSERT_TRUE(key.open(QIODevice::ReadWrite));
    const QByteArray original = key.readAll();
    key.resize(10);
    key.close();
    EXPECT_FALSE(secret::tryUnprotect(stored).has_value());
    try {
        secret::protect("x");
        ADD_FAILURE() << "a new key was made over the damaged one";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("เสียหาย"))) << e.what();
    }
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    EXPECT_EQ(key.readAll(), original.left(10));
    key.close();
    secret::setKeyFilePath(QString());
}
#endif

// A user's own copies: one per settings file, section and key, in the user's profile; protected in
// either scope, each reads back for this user.
TEST(SecretStore, OwnCopiesAreKeptPerSettingsFileAndBothScopesReadBack) {
    QTemporaryDir dir;
    secret::setKeyFilePath(dir.filePath("profile/secret.key"));
    const QString a = dir.filePath("site-a/Mysetting.ini"), b = dir.filePath("site-b/Mysetting.ini");
    EXPECT_FALSE(secret::own::value(a, "connect", "PASS").has_value());
    secret::own::setValue(a, "connect", "PASS", secret::protect("pw-a", secret::Scope::User));
    secret::own::setValue(b, "CONNECT", "pass", secret::protect("pw-b", secret::Scope::Machine));
    EXPECT_EQ(secret::tryUnprotect(secret::own::value(a, "connect", "PASS").value_or("")), std::optional<QString>("pw-a"));
    EXPECT_EQ(secret::tryUnprotect(secret::own::value(b, "connect", "PASS").value_or("")), std::optional<QString>("pw-b"));
    EXPECT_FALSE(secret::own::value(a, "central", "PASS").has_value());
    secret::own::remove(a, "Connect", "Pass");
    EXPECT_FALSE(secret::own::value(a, "connect", "PASS").has_value());
    EXPECT_TRUE(secret::own::value(b, "connect", "PASS").has_value()) << "another file's copy stays";
    EXPECT_EQ(QFileInfo(secret::own::storePath()).absolutePath(), dir.filePath("profile"));
#ifndef Q_OS_WIN
    EXPECT_EQ(QFileInfo(secret::own::storePath()).permissions() & 0x0077, 0) << "the user's alone";
#endif
    secret::setKeyFilePath(QString());
}

TEST(IniFile, ASettingsFileFromThaiWindowsKeepsItsEncoding) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Mysetting.ini");
    // "โรงพยาบาล" in code page 874, as Thai Windows' Notepad saves it.
    const QByteArray thai874 = "\xE2\xC3\xA7\xBE\xC2\xD2\xBA\xD2\xC5";
    const QByteArray original = "[connect]\r\nserver=192.168.1.5\r\nDB=" + thai874 + "_hos\r\nPORT=3306\r\n";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    IniFile ini(path);
    ini.load();
    EXPECT_EQ(ini.value("CONNECT", "db"), QStringLiteral("โรงพยาบาล_hos"));
    ini.setValue("connect", "PORT", "3307");
    ini.setValue("connect", "PORT", "3306");
    ini.save();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original) << "written back byte for byte";
    f.close();

    // UTF-8 stays UTF-8; a value code page 874 cannot hold turns the file into marked UTF-8.
    ini.setValue("connect", "USER", QStringLiteral("ผู้ใช้ ✓"));
    ini.save();
    IniFile again(path);
    again.load();
    EXPECT_EQ(again.value("connect", "USER"), QStringLiteral("ผู้ใช้ ✓"));
    EXPECT_EQ(again.value("connect", "DB"), QStringLiteral("โรงพยาบาล_hos"));
}

#ifndef Q_OS_WIN
// In a folder the user may change the settings file in but not add files to (Program Files), a save
// writes the file in place: whole, and nothing left beside it.
TEST(IniFile, SavesInPlaceWhereNoFileCanBeAddedBesideIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Mysetting.ini"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[connect]\r\nserver=old-server.example\r\nDB=hos\r\n");
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther);
    IniFile ini(path);
    ini.load();
    ini.setValue(QStringLiteral("connect"), QStringLiteral("server"), QStringLiteral("pc"));
    if (geteuid() == 0) {
        // Root may add files anywhere: the save runs as a user who may not, in a folder they may enter.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
            try {
                ini.save();
                _exit(0);
            } catch (...) {
                _exit(1);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_NO_THROW(ini.save());
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("[connect]\r\nserver=pc\r\nDB=hos\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Mysetting.ini")});
}
#endif
