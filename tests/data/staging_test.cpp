// The staging folder and its files: where they are, who may use them, and the lock two copies of the
// program on one workstation take turns with.
#include "data/settings.h"
#include "data/staging.h"
#include "kit/file_access.h"
#include "kit/program_dir.h"
#include "support/staging_lock_holder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace pexa;

namespace {

// Suite and name of the test at the end of this file, joined by a dot as GoogleTest spells them.
// The two must change together, or the lock holder is given the name of a test that does not
// exist.
const QString holderTest = QStringLiteral("StagingLockHolder.DISABLED_HoldsTheLockUntilTold");

// GoogleTest builds a new fixture for each test, so every test starts with an empty program
// directory of its own and leaves the environment as it found it.
class Staging : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setProgramDir(dir.path());
        runtime = qgetenv("XDG_RUNTIME_DIR");
        // qgetenv gives an empty array both for a variable that is unset and for one set to
        // nothing; this flag keeps the two apart for TearDown.
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    }
    void TearDown() override {
        // The environment belongs to the whole process, so a value left behind would reach the
        // tests that run later.
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        // The temporary folder is deleted with the fixture, after TearDown, so its path must not
        // stay behind as the program directory.
        setProgramDir(QString());
    }
    QTemporaryDir dir;
    QByteArray runtime;
    bool hadRuntime = false;
};

} // namespace

