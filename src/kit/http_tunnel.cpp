/*
 * Listens on a free local port and carries the connections it accepts through an HTTP or HTTPS
 * gateway by means of CONNECT. HttpTunnel prepares the request text, and start() launches a thread
 * that holds the server and the sessions. A Session connects to the gateway, sends the request,
 * waits for a 200 answer and then copies bytes both ways. Shared carries the settings to that
 * thread and brings the last error back under a mutex. port() is of use only after start() has
 * returned true.
 */
#include "kit/http_tunnel.h"

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#include <QSslSocket>
#endif

namespace pexa {

namespace {
// A gateway's answer head longer than this is not an HTTP proxy speaking.
constexpr qsizetype maxAnswerHead = 16 * 1024;

// The first line of the gateway's answer, fit for an error text: printable ASCII only, kept short.
QString printableStatus(const QByteArray& line) {
    QString out;
    for (const char c : line.left(120))
        out += (c >= 0x20 && c < 0x7F) ? QChar::fromLatin1(c) : QChar(u'?');
    return out;
}

// An IPv6 address is bracketed to keep its colons apart from the port's: ::1 with port 5000
// becomes [::1]:5000.
QString hostForRequest(const QString& host) {
    return host.contains(u':') ? u'[' + host + u']' : host;
}

// What the sessions share with the forwarder.
struct Shared {
    // settings, request and secure are filled in before the thread starts and only read
    // afterwards, so they need no lock. lastError is written from more than one thread and does.
    TunnelSettings settings;
    QByteArray request; // the CONNECT request, credentials included: never logged
    bool secure = false;

    mutable QMutex mutex;
    QString lastError;

    void setError(const QString& e) {
        QMutexLocker lock(&mutex);
        lastError = e;
    }
};

// One local connection and its tunnel. Lives in the forwarder's thread; deletes itself once both
// sides are closed.
class Session : public QObject {
public:
    Session(QTcpSocket* client, Shared* d, QObject* parent) : QObject(parent), d_(d), client_(client) {
        client_->setParent(this);
#if QT_CONFIG(ssl)
        if (d_->secure) {
            auto* ssl = new QSslSocket(this);
            QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
            if (!d_->settings.caFile.isEmpty()) conf.addCaCertificates(d_->settings.caFile);
            ssl->setSslConfiguration(conf);
            // Waits for encrypted rather than connected: the request may carry the password and
            // must not leave before the TLS handshake is done.
            connect(ssl, &QSslSocket::encrypted, this, &Session::sendRequest);
            connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
                QStringList texts;
                for (const QSslError& e : errors)
                    texts << e.errorString();
                fail(QStringLiteral("the gateway's certificate was refused: %1").arg(texts.join(QStringLiteral("; "))));
            });
            upstream_ = ssl;
        }
#endif
        if (!upstream_) {
            upstream_ = new QTcpSocket(this);
            connect(upstream_, &QTcpSocket::connected, this, &Session::sendRequest);
        }
        // Without this the socket would follow the application's proxy setting and might try to
        // reach the gateway through another proxy.
        upstream_->setProxy(QNetworkProxy::NoProxy);

