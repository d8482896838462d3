#include "kit/ini_file.h"
#include "kit/secret_store.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
    EXPECT_EQ(QFileInfo(dir.filePath("k/secret.key")).permissions() & 0x0077, 0) << "the key file is readable by the owner only";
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
