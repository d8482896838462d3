#include "kit/program_dir.h"

#include "pexa_version.h"

#include <QCoreApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#include <cstdlib>
#include <string>
#endif

namespace pexa {

namespace {
QString& programDirOverride() {
    static QString dir;
    return dir;
}

#ifdef Q_OS_WIN
// The running executable's full path; empty when Windows cannot say.
std::wstring executableFile() {
    std::wstring exe(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, exe.data(), DWORD(exe.size()));
    exe.resize(length < exe.size() ? length : 0);
    return exe;
}
#endif
} // namespace

QString programDir() {
    if (!programDirOverride().isEmpty()) return programDirOverride();
    return QCoreApplication::applicationDirPath();
}

void setProgramDir(const QString& dir) {
    programDirOverride() = dir;
}

QString programVersion() {
#ifdef Q_OS_WIN
    const std::wstring exe = executableFile();
    if (!exe.empty()) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
        std::string block(size, '\0');
        VS_FIXEDFILEINFO* info = nullptr;
        UINT infoSize = 0;
        if (size > 0 && GetFileVersionInfoW(exe.c_str(), 0, size, block.data()) &&
            VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) && info &&
            infoSize >= sizeof(VS_FIXEDFILEINFO) && info->dwSignature == 0xFEEF04BD)
            return QStringLiteral("%1.%2.%3.%4")
                .arg(HIWORD(info->dwFileVersionMS))
                .arg(LOWORD(info->dwFileVersionMS))
                .arg(HIWORD(info->dwFileVersionLS))
                .arg(LOWORD(info->dwFileVersionLS));
    }
#endif
    return QStringLiteral(PEXA_VERSION_TEXT);
}

void limitLibrarySearch() {
#ifdef Q_OS_WIN
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The current folder also goes out of the search of the calls that ask for the old order.
    SetDllDirectoryW(L"");
#endif
}

void pointLibrariesAtProgramFolder() {
#ifdef Q_OS_WIN
    const std::wstring exe = executableFile();
    const auto slash = exe.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return;
    const std::wstring folder = exe.substr(0, slash);
    // The libraries read them with getenv, from the C runtime's copy of the environment.
    _wputenv_s(L"MARIADB_PLUGIN_DIR", folder.c_str());
    _wputenv_s(L"LIBTHAI_DICTDIR", (folder + L"\\libthai").c_str());
#endif
}

} // namespace pexa
