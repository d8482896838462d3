// Who may change the program's folder after the install, and the folder a user keeps to himself.
#include "kit/file_access.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>
#endif

using namespace pexa;

namespace {
// Makes the parent folders first, because opening a file for writing creates the file but not its
// folders. The file stays empty and is closed when f goes out of scope.
bool touch(const QString& path) {
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && f.open(QIODevice::WriteOnly);
}

// The rights the ACEs of an SDDL text give a trustee ("BU"), as their letters ("FR", "FX", ...).
QStringList rightsOf(const QString& sddl, const QString& trustee) {
    QStringList rights;
    // Captures what stands between one pair of parentheses: "D:P(A;OICI;FA;;;BA)" gives
    // "A;OICI;FA;;;BA".
    static const QRegularExpression ace(QStringLiteral("\\(([^)]*)\\)"));
    for (const auto& m : ace.globalMatch(sddl)) {
        const QStringList parts = m.captured(1).split(u';');
        // An ACE has six fields parted by semicolons, with the rights third and the trustee last.
        // split() keeps the empty GUID fields, so the trustee is at index 5 even when they are
        // blank.
        if (parts.size() < 6 || parts[5] != trustee) continue;
        // Rights are spelled in pairs of letters: "FRFX" is cut at 0 and 2 into "FR" and "FX". A
        // mask written as a hex number would come out as meaningless pairs and match no expected
        // list.
        for (qsizetype i = 0; i + 1 < parts[2].size(); i += 2)
            rights << parts[2].mid(i, 2);
    }
    return rights;
}
} // namespace

// Builds a small install tree, asks for the plan without applying it, and compares path and
// descriptor pairs. A file left out of the plan fails the test just as a wrong descriptor does.
TEST(FileAccess, TheInstallGivesUsersTheTwoFilesTheProgramWritesForThemAndNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("Pexa");
    for (const char* name :
         {"pexa.exe", "Qt6Core.dll", "pexa-site.ini", "Mysetting.ini", "WUPDATE.LOG", "Mysetting.ini.template",
          "platforms/qwindows.dll", "platforms/Mysetting.ini", "fonts/deep/Norasi.ttf"})
        ASSERT_TRUE(touch(QDir(root).filePath(name)));
    // A folder without files shows up in the plan only if folders are listed for themselves and
    // not derived from the paths of files.
    ASSERT_TRUE(QDir().mkpath(QDir(root).filePath("empty")));
#ifndef Q_OS_WIN
    // A link out of the folder is neither changed nor followed.
    ASSERT_TRUE(touch(dir.filePath("elsewhere/secret.txt")));
    // Neither link is in the expected map, so a plan that names "out", "out.txt" or
    // "out/secret.txt" fails the comparison.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), QDir(root).filePath("out")));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere/secret.txt"), QDir(root).filePath("out.txt")));
#endif

    // Keys are relative to the root, and the empty key is the root itself. The near misses matter
    // here: a longer name (Mysetting.ini.template) and the right name in a subfolder
    // (platforms/Mysetting.ini) both stay read-only for users.
    const std::map<std::string, QString> expected = {
        {"", access::programFolder},
        {"pexa.exe", access::programFile},
        {"Qt6Core.dll", access::programFile},
        {"pexa-site.ini", access::programFile},
        {"Mysetting.ini", access::userWritableFile},
        {"WUPDATE.LOG", access::userWritableFile},
        {"Mysetting.ini.template", access::programFile},
        {"platforms", access::programFolder},
        {"platforms/qwindows.dll", access::programFile},
        {"platforms/Mysetting.ini", access::programFile},
        {"fonts", access::programFolder},
        {"fonts/deep", access::programFolder},
        {"fonts/deep/Norasi.ttf", access::programFile},
        {"empty", access::programFolder},
    };
    // The trailing slash must make no difference to the entries.
    const QList<access::Entry> plan = access::installPermissions(root + "/");
    std::map<std::string, QString> got;
    QStringList order;
    for (const access::Entry& e : plan) {
        // relativeFilePath() gives "." for the root, which is turned into the empty key used in
        // the expected map.
        const QString relative = QDir(root).relativeFilePath(e.path);
        const QString key = relative == "." ? QString() : relative;
        // Checked before the assignment, since the map would keep just the last descriptor of a
        // path listed twice and hide the repeat.
        EXPECT_FALSE(got.count(key.toStdString())) << "set twice: " << key.toStdString();
        got[key.toStdString()] = e.descriptor;
        order << key;
    }
    // GoogleTest prints std::string as text, so a failed comparison shows paths and descriptors
    // that can be read.
    const auto readable = [](const std::map<std::string, QString>& m) {
        std::map<std::string, std::string> r;
        for (const auto& [k, v] : m)
            r[k] = v.toStdString();
        return r;
    };
    EXPECT_EQ(readable(got), readable(expected));
    // The folder first, and each folder before what it holds: what inherits from it is set after it.
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.front(), QString());
    for (qsizetype i = 1; i < order.size(); ++i) {
        // The parent of "fonts/deep" is "fonts", and that of "fonts" is ".", the root's empty key.
        // A parent absent from the plan gives index -1 and passes here; the map comparison above
        // is what catches it.
        const QString parent = QFileInfo(order[i]).path();
        EXPECT_LT(order.indexOf(parent == "." ? QString() : parent), i) << order[i].toStdString();
    }
}

