#include "data/staging.h"

#include "data/settings.h"
#include "kit/file_access.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pexa::staging {

namespace {
const QString cannotMake = QStringLiteral("ไม่สามารถสร้างโฟลเดอร์พักไฟล์ %1 ได้");
#ifdef Q_OS_WIN
const QString cannotProtectFolder =
    QStringLiteral("ไม่สามารถกำหนดให้โฟลเดอร์พักไฟล์ %1 ใช้ได้เฉพาะผู้ใช้นี้ได้ จึงไม่ได้สร้างโฟลเดอร์นี้ กรุณาแจ้งผู้ดูแลระบบ");
#else
const QString keepsOthersOut = QStringLiteral(" จึงไม่ได้ใช้โฟลเดอร์นี้ เพื่อไม่ให้ผู้อื่นอ่านหรือเปลี่ยนข้อมูลผู้ป่วยได้ กรุณาแจ้งผู้ดูแลระบบ");
const QString ownedByOther = QStringLiteral("โฟลเดอร์พักไฟล์ %1 เป็นของผู้ใช้อื่นของเครื่องนี้") + keepsOthersOut;
const QString writableByOthers = QStringLiteral("ผู้ใช้อื่นของเครื่องนี้เขียนไฟล์ลงในโฟลเดอร์พักไฟล์ %1 ได้") + keepsOthersOut;
const QString symbolicLink = QStringLiteral("โฟลเดอร์พักไฟล์ %1 เป็นลิงก์ไปยังที่อื่น") + keepsOthersOut;
const QString cannotProtect = QStringLiteral("ไม่สามารถกำหนดให้ไฟล์พักข้อมูล %1 อ่านได้เฉพาะผู้ใช้นี้ได้");

// What failed and the system's reason (errno taken right after the failing call).
QString withReason(const QString& what, int err) {
    return what + u'\n' + QString::fromLocal8Bit(std::strerror(err));
}
#endif
const QString busy = QStringLiteral("ไฟล์พักข้อมูล %1 กำลังถูกใช้โดยโปรแกรม Pexa อีกหน้าต่างหนึ่งในเครื่องนี้ "
                                    "กรุณารอสักครู่แล้วลองใหม่อีกครั้ง");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}
} // namespace

QString folder() {
    const QString configured = site::value(QStringLiteral("staging"), QStringLiteral("folder")).trimmed();
    if (!configured.isEmpty()) return QDir::cleanPath(configured);
#ifdef Q_OS_WIN
    // The user's own: a folder such as C:\Temp lets every user of the machine read and swap the files.
    return access::userLocalFolder(QStringLiteral("staging"));
#else
    // The session's own folder is the user's alone, and no other user can take its name first.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("pexa-staging"));
    return QDir(QDir::tempPath()).filePath(QStringLiteral("pexa-staging-%1").arg(::geteuid()));
#endif
}

QString path(const QString& fileName) {
    return QDir(folder()).filePath(fileName);
}

QString prepareFolder(const QString& folder) {
#ifdef Q_OS_WIN
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    // A folder made here is the user's alone, files made in it included, from the moment it exists.
    // One that is there already is used as it is: the default is inside the user's own profile, and a
    // folder named in the site settings is the administrator's choice.
    if (QFileInfo(absolute).isDir()) return {};
    const QString user = access::currentUserSid();
    if (user.isEmpty()) return cannotProtectFolder.arg(native(absolute)) + u'\n' + qt_error_string();
    QString error;
    if (access::makeFolder(absolute, access::ownerOnlyFolder(user), &error) || QFileInfo(absolute).isDir()) return {};
    return cannotMake.arg(native(absolute)) + (error.isEmpty() ? QString() : u'\n' + error);
#else
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    const QByteArray name = QFile::encodeName(absolute);
    // The folders above it are made as any other; the staging folder itself private from the start.
    QDir().mkpath(QFileInfo(absolute).absolutePath());
    const bool made = ::mkdir(name.constData(), S_IRWXU) == 0;
    const int mkdirError = errno;
    if (!made && mkdirError != EEXIST) return withReason(cannotMake.arg(native(absolute)), mkdirError);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        const int err = errno;
        return withReason(cannotMake.arg(native(absolute)), err);
    }
    // Checked on the folder itself, not where a link leads: a link can be pointed elsewhere later.
    if (S_ISLNK(st.st_mode)) return symbolicLink.arg(native(absolute));
    if (!S_ISDIR(st.st_mode)) return cannotMake.arg(native(absolute));
    if (st.st_uid != ::geteuid()) return ownedByOther.arg(native(absolute));
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return writableByOthers.arg(native(absolute));
    // A folder made now gets exactly 0700, whatever the user's umask.
    if (made && ::chmod(name.constData(), S_IRWXU) != 0) {
        const int err = errno;
        return withReason(cannotMake.arg(native(absolute)), err);
    }
    return {};
