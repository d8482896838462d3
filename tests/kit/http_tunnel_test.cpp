/*
 * Runs a local TCP forwarder against a CONNECT gateway and a far end that live in the same process
 * on loopback ports. Bytes go from Client to the tunnel's port, on to Gateway, which checks the
 * account and dials EchoServer, and back the same way. The servers and clients work through the
 * test thread's event loop, so they make progress while a wait such as receive() or closedByPeer()
 * runs it. Far end and gateway must be listening before the settings are built, because their
 * ports are chosen at run time.
 */
#include "kit/http_tunnel.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace pexa;

namespace {

// Text of multi-byte characters, so a change of encoding or a lost byte on the way would show.
const QString thai = QStringLiteral("ผลตรวจน้ำตาลในเลือด");

// The far end: greets every connection (as a MySQL server does) and then echoes what it receives.
class EchoServer {
public:
    EchoServer() {
        // Port 0 lets the system pick a free port, which port() then reports.
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                s->write("greeting\n");
            }
        });
    }
    int port() const { return server.serverPort(); }
    QTcpServer server;
};

// A small HTTP gateway that opens CONNECT tunnels for one Basic account. It waits for the far end's
// greeting before it answers, so the greeting travels in the same packet as the answer head.
class Gateway {
public:
    // Silent accepts the connection and reads the request but never answers, which leaves the
    // tunnel to its own time limit.
    enum class Mode { Normal, Silent };

    // Takes ownership of the server given, or makes a plain TCP one. The account is
    // "user:password" as Basic authentication encodes it.
    explicit Gateway(QByteArray account, QTcpServer* server = nullptr)
        : account_(std::move(account)), server_(server ? server : new QTcpServer) {
        server_->listen(QHostAddress::LocalHost, 0);
        // This signal comes when a socket is ready in the queue. With a QSslServer that is after
        // the TLS handshake, whereas newConnection can come before it.
        QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] {
            while (QTcpSocket* s = server_->nextPendingConnection())
                accept(s);
        });
    }
    int port() const { return server_->serverPort(); }
    // Entries are QPointers, so sockets already destroyed read as null and are skipped.
    void closeTunnels() {
        for (auto& s : sockets_)
            if (s) s->disconnectFromHost();
    }

    Mode mode = Mode::Normal;
    // Complete request heads in order of arrival, refused ones included; a Silent gateway records
    // none.
    QList<QByteArray> heads;

private:
    void accept(QTcpSocket* s) {
        sockets_ << s;
        // Shared with the handler so that a head arriving in several pieces is put together for
        // this one connection.
        auto head = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, head] {
            // Once the tunnel is open, the handler connected further down reads this socket.
            // Reading here as well would swallow bytes meant for the far end.
            if (s->property("open").toBool()) return;
            *head += s->readAll();
            if (!head->contains("\r\n\r\n") || mode == Mode::Silent) return;
            heads << *head;
            const QByteArray expected = "Proxy-Authorization: Basic " + account_.toBase64() + "\r\n";
            // The search text ends in the line break, so the encoded account must match to its
            // last character.
            if (!head->contains(expected)) {
                s->write("HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n");
                s->disconnectFromHost();
                return;
            }
            const QByteArray target = head->mid(8, head->indexOf(' ', 8) - 8);
            s->setProperty("open", true);
            auto* far = new QTcpSocket(s);
            QObject::connect(far, &QTcpSocket::readyRead, s, [s, far] {
                // The first bytes of the far end go out together with the answer head.
                if (!s->property("answered").toBool()) {
                    s->setProperty("answered", true);
                    s->write("HTTP/1.1 200 Connection established\r\n\r\n" + far->readAll());
                } else {
                    s->write(far->readAll());
                }
            });
            // A tunnel that waits for the 200 sends nothing before it, and the 200 waits for the
            // far end's greeting, so far is connected by the time there is something to pass on.
            QObject::connect(s, &QTcpSocket::readyRead, far, [s, far] { far->write(s->readAll()); });
            QObject::connect(s, &QTcpSocket::disconnected, far, &QTcpSocket::abort);
            // Just the port of the target is used; the host is always loopback.
            far->connectToHost(QHostAddress::LocalHost, quint16(target.mid(target.lastIndexOf(':') + 1).toInt()));
        });
    }

    QByteArray account_;
    std::unique_ptr<QTcpServer> server_;
    QList<QPointer<QTcpSocket>> sockets_;
};