// Checks the descriptors as text, so it runs on platforms that have no Windows API as well.
TEST(FileAccess, NoDescriptorLetsUsersWriteButTheirTwoFilesNorChangeWhoMayUseThem) {
    struct Case {
        const char* name;
        QString sddl;
        // Must be listed in sorted order, because the rights found are sorted before the
        // comparison.
        QStringList usersMay;
    };
    const Case cases[] = {
        {"program folder", access::programFolder, {"FR", "FX"}},
        {"program file", access::programFile, {"FR", "FX"}},
        {"user-writable file", access::userWritableFile, {"FR", "FW", "FX"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // "O:BA" names the owner and "D:P" opens a protected DACL. The parenthesis right after it
        // rules out further DACL flags.
        EXPECT_TRUE(c.sddl.startsWith("O:BAD:P(")) << "owned by administrators, nothing inherited";
        QStringList users = rightsOf(c.sddl, "BU");
        users.sort();
        EXPECT_EQ(users, c.usersMay);
        // The whole list is compared, so a second ACE for the same trustee would fail too, as
        // {"FA", "FA"}.
        EXPECT_EQ(rightsOf(c.sddl, "BA"), QStringList{"FA"});
        EXPECT_EQ(rightsOf(c.sddl, "SY"), QStringList{"FA"});
        // Everyone, authenticated users, interactive users, creator owner and owner rights: an ACE
        // for one of these could give a user rights that the check of "BU" does not see.
        for (const char* anyone : {"WD", "AU", "IU", "CO", "OW"})
            EXPECT_TRUE(rightsOf(c.sddl, anyone).isEmpty()) << anyone;
    }
    // The same SID is owner and sole trustee, and OICI hands the ACE down to files and subfolders
    // made inside.
    EXPECT_EQ(access::ownerOnlyFolder("S-1-5-21-1-2-3-1001"),
              "O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;S-1-5-21-1-2-3-1001)");
}

#ifdef Q_OS_WIN
namespace {
// Owns the block that the SDDL conversion allocates, so an ASSERT that leaves the test early still
// frees it. LocalFree accepts null. Don't copy it: both copies would free the same block.
struct Descriptor {
    PSECURITY_DESCRIPTOR sd = nullptr;
    ~Descriptor() { ::LocalFree(sd); }
};

// The returned SID points into the buffer, which must outlive it and not be resized. Returns null
// when Windows cannot make the SID.
PSID wellKnown(WELL_KNOWN_SID_TYPE type, QByteArray* buffer) {
    DWORD size = SECURITY_MAX_SID_SIZE;
    buffer->resize(int(size));
    return ::CreateWellKnownSid(type, nullptr, buffer->data(), &size) ? PSID(buffer->data()) : nullptr;
}

// Writing, deleting, and changing the DACL or the owner, however they are spelled in a mask.
constexpr DWORD anyWrite = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                           FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
} // namespace

// The descriptors as Windows reads them: protected, owned by administrators, and the users' ACE
// with the rights it should have.
TEST(FileAccess, WindowsReadsTheDescriptorsAsMeant) {
    QByteArray users, admins, system, everyone, authenticated, interactive;
    const PSID bu = wellKnown(WinBuiltinUsersSid, &users);
    const PSID ba = wellKnown(WinBuiltinAdministratorsSid, &admins);
    const PSID sy = wellKnown(WinLocalSystemSid, &system);
    const PSID wd = wellKnown(WinWorldSid, &everyone);
    const PSID au = wellKnown(WinAuthenticatedUserSid, &authenticated);
    const PSID iu = wellKnown(WinInteractiveSid, &interactive);
    ASSERT_TRUE(bu && ba && sy && wd && au && iu);
    const QString me = access::currentUserSid();
    ASSERT_TRUE(me.startsWith("S-1-")) << me.toStdString();

    struct Case {
        const char* name;
        QString sddl;
        // Decides whether the ACEs must carry the inheritance flags.
        bool folder;
        DWORD usersMay; // 0: the users have no ACE
        bool ownedByAdministrators;
    };
    // These are the masks that "FR" and "FX" stand for: 0x120089 | 0x1200A0 = 0x1200A9.
    const DWORD readRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
    const Case cases[] = {
        {"program folder", access::programFolder, true, readRun, true},
        {"program file", access::programFile, false, readRun, true},
        {"user-writable file", access::userWritableFile, false, readRun | FILE_GENERIC_WRITE, true},
        {"owner-only folder", access::ownerOnlyFolder(me), true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Descriptor d;
        ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            reinterpret_cast<const wchar_t*>(c.sddl.utf16()), SDDL_REVISION_1, &d.sd, nullptr));
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ASSERT_TRUE(::GetSecurityDescriptorControl(d.sd, &control, &revision));
        EXPECT_TRUE(control & SE_DACL_PROTECTED);
        PSID owner = nullptr;
        BOOL defaulted = FALSE, present = FALSE;
        ASSERT_TRUE(::GetSecurityDescriptorOwner(d.sd, &owner, &defaulted) && owner);
        EXPECT_EQ(bool(::EqualSid(owner, ba)), c.ownedByAdministrators);
        PACL dacl = nullptr;
        // A missing DACL and a null one both grant full access to everyone, so neither may pass
        // for an empty list.
        ASSERT_TRUE(::GetSecurityDescriptorDacl(d.sd, &present, &dacl, &defaulted) && present && dacl);
        bool usersSeen = false;
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            void* raw = nullptr;
            ASSERT_TRUE(::GetAce(dacl, i, &raw));
            // The header is laid out alike in all ACE types, so the type can be read through this
            // cast. Mask and SidStart are used after the type is confirmed.
            const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(raw);
            ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
            // SidStart is the first word of the SID, which runs on past the end of the struct.
            const PSID sid = PSID(&ace->SidStart);
            EXPECT_FALSE(::EqualSid(sid, wd) || ::EqualSid(sid, au) || ::EqualSid(sid, iu))
                << "no ACE for everyone, authenticated or interactive users";
            const BYTE inherit = c.folder ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
            EXPECT_EQ(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), inherit)
                << "what is added to a folder gets the same";
            if (::EqualSid(sid, bu)) {
                usersSeen = true;
                EXPECT_EQ(ace->Mask, c.usersMay);
                // Takes out the write bits the case allows. For read and run, 0x120116 & 0x1200A9
                // leaves 0x120000, none of which is in anyWrite, so every write bit stays
                // forbidden; for the user-writable file the plain write bits are let through.
                EXPECT_EQ(ace->Mask & anyWrite & ~DWORD(FILE_GENERIC_WRITE & c.usersMay), 0u);
                // Holds for the writable files too: users may change what is in them but not
                // delete them or change their access.
                EXPECT_EQ(ace->Mask & (WRITE_DAC | WRITE_OWNER | DELETE | FILE_DELETE_CHILD), 0u);
            } else if (c.ownedByAdministrators) {
                EXPECT_TRUE(::EqualSid(sid, ba) || ::EqualSid(sid, sy));
                EXPECT_EQ(ace->Mask, DWORD(FILE_ALL_ACCESS));
            } else {
                EXPECT_TRUE(::EqualSid(sid, owner)) << "only the owner";
                EXPECT_EQ(ace->Mask, DWORD(FILE_ALL_ACCESS));
            }
        }
        // The users' checks above run just when such an ACE turns up, so this catches one that is
        // missing, or present where there should be none.
        EXPECT_EQ(usersSeen, c.usersMay != 0);
    }
}

