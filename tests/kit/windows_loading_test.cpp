// What the program does at start so that no DLL of another user's choosing is loaded, and how the
// database client's texts are read.
#include "kit/program_dir.h"
#include "kit/thai_codepage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace pexa;

TEST(ClientText, UnicodeStaysAndTheSystemsCodePageIsReadAsSuch) {
    EXPECT_EQ(fromClientText("Access denied for user 'sa'@'host'"), "Access denied for user 'sa'@'host'");
    EXPECT_EQ(fromClientText("ตารางไม่มี"), QStringLiteral("ตารางไม่มี")) << "the server's UTF-8 as it stands";
    EXPECT_EQ(fromClientText(nullptr), "");
#ifdef Q_OS_WIN
    // "ไม่พบ" as Thai Windows' FormatMessage gives it in code page 874.
    EXPECT_EQ(fromClientText("\xE4\xC1\xE8\xBE\xBA", 874), QStringLiteral("ไม่พบ"));
#endif
}

// Thai has no spaces between words: a line may break only where a word ends, which Qt learns from
// libthai's dictionary (on Windows, the thai.dll and dictionary the program ships).
TEST(ThaiText, ALineBreaksBetweenWords) {
    pointLibrariesAtProgramFolder();
    const QString text = QStringLiteral("ความครอบคลุมการคัดกรอง");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    QList<qsizetype> inside;
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        inside << at;
    // ความ|ครอบ|คลุม|การ|คัด|กรอง: breaks only there, and at least one.
    EXPECT_FALSE(inside.isEmpty()) << "no break inside the Thai text";
    for (const qsizetype at : inside)
        EXPECT_TRUE(QList<qsizetype>({4, 8, 12, 15, 18}).contains(at)) << "a break inside a word, at " << at;
}

#ifdef Q_OS_WIN
// A DLL put in the current folder or along PATH (by any user) is never loaded once the start has run;
// the database client looks for its login plugins in the program's folder.
TEST(LibrarySearch, OnlyTheProgramsFolderAndSystem32AfterTheStart) {
    QTemporaryDir planted;
    const QString original = QCoreApplication::applicationDirPath() + QStringLiteral("/libwinpthread-1.dll");
    ASSERT_TRUE(QFile::exists(original));
    for (const char* name : {"pexa_probe_before.dll", "pexa_probe_after.dll", "pexa_probe_path.dll"})
        ASSERT_TRUE(QFile::copy(original, planted.filePath(QLatin1String(name))));
    const std::wstring folder = QDir::toNativeSeparators(planted.path()).toStdWString();
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));

    // Windows' own order finds a DLL in the current folder: the check below can fail.
    HMODULE before = LoadLibraryW(L"pexa_probe_before.dll");
    EXPECT_NE(before, nullptr);
    if (before) FreeLibrary(before);

    limitLibrarySearch();
    EXPECT_EQ(LoadLibraryW(L"pexa_probe_after.dll"), nullptr) << "found in the current folder";
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QDir::toNativeSeparators(planted.path()).toLocal8Bit() + ';' + path);
    EXPECT_EQ(LoadLibraryW(L"pexa_probe_path.dll"), nullptr) << "found along PATH";
    qputenv("PATH", path);
    EXPECT_NE(LoadLibraryW(L"version.dll"), nullptr) << "System32 is still searched";
    SetCurrentDirectoryW(previous);

    pointLibrariesAtProgramFolder();
    // As the client reads it: getenv of the C runtime.
    const char* plugins = std::getenv("MARIADB_PLUGIN_DIR");
    ASSERT_NE(plugins, nullptr);
    EXPECT_EQ(QDir::cleanPath(QString::fromLocal8Bit(plugins)), QCoreApplication::applicationDirPath());
}
#endif
