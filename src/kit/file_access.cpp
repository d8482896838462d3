/*
 * Gives the program's folder and its contents their owner and access list, and makes folders with
 * a chosen access list. secureInstall walks the plan that installPermissions builds and hands its
 * entries to setAccess, which turns the SDDL text into a descriptor and applies it. makeFolder
 * takes the same kind of text, which ownerOnlyFolder can build from the SID that currentUserSid
 * reads, but sets it while creating the folder. Outside Windows the plan can still be built, but
 * nothing is applied.
 */
#include "kit/file_access.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <windows.h>

#include <aclapi.h>
#include <memory>
#include <sddl.h>
#endif

namespace pexa::access {

namespace {
bool isLink(const QFileInfo& info) {
    return info.isSymLink() || info.isJunction();
}

// Appends what the folder holds, depth first. programsOwn is true just for the top call, so in
// subfolders the names in userWritableFiles get programFile like other files.
void addContents(const QString& folder, bool programsOwn, QList<Entry>* plan) {
    const QDir dir(folder);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : entries) {
        // Skipped before the isDir test, which looks at a link's target: a link to a folder would
        // otherwise be walked as if its contents lay in here.
        if (isLink(info)) continue;
        const QString path = info.filePath();
        if (info.isDir()) {
            plan->append({path, programFolder});
            addContents(path, false, plan);
        } else {
            // Only the files beside the program: a Mysetting.ini in a subfolder is no settings file of ours.
            const bool userWritable = programsOwn && userWritableFiles().contains(info.fileName(), Qt::CaseInsensitive);
            plan->append({path, userWritable ? userWritableFile : programFile});
        }
    }
}

#ifdef Q_OS_WIN
// Windows allocates the descriptors and SID texts used here, and they are released with LocalFree,
// not delete.
struct LocalFreer {
    void operator()(void* p) const { ::LocalFree(p); }
};

// Borrows the buffer of s, so the result lasts no longer than s. A temporary passed in lives until
// the end of the full expression; a pointer kept beyond that would dangle.
const wchar_t* wide(const QString& s) {
    return reinterpret_cast<const wchar_t*>(s.utf16());
}

bool fail(QString* error, const QString& what, DWORD code) {
    if (error) *error = what + QStringLiteral(": ") + qt_error_string(int(code));
    return false;
}
#endif
} // namespace

QStringList userWritableFiles() {
    return {QStringLiteral("Mysetting.ini"), QStringLiteral("WUPDATE.LOG")};
}

// Both %1 take the SID: S-1-5-21-7 gives O:S-1-5-21-7D:P(A;OICI;FA;;;S-1-5-21-7). The user owns
// the folder and has the one entry in its protected list.
QString ownerOnlyFolder(const QString& userSid) {
    return QStringLiteral("O:%1D:P(A;OICI;FA;;;%1)").arg(userSid);
}

QList<Entry> installPermissions(const QString& folder) {
    QList<Entry> plan{{QDir::cleanPath(folder), programFolder}};
    addContents(plan.front().path, true, &plan);
    return plan;
}

#ifdef Q_OS_WIN
QString userLocalFolder(const QString& name) {
    // The known folder, else its variable.
    QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (local.isEmpty()) local = QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA"));
    if (local.isEmpty()) local = QDir::home().filePath(QStringLiteral("AppData/Local"));
    return QDir(local).filePath(QStringLiteral("Pexa/") + name);
}

bool setAccess(const QString& path, const QString& sddl, QString* error) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl), SDDL_REVISION_1, &raw, nullptr))
        return fail(error, QStringLiteral("invalid descriptor %1").arg(sddl), ::GetLastError());
    // dacl and owner below point into this block, so it must live until SetSecurityInfo has
    // returned.
    const std::unique_ptr<void, LocalFreer> descriptor(raw);
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::GetSecurityDescriptorDacl(raw, &present, &dacl, &defaulted) || !present ||
        !::GetSecurityDescriptorOwner(raw, &owner, &defaulted) ||
        !::GetSecurityDescriptorControl(raw, &control, &revision))
        return fail(error, QStringLiteral("invalid descriptor %1").arg(sddl), ERROR_INVALID_SECURITY_DESCR);
    // SetSecurityInfo receives the DACL but not the descriptor's control word, so whether the list
    // is protected has to be passed on as a flag of its own.
    SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION;
    what |= (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION;
    // Changing the owner needs a further right. It is asked for only when the text names an owner,
    // so a text with a DACL alone demands less of the caller.
    DWORD rights = WRITE_DAC | READ_CONTROL;
    if (owner) {
        what |= OWNER_SECURITY_INFORMATION;
        rights |= WRITE_OWNER;
    }
    // Opened as the entry itself: a link or junction put in its place is changed, not followed.
    const HANDLE handle = ::CreateFileW(wide(QDir::toNativeSeparators(path)), rights,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return fail(error, QDir::toNativeSeparators(path), ::GetLastError());
    // The error comes back as the result here, not through GetLastError.
    const DWORD result = ::SetSecurityInfo(handle, SE_FILE_OBJECT, what, owner, nullptr, dacl, nullptr);
    ::CloseHandle(handle);
    if (result != ERROR_SUCCESS) return fail(error, QDir::toNativeSeparators(path), result);
    return true;
}

QString accessOf(const QString& path) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (::GetNamedSecurityInfoW(wide(QDir::toNativeSeparators(path)), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                                nullptr, &raw) != ERROR_SUCCESS)
        return {};
    const std::unique_ptr<void, LocalFreer> descriptor(raw);
    LPWSTR text = nullptr;
    if (!::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            raw, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr))
        return {};
    const std::unique_ptr<void, LocalFreer> held(text);
    return QString::fromWCharArray(text);
}

QString currentUserSid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // The first call, with no buffer, is expected to fail and just gives the size needed; the
    // second fills the buffer. The SID converted below lies in that buffer.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    QByteArray buffer(int(size), Qt::Uninitialized);
    const bool read = size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    if (!read) return {};
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    const std::unique_ptr<void, LocalFreer> held(text);
    return QString::fromWCharArray(text);
}

bool makeFolder(const QString& folder, const QString& sddl, QString* error) {
    // Cleared first, because false with an empty text is how the caller learns that the name was
    // already taken.
    if (error) error->clear();
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl), SDDL_REVISION_1, &raw, nullptr))
        return fail(error, QStringLiteral("invalid descriptor %1").arg(sddl), ::GetLastError());
    const std::unique_ptr<void, LocalFreer> descriptor(raw);
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    // The result is not checked: if the parents are still missing, CreateDirectoryW fails and its
    // reason is reported.
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    // The folder has its DACL from the moment it exists: no other user can open it in between.
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), raw, FALSE};
    if (::CreateDirectoryW(wide(QDir::toNativeSeparators(absolute)), &attributes)) return true;
    const DWORD code = ::GetLastError();
    if (code != ERROR_ALREADY_EXISTS && error) *error = qt_error_string(int(code));
    return false;
}
#endif

QStringList secureInstall(const QString& folder) {
    QStringList failed;
#ifdef Q_OS_WIN
    // A failure does not stop the walk; the remaining entries are still tried.
    for (const Entry& entry : installPermissions(folder)) {
        QString error;
        if (!setAccess(entry.path, entry.descriptor, &error)) failed << error;
    }
#else
    Q_UNUSED(folder);
#endif
    return failed;
}

} // namespace pexa::access
