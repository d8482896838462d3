/*
 * Turns a password into marked Base64 text for a settings file and back, with DPAPI on Windows and
 * a libsodium secretbox under a key file elsewhere. Off Windows, saving goes through
 * loadOrCreateKey(), which may write a key, while reading uses loadKey() alone, which never does.
 * The key path override is shared by the whole process and also moves the per-user password store,
 * which lies in the key file's folder. That store knows nothing of protection: it loads its INI
 * file on each call and finds entries by a digest of the settings file's path.
 */
#include "kit/secret_store.h"
#include "kit/ini_file.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <windows.h>
#include <dpapi.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pexa::secret {

namespace {
// An empty path means no override. Nothing guards the string against threads, so it has to be set
// before other threads ask for the path.
QString& keyPathOverride() {
    static QString path;
    return path;
}

#ifndef Q_OS_WIN
// A key file left damaged must never be replaced by a new key: every password protected with the old
// one would become unreadable without a word. The user is told instead.
std::runtime_error damagedKeyFile(const QString& path) {
    return std::runtime_error(QStringLiteral("ไฟล์กุญแจสำหรับเก็บรหัสผ่าน %1 เสียหาย จึงอ่านและบันทึกรหัสผ่านที่เก็บไว้ไม่ได้ "
                                             "กรุณาแจ้งผู้ดูแลระบบ (เมื่อลบไฟล์นี้แล้ว ต้องกรอกรหัสผ่านที่บันทึกไว้ใหม่ทั้งหมด)")
                                  .arg(path)
                                  .toStdString());
}

// The key of an existing key file; nothing when there is none. A key file that others may read, or
// of the wrong size, is refused.
std::optional<QByteArray> loadKey() {
    // sodium_init() may be called again and again; it gives 1 when already done, so only a
    // negative value is a failure. loadOrCreateKey() relies on this call before it draws random
    // bytes.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    const QString path = keyFilePath();
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0) return std::nullopt;
    // Any permission bit for group or others is enough: 0600 and 0400 pass, 0640 does not.
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw std::runtime_error("The secret key file can be read by other users and is refused: " + path.toStdString());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("Cannot read the secret key file " + path.toStdString());
    QByteArray key = f.readAll();
    // An empty file ends here too. protect() lets this exception out to its caller; tryUnprotect()
    // turns it into "cannot be read".
    if (key.size() != crypto_secretbox_KEYBYTES) throw damagedKeyFile(path);
    return key;
}

// write() may take fewer bytes than asked, so each turn goes on from `done`. A signal only repeats
// the turn; a result of 0 counts as failure, or the loop might never end.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

QByteArray loadOrCreateKey() {
    if (auto existing = loadKey()) return *existing;
    const QString path = keyFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    randombytes_buf(key.data(), size_t(key.size()));
    // Written whole beside it first (0600 from the start, on disk before it gets its name) and then put
    // in place: a write that fails half way leaves no short key file behind to lock the user out.
    const QByteArray native = QFile::encodeName(path);
    // mkstemp() writes the name it chose over the X's, so `aside` is the real file name from then
    // on. It lies in the key's own folder because link() and rename() cannot cross file systems.
    QByteArray aside = native + ".XXXXXX";
    const int fd = ::mkstemp(aside.data());
    if (fd < 0) throw std::runtime_error("Cannot create the secret key file " + path.toStdString());
    // The chain stops at the first failure, and the mode is set before any key byte is written.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, key) && ::fsync(fd) == 0;
    // Closed in any case so the descriptor does not leak, and checked because some file systems
    // report a failed write only here.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(aside.constData());
        throw std::runtime_error("Cannot write the secret key file " + path.toStdString());
    }
    // A link never replaces a key file another process put there meanwhile; that key is used instead.
    const bool linked = ::link(aside.constData(), native.constData()) == 0;
    // Kept at once, since the calls that follow may overwrite errno.
    const int linkError = errno;
    bool placed = linked;
    if (!linked && linkError != EEXIST && !QFileInfo::exists(path))
        placed = ::rename(aside.constData(), native.constData()) == 0; // a file system without links
    ::unlink(aside.constData());
    // The temporary name is gone by now: after a link the key lives on under its final name, and
    // after a rename there was nothing left to unlink.
    if (!placed) {
        // The key on disk has to win. A value protected with the key made here, which was never
        // put in place, could not be read again.
        if (auto other = loadKey()) return *other;
        throw std::runtime_error("Cannot create the secret key file " + path.toStdString());
    }
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir); // the new name survives a power cut as well
        ::close(dir);
    }
    return key;
}
#endif
} // namespace