#endif
}

bool writeFile(const QString& path, const delimited::Layout& layout, const QList<QVariantList>& rows, QString* error) {
    return writeChecked(path, layout, rows, error).has_value();
}

std::unique_ptr<QLockFile> lock(const QString& path, QString* problem, int waitMs) {
    const QString folderProblem = prepareFolder(QFileInfo(path).absolutePath());
    if (!folderProblem.isEmpty()) {
        if (problem) *problem = folderProblem;
        return nullptr;
    }
    auto held = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
    if (!held->tryLock(waitMs)) {
        if (problem) *problem = busy.arg(native(path));
        return nullptr;
    }
    return held;
}

namespace {
const QString cannotRead = QStringLiteral("อ่านไฟล์พักข้อมูล %1 ไม่ได้");
const QString changed = QStringLiteral("ไฟล์พักข้อมูล %1 ไม่ใช่ไฟล์ที่เพิ่งบันทึกไว้ (ถูกเปลี่ยนหรือแทนที่ไปแล้ว)");
const QString otherRows = QStringLiteral("ไฟล์พักข้อมูล %1 มีข้อมูล %2 แถว ไม่ตรงกับที่บันทึกไว้ %3 แถว");

QByteArray checksumOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}
} // namespace

std::optional<Written> writeChecked(const QString& path, const delimited::Layout& layout,
                                    const QList<QVariantList>& rows, QString* error) {
    const QString problem = prepareFolder(QFileInfo(path).absolutePath());
    if (!problem.isEmpty()) {
        // Nothing is touched in a folder that is refused.
        if (error) *error = problem;
        return std::nullopt;
    }
#ifndef Q_OS_WIN
    // The file is written aside and put in place with the permissions of the one it replaces, so it
    // is 0600 before any row is in it.
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    const bool isPrivate = fd >= 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const int err = errno;
    const QString why = isPrivate ? QString() : withReason(cannotProtect.arg(native(path)), err);
    if (fd >= 0) ::close(fd);
    if (!isPrivate) {
        QFile::remove(path);
        if (error) *error = why;
        return std::nullopt;
    }
#endif
    // The checksum is of the bytes made here, not of the file read again: the file may be another
    // by then.
    QByteArray bytes;
    if (!delimited::fileBytes(layout, rows, &bytes, error)) {
        QFile::remove(path);
        return std::nullopt;
    }
    if (!delimited::writeFile(path, bytes, error)) return std::nullopt;
    return Written{checksumOf(bytes), int(rows.size())};
}

std::optional<QByteArray> readBack(const QString& path, const Written& written, const delimited::Layout& layout,
                                   QString* problem) {
    const auto refuse = [&](const QString& why) {
        if (problem) *problem = why;
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return refuse(cannotRead.arg(native(path)) + u'\n' + file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return refuse(cannotRead.arg(native(path)) + u'\n' + file.errorString());
    file.close();
    if (checksumOf(bytes) != written.checksum) return refuse(changed.arg(native(path)));
    // Counted as the load will read them: a line it cannot read counts, as it stops the load there.
    delimited::Reader reader(layout);
    if (!reader.open(bytes, path)) return refuse(cannotRead.arg(native(path)) + u'\n' + reader.error());
    int rows = 0;
    QVariantList values;
    while (reader.next(&values) != delimited::Reader::Status::End)
        ++rows;
    if (rows != written.rows) return refuse(otherRows.arg(native(path)).arg(rows).arg(written.rows));
    return bytes;
}

} // namespace pexa::staging