// The default password fits the account the gateways here are made with. The 1500 ms limit is also
// written out in an expected error message below, so the two must change together.
TunnelSettings settingsFor(const QString& gateway, int targetPort, const QString& password = "tunnel-pw") {
    TunnelSettings t;
    t.gateway = QUrl(gateway);
    t.user = "pexa";
    t.password = password;
    t.targetHost = "127.0.0.1";
    t.targetPort = targetPort;
    t.connectTimeoutMs = 1500;
    return t;
}

// A client of the forwarder: what it received so far and whether its connection ended.
struct Client {
    explicit Client(int port) { socket.connectToHost(QHostAddress::LocalHost, quint16(port)); }
    // Collects until the text has appeared, in however many pieces it comes, or until qWaitFor's
    // default limit of five seconds. Earlier bytes are kept and count as well.
    bool receive(const QByteArray& text) {
        return QTest::qWaitFor([&] {
            received += socket.readAll();
            return received.contains(text);
        });
    }
    // Nothing is read here, so bytes that came before the close show up in received only after a
    // call to receive().
    bool closedByPeer() {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
    }
    QTcpSocket socket;
    QByteArray received;
};

} // namespace

TEST(HttpTunnel, CarriesEachConnectionBothWaysThroughAnAuthenticatedConnect) {
    EchoServer far;
    Gateway gateway("pexa:tunnel-pw");
    HttpTunnel tunnel(settingsFor(QStringLiteral("http://127.0.0.1:%1").arg(gateway.port()), far.port()));
    ASSERT_TRUE(tunnel.start()) << tunnel.lastError().toStdString();

    // Two clients at once show that each gets its own tunnel and that their bytes are not mixed.
    Client a(tunnel.port()), b(tunnel.port());
    ASSERT_TRUE(a.receive("greeting\n"));
    ASSERT_TRUE(b.receive("greeting\n"));
    a.socket.write(thai.toUtf8());
    b.socket.write("second");
    EXPECT_TRUE(a.receive(thai.toUtf8()));
    EXPECT_TRUE(b.receive("second"));
    EXPECT_FALSE(a.received.contains("HTTP/1.1")) << "the answer head reached the client";
    EXPECT_TRUE(tunnel.lastError().isEmpty());

    // One CONNECT per client, so connections do not share a tunnel.
    ASSERT_EQ(gateway.heads.size(), 2);
    const QByteArray target = "127.0.0.1:" + QByteArray::number(far.port());
    EXPECT_TRUE(gateway.heads[0].startsWith("CONNECT " + target + " HTTP/1.1\r\n")) << gateway.heads[0].constData();
    EXPECT_TRUE(gateway.heads[0].contains("\r\nHost: " + target + "\r\n"));

    // A gateway that ends idle tunnels: the client's connection ends too, and a new one works.
    gateway.closeTunnels();
    EXPECT_TRUE(a.closedByPeer());
    EXPECT_TRUE(b.closedByPeer());
    // The tunnel must go on listening after its connections were ended from the gateway's side.
    Client c(tunnel.port());
    EXPECT_TRUE(c.receive("greeting\n"));
}