// On Windows no key file is made, but own::storePath() still takes its folder from this path.
QString keyFilePath() {
    if (!keyPathOverride().isEmpty()) return keyPathOverride();
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/pexa/secret.key");
}

void setKeyFilePath(const QString& path) { keyPathOverride() = path; }

bool isProtected(const QString& value) { return value.startsWith(QLatin1String(marker)); }

// The input is not checked for the marker: a value protected twice is wrapped twice and needs two
// calls of tryUnprotect() to come back.
QString protect(const QString& clear, Scope scope) {
    const QByteArray plain = clear.toUtf8();
#ifdef Q_OS_WIN
    DATA_BLOB in{DWORD(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.constData()))};
    DATA_BLOB out{};
    // With the UI forbidden, DPAPI fails where it would otherwise open a prompt.
    const DWORD flags = CRYPTPROTECT_UI_FORBIDDEN | (scope == Scope::Machine ? CRYPTPROTECT_LOCAL_MACHINE : 0);
    if (!CryptProtectData(&in, L"Pexa", nullptr, nullptr, nullptr, flags, &out))
        throw std::runtime_error("The password could not be protected");
    // The output buffer was allocated by DPAPI and must be released with LocalFree(), so its bytes
    // are copied first.
    QByteArray blob(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    LocalFree(out.pbData);
    return QLatin1String(marker) + QString::fromLatin1(blob.toBase64());
#else
    Q_UNUSED(scope);
    const QByteArray key = loadOrCreateKey();
    // The layout is nonce (24 bytes), MAC (16), then the encrypted text: an 8-byte password gives
    // 48 bytes, or 64 Base64 characters. tryUnprotect() counts on this order.
    QByteArray blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    // A nonce must not be used twice under one key, so each call draws a new one; the same
    // password therefore gives a different text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                          size_t(plain.size()), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    return QLatin1String(marker) + QString::fromLatin1(blob.toBase64());
#endif
}

// These texts describe the flags protect() picks for each scope and have to change together with
// them.
QString scopeDescription(Scope scope) {
#ifdef Q_OS_WIN
    if (scope == Scope::Machine)
        return QStringLiteral("machine scope: every Windows user of this computer can read it, no other computer can");
    return QStringLiteral("user scope: only this Windows user (%1) can read it, on this computer")
        .arg(qEnvironmentVariable("USERNAME"));
#else
    Q_UNUSED(scope);
    return QStringLiteral("this user's key (%1): only this user can read it").arg(keyFilePath());
#endif
}

QString unprotect(const QString& stored) { return tryUnprotect(stored).value_or(QString()); }

QString unreadableMessage(const QString& where) {
    return QStringLiteral("ไม่สามารถอ่านรหัสผ่านที่บันทึกไว้ (stored password) ใน %1 บนเครื่องนี้ได้ "
                          "กรุณากรอกรหัสผ่านใหม่ที่หน้า Connect Server แล้วกด Save")
        .arg(where);
}

QString unreadableSiteMessage(const QString& where) {
    return QStringLiteral("ไม่สามารถอ่านรหัสผ่านที่บันทึกไว้ (stored password) ใน %1 บนเครื่องนี้ได้ "
                          "กรุณาแจ้งผู้ดูแลระบบให้บันทึกรหัสผ่านนี้ใหม่ (pexa.exe --protect)")
        .arg(where);
}