        connect(upstream_, &QTcpSocket::readyRead, this, &Session::fromGateway);
        connect(client_, &QTcpSocket::readyRead, this, &Session::fromClient);
        connect(upstream_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError e) {
            // A close by the gateway is left to the disconnected handler, which first reads what
            // had arrived and may find a refusal in it.
            if (!open_ && e != QAbstractSocket::RemoteHostClosedError)
                fail(QStringLiteral("the gateway cannot be reached: %1").arg(upstream_->errorString()));
        });
        connect(upstream_, &QTcpSocket::disconnected, this, [this] {
            // What arrived last goes on first: the rest of the data, or the head of a refusal.
            fromGateway();
            // If fromGateway has just failed the session on a refusal, this second fail does
            // nothing and the first reason stays.
            if (!open_) {
                fail(QStringLiteral("the gateway closed the connection before the tunnel opened"));
                return;
            }
            // An idle time-out of the gateway: the client sees its connection end.
            client_->disconnectFromHost();
            finish();
        });
        connect(client_, &QTcpSocket::disconnected, this, [this] {
            if (open_) {
                fromClient();
                upstream_->disconnectFromHost();
            } else {
                // The client gave up waiting: not the gateway's failure.
                upstream_->disconnect(this);
                // The socket's signals to this session are cut first, since abort would otherwise
                // run the disconnected handler above and record an error.
                upstream_->abort();
            }
            finish();
        });

        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            fail(QStringLiteral("the gateway did not open the tunnel within %1 ms").arg(d_->settings.connectTimeoutMs));
        });
        // Runs until the 200 answer is read, so one limit covers the name lookup, the connection,
        // TLS and the gateway's reply.
        timer_.start(d_->settings.connectTimeoutMs);

        const QString host = d_->settings.gateway.host();
        const quint16 port = quint16(d_->settings.gateway.port(d_->secure ? 443 : 80));
#if QT_CONFIG(ssl)
        if (auto* ssl = qobject_cast<QSslSocket*>(upstream_)) {
            ssl->connectToHostEncrypted(host, port);
            return;
        }
#endif
        upstream_->connectToHost(host, port);
    }

private:
    void sendRequest() {
        upstream_->write(d_->request);
    }

    void fromGateway() {
        if (failed_ || !upstream_->isOpen()) return;
        if (open_) {
            if (client_->state() == QAbstractSocket::ConnectedState) client_->write(upstream_->readAll());
            return;
        }
        // The answer may come in pieces, so it is collected until the blank line that ends its
        // head.
        head_ += upstream_->readAll();
        const qsizetype end = head_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head_.size() > maxAnswerHead) fail(QStringLiteral("the gateway's answer is not HTTP"));
            return;
        }
        const QByteArray status = head_.left(head_.indexOf("\r\n"));
        const QList<QByteArray> parts = status.split(' ');
        // "HTTP/1.1 200 OK" passes; "HTTP/1.1 407 Denied" fails on its second part. Other success
        // codes, such as 204, are refused too.
        if (parts.size() < 2 || !parts[0].startsWith("HTTP/") || parts[1] != "200") {
            fail(QStringLiteral("the gateway answered \"%1\"").arg(printableStatus(status)));
            return;
        }
        open_ = true;
        timer_.stop();
        d_->setError(QString());
        // Bytes after the answer head already belong to the tunnelled protocol (the server's greeting).
        const QByteArray rest = head_.mid(end + 4);
        head_.clear();
        if (!rest.isEmpty()) client_->write(rest);
        // Sends what the client wrote while waiting: readyRead was already emitted for those bytes
        // and might not come again.
        fromClient();
    }

    void fromClient() {
        // Until the tunnel is open the client's bytes wait in its socket.
        if (client_->isOpen() && open_ && upstream_->state() == QAbstractSocket::ConnectedState)
            upstream_->write(client_->readAll());
    }

    // Ends a session whose tunnel did not open. failed_ is set before the aborts because they can
    // emit disconnected at once and lead back here through the handlers; the first reason is kept.
    void fail(const QString& why) {
        if (failed_ || done_) return;
        failed_ = true;
        d_->setError(why);
        timer_.stop();
        upstream_->abort();
        client_->abort();
        finish();
    }

    // Gone once both sides are closed, so what one side still had to write is written first.
    void finish() {
        if (done_ || client_->state() != QAbstractSocket::UnconnectedState ||
            upstream_->state() != QAbstractSocket::UnconnectedState)
            return;
        // One closing can reach finish several times; done_ lets deleteLater be called once.
        // Deletion is deferred because the object's own handlers are still running.
        done_ = true;
        timer_.stop();
        deleteLater();
    }

    Shared* d_;
    QTcpSocket* client_;
    QTcpSocket* upstream_ = nullptr;
    QTimer timer_;
    QByteArray head_;
    bool open_ = false;
    bool failed_ = false;
    bool done_ = false;
};

} // namespace