TEST(HttpTunnel, AFailedTunnelClosesTheClientAtOnceAndSaysWhyWithoutTheSecret) {
    EchoServer far;
    struct Case {
        const char* name;
        QString password;
        Gateway::Mode mode;
        // The gateway is destroyed before the tunnel starts, so its port refuses connections.
        bool stopped;
        QString why;
    } cases[] = {
        {"wrong password", "wrong-pw", Gateway::Mode::Normal, false, "407 Proxy Authentication Required"},
        {"gateway stopped", "tunnel-pw", Gateway::Mode::Normal, true, "cannot be reached"},
        {"gateway silent", "tunnel-pw", Gateway::Mode::Silent, false, "did not open the tunnel within 1500 ms"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto gateway = std::make_unique<Gateway>("pexa:tunnel-pw");
        gateway->mode = k.mode;
        // Read before the gateway may be destroyed, since the settings still need the port.
        const int gatewayPort = gateway->port();
        if (k.stopped) gateway.reset();
        HttpTunnel tunnel(settingsFor(QStringLiteral("http://127.0.0.1:%1").arg(gatewayPort), far.port(), k.password));
        // Must succeed in all three cases, even with no gateway there: the failure belongs to the
        // client's connection, not to the start.
        ASSERT_TRUE(tunnel.start());

        Client client(tunnel.port());
        EXPECT_TRUE(client.closedByPeer());
        EXPECT_TRUE(client.received.isEmpty());
        // The client may see the close before the error is recorded, so the text is waited for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tunnel.lastError().isEmpty(); }));
        EXPECT_TRUE(tunnel.lastError().contains(k.why)) << tunnel.lastError().toStdString();
        EXPECT_FALSE(tunnel.lastError().contains(k.password));
    }

    // A gateway address that is neither http nor https is refused at start, before a client can
    // connect.
    HttpTunnel notHttp(settingsFor(QStringLiteral("ftp://127.0.0.1:21"), far.port()));
    EXPECT_FALSE(notHttp.start());
    EXPECT_FALSE(notHttp.lastError().isEmpty());
}

TEST(HttpTunnel, AnHttpsGatewayIsTrustedOnlyThroughItsAuthority) {
    const QString openssl = QStandardPaths::findExecutable("openssl");
    ASSERT_FALSE(openssl.isEmpty()) << "openssl is installed by scripts/deps";
    ASSERT_TRUE(QSslSocket::supportsSsl());
    QTemporaryDir dir;
    const QString cert = dir.filePath("gateway.pem"), key = dir.filePath("gateway.key");
    QProcess make;
    // The certificate is self-signed, so it can serve as its own authority. It names the IP
    // address because the gateway is addressed by it, and -nodes leaves the key without a
    // passphrase so that it loads below.
    make.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                         "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_TRUE(make.waitForFinished(60000) && make.exitCode() == 0) << make.readAllStandardError().constData();

    EchoServer far;
    auto* tls = new QSslServer;
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    QFile certFile(cert), keyFile(key);
    ASSERT_TRUE(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    conf.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    conf.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    // Set before Gateway's constructor starts listening, so that the first handshake already has
    // the certificate and key.
    tls->setSslConfiguration(conf);
    Gateway gateway("pexa:tunnel-pw", tls);

    TunnelSettings trusted = settingsFor(QStringLiteral("https://127.0.0.1:%1").arg(gateway.port()), far.port());
    // The gateway's own certificate is the authority file, as it signed itself.
    trusted.caFile = cert;
    HttpTunnel good(trusted);
    ASSERT_TRUE(good.start());
    Client a(good.port());
    ASSERT_TRUE(a.receive("greeting\n")) << good.lastError().toStdString();
    a.socket.write(thai.toUtf8());
    EXPECT_TRUE(a.receive(thai.toUtf8()));

    // Same gateway and right password but no authority file, so what differs from the good tunnel
    // is whether the certificate can be verified.
    HttpTunnel unknown(settingsFor(QStringLiteral("https://127.0.0.1:%1").arg(gateway.port()), far.port()));
    ASSERT_TRUE(unknown.start());
    Client b(unknown.port());
    EXPECT_TRUE(b.closedByPeer());
    EXPECT_TRUE(b.received.isEmpty());
    EXPECT_TRUE(unknown.lastError().contains("certificate")) << unknown.lastError().toStdString();
}