std::optional<QString> tryUnprotect(const QString& stored) {
    if (!isProtected(stored)) return stored;
    // fromBase64() skips characters that are not Base64 instead of failing, so damaged text shows
    // up only in the checks below.
    const QByteArray blob = QByteArray::fromBase64(stored.mid(int(qstrlen(marker))).toLatin1());
#ifdef Q_OS_WIN
    DATA_BLOB in{DWORD(blob.size()), reinterpret_cast<BYTE*>(const_cast<char*>(blob.constData()))};
    DATA_BLOB out{};
    // No scope is passed, because the blob itself records whether it was protected for the user or
    // the machine.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    const QString clear = QString::fromUtf8(reinterpret_cast<const char*>(out.pbData), int(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return clear;
#else
    // Exactly 40 bytes is an empty password. Anything shorter would make the size of `plain` below
    // negative.
    if (blob.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)) return std::nullopt;
    QByteArray key;
    try {
        // Reading never makes a new key: a missing key file means the value cannot be read.
        const auto existing = loadKey();
        if (!existing) return std::nullopt;
        key = *existing;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
    QByteArray plain(blob.size() - int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES), Qt::Uninitialized);
    // The MAC is checked before anything is decrypted, so a wrong key or an altered value fails
    // here instead of giving garbage. The length passed covers MAC and text: 24 for a blob of 48.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(blob.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char*>(key.constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
#endif
}

namespace own {
namespace {
// One section per settings file, named by a digest of its full path (letter case ignored on Windows,
// where paths are), with the path itself kept beside for whoever reads the file.
QString sectionOf(const QString& settingsFile) {
    // Relative paths and ".." are resolved first, so different spellings of one path share a
    // section. Symbolic links are not followed.
    QString path = QDir::cleanPath(QFileInfo(settingsFile).absoluteFilePath());
#ifdef Q_OS_WIN
    path = path.toLower();
#endif
    // The name is the first 24 hex digits of the digest. Changing how it is made would leave the
    // passwords already saved under names nobody looks up.
    return QStringLiteral("file-") +
           QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}
// Section "Server" with key "Password" becomes "server.password", so letter case does not matter
// in a lookup.
QString keyOf(const QString& section, const QString& key) { return section.toLower() + u'.' + key.toLower(); }
} // namespace

QString storePath() { return QFileInfo(keyFilePath()).absolutePath() + QStringLiteral("/passwords.ini"); }

// Gives the value as stored, marker included. Nothing means there is no entry, which differs from
// an entry with an empty value.
std::optional<QString> value(const QString& settingsFile, const QString& section, const QString& key) {
    IniFile f(storePath());
    f.load();
    const QString s = sectionOf(settingsFile);
    if (!f.contains(s, keyOf(section, key))) return std::nullopt;
    return f.value(s, keyOf(section, key));
}

void setValue(const QString& settingsFile, const QString& section, const QString& key, const QString& stored) {
    QDir().mkpath(QFileInfo(storePath()).absolutePath());
    IniFile f(storePath());
    f.load();
    const QString s = sectionOf(settingsFile);
    // This name cannot clash with a password entry, since keyOf() always puts a dot in its names.
    f.setValue(s, QStringLiteral("file"), QDir::toNativeSeparators(QFileInfo(settingsFile).absoluteFilePath()));
    f.setValue(s, keyOf(section, key), stored);
    f.save();
#ifndef Q_OS_WIN
    // Done after save(), because before the first save there may be no file to set permissions on.
    QFile::setPermissions(storePath(), QFile::ReadOwner | QFile::WriteOwner);
#endif
}

void remove(const QString& settingsFile, const QString& section, const QString& key) {
    if (!QFileInfo::exists(storePath())) return;
    IniFile f(storePath());
    f.load();
    const QString s = sectionOf(settingsFile);
    // With nothing to remove, the file is not rewritten.
    if (!f.contains(s, keyOf(section, key))) return;
    f.remove(s, keyOf(section, key));
    f.save();
}
} // namespace own

} // namespace pexa::secret