struct HttpTunnel::Impl {
    Shared shared;
    QThread thread;
    QObject* anchor = nullptr;    // lives in `thread`; owns the server and every session
    QTcpServer* server = nullptr; // lives in `thread`
    int port = 0;
};

HttpTunnel::HttpTunnel(TunnelSettings settings) : d(std::make_unique<Impl>()) {
    d->shared.settings = std::move(settings);
    d->shared.secure = d->shared.settings.gateway.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    const QByteArray target =
        (hostForRequest(d->shared.settings.targetHost) + u':' + QString::number(d->shared.settings.targetPort))
            .toUtf8();
    // For target db and port 5000 the text starts with CONNECT db:5000 HTTP/1.1, then a Host line
    // with the same value. The empty line added last ends the request.
    d->shared.request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    // Sent at once, without waiting for a 407. User a with password b gives a:b, which is YTpi in
    // Base64.
    if (!d->shared.settings.user.isEmpty() || !d->shared.settings.password.isEmpty())
        d->shared.request += "Proxy-Authorization: Basic " +
                             (d->shared.settings.user + u':' + d->shared.settings.password).toUtf8().toBase64() +
                             "\r\n";
    d->shared.request += "User-Agent: Pexa\r\n\r\n";
}

HttpTunnel::~HttpTunnel() {
    // Without a running thread there is no anchor to delete. The blocking call needs the thread's
    // event loop, so it comes before quit; made from that same thread, it would deadlock.
    if (!d->thread.isRunning()) return;
    // Sockets are closed on the thread that owns them.
    QMetaObject::invokeMethod(
        d->anchor, [this] { delete d->anchor; }, Qt::BlockingQueuedConnection);
    d->thread.quit();
    d->thread.wait();
}

bool HttpTunnel::start() {
    if (d->thread.isRunning()) return d->port > 0;
    const QUrl& g = d->shared.settings.gateway;
    const QString scheme = g.scheme().toLower();
    if (!g.isValid() || g.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        d->shared.setError(QStringLiteral("the tunnel address is not an http or https address"));
        return false;
    }
#if QT_CONFIG(ssl)
    if (d->shared.secure && !QSslSocket::supportsSsl()) {
        d->shared.setError(QStringLiteral("https is not available on this computer (no TLS library)"));
        return false;
    }
#else
    if (d->shared.secure) {
        d->shared.setError(QStringLiteral("https is not available in this build"));
        return false;
    }
#endif
    d->thread.setObjectName(QStringLiteral("pexa-http-tunnel"));
    d->thread.start();
    // Made without a parent, because an object with one cannot be moved to another thread. The
    // server is created inside the blocking call below, so it belongs to the thread from birth and
    // port is settled before start returns.
    d->anchor = new QObject;
    d->anchor->moveToThread(&d->thread);
    QMetaObject::invokeMethod(
        d->anchor,
        [this] {
            d->server = new QTcpServer(d->anchor);
            d->server->setProxy(QNetworkProxy::NoProxy);
            // Port 0 lets the system choose a free one, and the loopback address accepts
            // connections from this computer only.
            if (!d->server->listen(QHostAddress::LocalHost, 0)) {
                d->shared.setError(
                    QStringLiteral("the local forwarder cannot listen: %1").arg(d->server->errorString()));
                return;
            }
            d->port = d->server->serverPort();
            QObject::connect(d->server, &QTcpServer::newConnection, d->anchor, [this] {
                // One signal may stand for several waiting connections, so the queue is emptied.
                while (QTcpSocket* client = d->server->nextPendingConnection())
                    new Session(client, &d->shared, d->anchor);
            });
        },
        Qt::BlockingQueuedConnection);
    return d->port > 0;
}

int HttpTunnel::port() const {
    return d->port;
}

QString HttpTunnel::lastError() const {
    // The copy is made under the lock, as a session may replace the text meanwhile.
    QMutexLocker lock(&d->shared.mutex);
    return d->shared.lastError;
}

void HttpTunnel::clearLastError() {
    d->shared.setError(QString());
}

} // namespace pexa
