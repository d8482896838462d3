// Signs a Pexa update package with the release key and prints the descriptor's lines.
//   pexa-sign-update --keygen <secret-key-file>        makes a key pair; prints the public key (hex)
//   pexa-sign-update <secret-key-file> <package> <version> <url> [<installer> <installer-url>]
// With the installer (PexaSetup-<version>.exe) a per-machine Windows install updates through it.
// The secret key file never goes to the update server: whoever holds it can ship code to every
// health centre.
#include "kit/update_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <sodium.h>

namespace {
int fail(const char* why) {
    std::fprintf(stderr, "pexa-sign-update: %s\n", why);
    return 1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (sodium_init() < 0) return fail("libsodium could not be initialised");
    if (args.size() == 2 && args[0] == QLatin1String("--keygen")) {
        if (QFile::exists(args[1])) return fail("the key file exists already; not overwritten");
        QByteArray pk(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized), sk(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(pk.data()), reinterpret_cast<unsigned char*>(sk.data()));
        QSaveFile f(args[1]);
        if (!f.open(QIODevice::WriteOnly)) return fail("cannot write the key file");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(sk.toHex());
        if (!f.commit()) return fail("cannot write the key file");
        std::printf("public_key=%s\n", pk.toHex().constData());
        return 0;
    }
    if (args.size() != 4 && args.size() != 6)
        return fail("usage: pexa-sign-update --keygen KEYFILE | KEYFILE PACKAGE VERSION URL [INSTALLER INSTALLER_URL]");
    QFile keyFile(args[0]);
    if (!keyFile.open(QIODevice::ReadOnly)) return fail("cannot read the key file");
    const QByteArray secretKey = QByteArray::fromHex(keyFile.readAll().trimmed());
    const auto digest = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                                           : QByteArray();
    };
    const QByteArray sha = digest(args[1]);
    if (sha.isEmpty()) return fail("cannot read the package");
    const QByteArray signature = pexa::signUpdate(secretKey, args[2], sha);
    if (signature.isEmpty()) return fail("the key file does not hold an Ed25519 secret key");
    std::printf("[update]\r\nversion=%s\r\nurl=%s\r\nsha256=%s\r\nsignature=%s\r\n", qPrintable(args[2]),
                qPrintable(args[3]), sha.constData(), signature.constData());
    if (args.size() == 6) {
        const QByteArray installerSha = digest(args[4]);
        if (installerSha.isEmpty()) return fail("cannot read the installer");
        const QByteArray installerSignature =
            pexa::signUpdate(secretKey, args[2], installerSha, pexa::UpdatePackage::Installer);
        std::printf("installer=%s\r\ninstaller_sha256=%s\r\ninstaller_signature=%s\r\n", qPrintable(args[5]),
                    installerSha.constData(), installerSignature.constData());
    }
    return 0;
}
