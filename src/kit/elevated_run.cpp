/*
 * Hashes a file through a handle it keeps open, and separately starts a program as an
 * administrator and waits for its exit code. The two share no state, so a caller that checks a
 * program before running it must keep the HeldFile alive across the runElevated call; closed
 * earlier, the file could change after its hash was taken. Outside Windows a plain descriptor is
 * hashed, and runElevated returns the Failed default with a reason.
 */
#include "kit/elevated_run.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QEventLoop>
#include <QWinEventNotifier>
#include <windows.h>
#include <shellapi.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pexa {

#ifdef Q_OS_WIN
HeldFile::HeldFile(const QString& path) : path_(path) {
    // Shared for reading only: writing, renaming and deleting are refused to everyone until it is closed.
    HANDLE h = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, which is not null. It is never
    // stored, so a null test is enough in the other methods.
    if (h == INVALID_HANDLE_VALUE)
        error_ = qt_error_string(int(GetLastError()));
    else
        handle_ = h;
}

HeldFile::~HeldFile() {
    if (handle_) CloseHandle(handle_);
}

bool HeldFile::isOpen() const {
    return handle_ != nullptr;
}

QByteArray HeldFile::sha256Hex() {
    if (!handle_) return {};
    // Rewound each time, because the handle keeps its position: a second call would otherwise
    // start at the end and hash nothing.
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_, start, nullptr, FILE_BEGIN)) {
        error_ = qt_error_string(int(GetLastError()));
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(handle_, buffer.data(), DWORD(buffer.size()), &got, nullptr)) {
            error_ = qt_error_string(int(GetLastError()));
            return {};
        }
        // A successful read of no bytes is the end of the file. With the 65536-byte buffer, a file
        // of 150000 bytes comes as 65536, 65536 and 18928, then 0.
        if (got == 0) break;
        hash.addData(QByteArrayView(buffer.constData(), got));
    }
    return hash.result().toHex();
}

ElevatedRun runElevated(const QString& program, const QString& parameters) {
    ElevatedRun run;
    // Named variables, because info keeps bare pointers into them that must last through
    // ShellExecuteExW.
    const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
    const std::wstring args = parameters.toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(QFileInfo(program).absolutePath()).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // Errors come back to us rather than as the shell's own message boxes; the process handle is kept
    // to wait for it.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = args.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        const DWORD code = GetLastError();
        // The consent or credentials prompt was answered No, or nobody could give an administrator's.
        run.outcome = code == ERROR_CANCELLED ? ElevatedRun::Outcome::Declined : ElevatedRun::Outcome::Failed;
        run.error = qt_error_string(int(code));
        return run;
    }
    if (!info.hProcess) {
        run.error = QStringLiteral("the installer was started but cannot be waited for");
        return run;
    }
    // A program that has already ended skips the loop. Otherwise a nested loop runs until the
    // process handle is signalled, so this thread's other events are handled meanwhile and may
    // call back into the caller's code.
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) {
        QEventLoop loop;
        QWinEventNotifier ended(info.hProcess);
        QObject::connect(&ended, &QWinEventNotifier::activated, &loop, &QEventLoop::quit);
        loop.exec();
    }
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    run.outcome = ElevatedRun::Outcome::Ended;
    run.exitCode = int(code);
    return run;
}
#else
HeldFile::HeldFile(const QString& path) : path_(path) {
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) error_ = QString::fromLocal8Bit(std::strerror(errno));
}

HeldFile::~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool HeldFile::isOpen() const {
    return fd_ >= 0;
}

QByteArray HeldFile::sha256Hex() {
    if (fd_ < 0) return {};
    // f only borrows the descriptor: DontCloseHandle leaves it open for later calls and for the
    // destructor, which closes it.
    QFile f;
    // Read through the descriptor held since the start, whatever the name now leads to.
    if (::lseek(fd_, 0, SEEK_SET) < 0 || !f.open(fd_, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) {
        error_ = f.errorString();
        return {};
    }
    return hash.result().toHex();
}

ElevatedRun runElevated(const QString& program, const QString& parameters) {
    (void)program, (void)parameters;
    ElevatedRun run;
    run.error = QStringLiteral("starting a program as an administrator is done on Windows only");
    return run;
}
#endif

} // namespace pexa