// The calls are accepted for a folder, its files and a folder made for its owner. (Wine keeps no
// ACLs, so most of what Windows would store cannot be read back there.)
TEST(FileAccess, TheDescriptorsAreSetOnFilesAndFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("Pexa");
    for (const char* name : {"pexa.exe", "Mysetting.ini", "pexa-site.ini", "platforms/qwindows.dll"})
        ASSERT_TRUE(touch(QDir(root).filePath(name)));
    EXPECT_EQ(access::secureInstall(root), QStringList());
    QString error;
    // A path that does not exist must be reported through both the result and the error text.
    EXPECT_FALSE(access::setAccess(dir.filePath("missing"), access::programFile, &error));
    EXPECT_FALSE(error.isEmpty());

    // Neither "a" nor "a/b" exists yet, so makeFolder has to make the parents as well.
    const QString own = dir.filePath("a/b/own");
    EXPECT_TRUE(access::makeFolder(own, access::ownerOnlyFolder(access::currentUserSid()), &error))
        << error.toStdString();
    EXPECT_TRUE(QFileInfo(own).isDir());
    // Wine keeps the folder's Unix mode from a descriptor given when it is made: there at least that
    // much is read back.
    const QString made = access::accessOf(own);
    EXPECT_TRUE(made.contains(access::currentUserSid())) << made.toStdString();
    // The semicolon and parenthesis tie the match to the trustee field; "WD" alone is also the
    // SDDL spelling of a right.
    for (const char* other : {";WD)", ";AU)", ";BU)", ";IU)"})
        EXPECT_FALSE(made.contains(other)) << made.toStdString();
    // False with an empty error means the folder was already there, so callers must look at both.
    // The text left by the failed setAccess above has to be cleared by now.
    EXPECT_FALSE(access::makeFolder(own, access::ownerOnlyFolder(access::currentUserSid()), &error));
    EXPECT_TRUE(error.isEmpty()) << "an existing folder is no error";
    EXPECT_TRUE(access::setAccess(own, access::ownerOnlyFolder(access::currentUserSid()), &error))
        << error.toStdString();
}
#endif