// The default folders are checked first, because the site setting written at the end takes their
// place.
TEST_F(Staging, TheFolderIsTheSiteSettingOrOneOfTheUsersOwn) {
#ifdef Q_OS_WIN
    // The user's local application data, never a folder every user shares such as C:\Temp.
    const QString local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
    // With an empty value the expected path below would turn into a relative one.
    ASSERT_FALSE(local.isEmpty());
    EXPECT_EQ(staging::folder().toLower().toStdString(), QDir(local).filePath("Pexa/staging").toLower().toStdString());
    EXPECT_FALSE(staging::folder().startsWith("C:/Temp", Qt::CaseInsensitive));
#else
    qunsetenv("XDG_RUNTIME_DIR");
    // The shared temporary folder needs a name for each user: with /tmp and user id 1000 this is
    // /tmp/pexa-staging-1000.
    EXPECT_EQ(staging::folder(), QDir(QDir::tempPath()).filePath(QStringLiteral("pexa-staging-%1").arg(geteuid())));
    // The session's own folder, when there is one.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    // No user id is in the name here, unlike in the shared temporary folder.
    EXPECT_EQ(staging::folder(), dir.filePath("pexa-staging"));
    // A relative value is passed over and the temporary folder is used again; otherwise the place
    // would depend on the working directory.
    qputenv("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_EQ(staging::folder(), QDir(QDir::tempPath()).filePath(QStringLiteral("pexa-staging-%1").arg(geteuid())));
#endif
    site::setValue("staging", "folder", dir.filePath("stage"));
    EXPECT_EQ(staging::path(staging::importFile), dir.filePath("stage/pexa_import.text"));
}

#ifdef Q_OS_WIN
// A folder made for the files is the user's alone. (Wine keeps no ACLs: what it reads back is drawn
// from the folder's Unix mode, which the descriptor given when the folder is made decides.)
TEST_F(Staging, AFolderMadeForTheFilesIsTheUsersAlone) {
    // Neither a nor a/b exists yet, so the parents have to be made too.
    const QString fresh = dir.filePath("a/b/staging");
    // An empty string means success; anything else is the reason to show the user.
    EXPECT_EQ(staging::prepareFolder(fresh), QString());
    EXPECT_TRUE(QFileInfo(fresh).isDir());
    const QString sddl = access::accessOf(fresh);
    EXPECT_TRUE(sddl.contains(access::currentUserSid())) << sddl.toStdString();
    // The semicolon and bracket tie each match to the account at the end of an access entry, so
    // the same letters elsewhere in the text do not count.
    for (const char* other : {";WD)", ";AU)", ";BU)", ";IU)"})
        EXPECT_FALSE(sddl.contains(other)) << sddl.toStdString();
    delimited::Layout layout;
    layout.fields = {{QStringLiteral("cid")}};
    QString error;
    EXPECT_TRUE(staging::writeFile(fresh + "/pexa_import.text", layout, {{QStringLiteral("3100000000011")}}, &error))
        << error.toStdString();
    EXPECT_EQ(staging::prepareFolder(fresh), QString()) << "a folder made before is used again";
    // One that cannot be made is told with the folder's name.
    ASSERT_TRUE(QFile(dir.filePath("file")).open(QIODevice::WriteOnly));
    const QString refused = staging::prepareFolder(dir.filePath("file/staging"));
    EXPECT_TRUE(refused.contains(QStringLiteral("ไม่สามารถสร้างโฟลเดอร์พักไฟล์"))) << refused.toStdString();
    EXPECT_TRUE(refused.contains(QDir::toNativeSeparators(dir.filePath("file/staging")))) << refused.toStdString();
}
#endif

#ifndef Q_OS_WIN
TEST_F(Staging, AFolderMadeForTheFilesIsPrivateAndOneOthersCouldUseIsRefused) {
    // lstat looks at a link itself instead of its target. The mask keeps the sticky and set-id
    // bits beside the permissions, and -1, which no mode equals, stands for a failed call.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    delimited::Layout layout;
    layout.fields = {{QStringLiteral("cid")}};
    const QList<QVariantList> rows = {{QStringLiteral("3100000000011")}};

    // Made with exactly 0700 and files of 0600 whatever the umask; a file left 0644 becomes 0600.
    const mode_t umaskBefore = ::umask(0);
    const QString fresh = dir.filePath("a/b/staging");
    QString error;
    // The checks up to the restored umask are EXPECT, not ASSERT: a fatal one would leave the test
    // with the process still at umask 0.
    EXPECT_TRUE(staging::writeFile(fresh + "/pexa_import.text", layout, rows, &error)) << error.toStdString();
    EXPECT_EQ(mode(fresh), 0700);
    EXPECT_EQ(mode(fresh + "/pexa_import.text"), 0600);
    ::umask(umaskBefore);
    ASSERT_TRUE(QFile::setPermissions(fresh + "/pexa_import.text",
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    EXPECT_TRUE(staging::writeFile(fresh + "/pexa_import.text", layout, rows, &error)) << error.toStdString();
    EXPECT_EQ(mode(fresh + "/pexa_import.text"), 0600);
    EXPECT_TRUE(staging::prepareFolder(fresh).isEmpty());

    const passwd* nobody = ::getpwnam("nobody");
    // make returns false when the folder could not be set up, and the case is then skipped; told
    // is a part of the reason expected.
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        QString told;
    };
    // chmod follows mkpath because the umask trims the mode of a new folder: 0777 under umask 022
    // would end as 0755. The inner lambda copies m, since it runs after the outer one has
    // returned.
    const auto folderWithMode = [](int m) {
        return [m](const QString& f) {
            return QDir().mkpath(f) && ::chmod(QFile::encodeName(f).constData(), mode_t(m)) == 0;
        };
    };
    const Case cases[] = {
        {"owned by another user",
         [&](const QString& f) {
             // Giving a folder away takes root. The mode is 0700, so only the owner can be the
             // ground for refusal.
             return nobody && ::geteuid() == 0 && QDir().mkpath(f) &&
                    ::chown(QFile::encodeName(f).constData(), nobody->pw_uid, nobody->pw_gid) == 0 &&
                    ::chmod(QFile::encodeName(f).constData(), 0700) == 0;
         },
         QStringLiteral("เป็นของผู้ใช้อื่น")},
        {"writable by everyone", folderWithMode(0777), QStringLiteral("ผู้ใช้อื่นของเครื่องนี้เขียนไฟล์")},
        {"writable by everyone, sticky like /tmp", folderWithMode(01777), QStringLiteral("ผู้ใช้อื่นของเครื่องนี้เขียนไฟล์")},
        {"writable by the group", folderWithMode(0770), QStringLiteral("ผู้ใช้อื่นของเครื่องนี้เขียนไฟล์")},
        {"a link to a folder of the user's",
         [&](const QString& f) {
             // The target is the folder accepted above, so only the link itself can be the ground
             // for refusal.
             return ::symlink(QFile::encodeName(fresh).constData(), QFile::encodeName(f).constData()) == 0;
         },
         QStringLiteral("ลิงก์")},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for each case, refused1 onwards, so none meets a folder left by another.
        const QString folder = dir.filePath(QStringLiteral("refused%1").arg(++i));
        if (!c.make(folder)) {
            std::cout << "skipped (needs root): " << c.name << std::endl;
            continue;
        }
        // The earlier writes left this file; it must be gone for the check below to show whether
        // something was written through the link.
        QFile::remove(fresh + "/pexa_import.text");
        const QString file = folder + "/pexa_import.text";
        error.clear();
        EXPECT_FALSE(staging::writeFile(file, layout, rows, &error));
        EXPECT_TRUE(error.contains(c.told)) << error.toStdString();
        EXPECT_TRUE(error.contains(folder)) << "the reason names the folder";
        EXPECT_FALSE(QFileInfo::exists(file)) << "nothing is written there";
        EXPECT_FALSE(QFileInfo::exists(fresh + "/pexa_import.text")) << "nor where a link leads";
        QString problem;
        // Taking the lock checks the folder as writing does, and gives the same reason word for
        // word.
        EXPECT_EQ(staging::lock(file, &problem, 0), nullptr);
        EXPECT_EQ(problem, error);
    }
}
#endif

TEST_F(Staging, TheLockOfAnotherCopyIsWaitedForAndRefusedWhenItIsNotLetGo) {
    const QString file = dir.filePath("stage/pexa_import.text");
    test::StagingLockHolder other(file, holderTest);
    ASSERT_TRUE(other.start());
    QString problem;
    // The other copy still holds the lock, so the wait runs out and a null result comes with the
    // reason.
    EXPECT_EQ(staging::lock(file, &problem, 200), nullptr);
    EXPECT_TRUE(problem.contains(QStringLiteral("กำลังถูกใช้โดยโปรแกรม Pexa อีกหน้าต่างหนึ่ง"))) << problem.toStdString();
    // The other copy must be let go and ended before the second attempt, which is expected to
    // succeed.
    other.release();
    other.finish();
    problem.clear();
    EXPECT_NE(staging::lock(file, &problem, 10000), nullptr) << problem.toStdString();
}

// writeChecked returns a record of the row count and checksum, and readBack accepts the file only
// if it still agrees with that record.
TEST_F(Staging, AFileIsReadBackOnlyWhileItHoldsWhatWasWritten) {
    const QString file = dir.filePath("stage/pexa_import.text");
    delimited::Layout layout;
    layout.escaped = true;
    layout.fields = {{QStringLiteral("cid")}, {QStringLiteral("result")}};
    const QList<QVariantList> rows = {{"3100000000011", "6.1"}, {"3100000000029", "a|b"}};
    // The header comes first, each line ends in CR LF, the last included, and the separator inside
    // a|b is escaped with a backslash.
    const QByteArray asWritten = "cid|result\r\n3100000000011|6.1\r\n3100000000029|a\\|b\r\n";
    // ASSERT needs a function returning void, and a failure here leaves only the lambda, not the
    // test.
    const auto overwrite = [&](const QString& path, const QByteArray& content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    // 6.1 becomes 9.9, so the length and the row count stay the same and only the content tells
    // the files apart.
    QByteArray other = asWritten;
    other.replace("|6.1\r\n", "|9.9\r\n");
    struct Case {
        const char* name;
        std::function<void(staging::Written&)> change; // between the write and the read
        QString told;                                  // empty: read back
    };
    const Case cases[] = {
        {"as written", [](staging::Written&) {}, QString()},
        {"overwritten in place", [&](staging::Written&) { overwrite(file, other); },
         QStringLiteral("ไม่ใช่ไฟล์ที่เพิ่งบันทึกไว้")},
        {"another file put in its place",
         [&](staging::Written&) {
             overwrite(file + ".other", other);
             // QFile::rename does not replace an existing file, so the old one is removed first.
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QFile::rename(file + ".other", file));
         },
         QStringLiteral("ไม่ใช่ไฟล์ที่เพิ่งบันทึกไว้")},
        {"gone", [&](staging::Written&) { ASSERT_TRUE(QFile::remove(file)); }, QStringLiteral("อ่านไฟล์พักข้อมูล")},
        {"the bytes written but other rows told", [](staging::Written& w) { w.rows = 3; },
         QStringLiteral("มีข้อมูล 2 แถว ไม่ตรงกับที่บันทึกไว้ 3 แถว")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        // Written anew for every case, so a file changed or removed by the one before does not
        // matter.
        auto written = staging::writeChecked(file, layout, rows, &problem);
        ASSERT_TRUE(written) << problem.toStdString();
        // The header is not counted: three lines, two rows.
        EXPECT_EQ(written->rows, 2);
        EXPECT_EQ(written->checksum, QCryptographicHash::hash(asWritten, QCryptographicHash::Sha256));
        // The last case alters the record and not the file: the checksum still fits, so the count
        // of 3 against 2 rows has to be what refuses it.
        c.change(*written);
        const auto bytes = staging::readBack(file, *written, layout, &problem);
        if (c.told.isEmpty()) {
            ASSERT_TRUE(bytes) << problem.toStdString();
            EXPECT_EQ(*bytes, asWritten);
        } else {
            EXPECT_FALSE(bytes);
            EXPECT_TRUE(problem.contains(c.told)) << problem.toStdString();
            EXPECT_TRUE(problem.contains(QDir::toNativeSeparators(file))) << "the reason names the file";
        }
    }
}

// Run by the tests above as another copy of the program.
TEST(StagingLockHolder, DISABLED_HoldsTheLockUntilTold) {
    // GoogleTest passes over names starting with DISABLED_ unless told to run them, so an ordinary
    // run does not stop here waiting to be released.
    test::holdStagingLockUntilTold();
}
