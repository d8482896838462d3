/*
 * Relays local TCP connections to a target server and breaks them on request, so that a test can
 * see how a database client copes. The listening server and its sockets live on a private thread,
 * where each accepted client is paired with an upstream socket. Calls from the test either post
 * work to that thread or set shared state that it checks on a new connection or on incoming data.
 * Destroying the proxy ends the thread and the connections with it.
 */
#include "support/tcp_proxy.h"

#include <QDateTime>
#include <QHostAddress>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace pexa::test {

// The socket lists are touched only on the proxy's thread, so they need no lock. The port is
// written before the constructor returns and not changed afterwards; the refusal time is atomic,
// and the cut request is guarded by its mutex.
struct TcpProxy::Impl {
    QThread thread;
    QTcpServer* server = nullptr; // lives in `thread`
    QList<QPointer<QTcpSocket>> sockets;
    std::atomic<qint64> refuseUntil{0}; // msecs since the epoch
    QList<QTcpSocket*> heldUpstream;    // the server's side of silently dropped lines, owned by `server`
    int port = 0;
    // The cut asked for at the next query starting with `cutText` (0 none, 1 + Cut).
    QMutex cutMutex;
    int cut = 0;
    QByteArray cutText;
};

namespace {
// A client's packet carrying a text query (length, sequence number, COM_QUERY, text) that starts so.
bool isQuery(const QByteArray& data, const QByteArray& start) {
    return data.size() >= 5 + start.size() && data.at(4) == 0x03 &&
           data.mid(5, start.size()).compare(start, Qt::CaseInsensitive) == 0;
}
} // namespace

TcpProxy::TcpProxy(const QString& targetHost, int targetPort) : d(std::make_unique<Impl>()) {
    d->thread.start();
    QSemaphore ready;
    // The anchor carries the setup call onto the new thread, so the server is created there. It
    // also owns the server, so deleting it when the thread finishes takes the server and its child
    // sockets along.
    auto* anchor = new QObject;
    anchor->moveToThread(&d->thread);
    QObject::connect(&d->thread, &QThread::finished, anchor, &QObject::deleteLater);
    QMetaObject::invokeMethod(anchor, [this, anchor, targetHost, targetPort, &ready] {
        d->server = new QTcpServer(anchor);
        // Port 0 lets the system pick a free port, which is read back on the next line.
        d->server->listen(QHostAddress::LocalHost, 0);
        d->port = d->server->serverPort();
        QObject::connect(d->server, &QTcpServer::newConnection, d->server, [this, targetHost, targetPort] {
            while (QTcpSocket* client = d->server->nextPendingConnection()) {
                // The TCP connection has already been accepted here, so the client sees it break
                // off rather than a refused connect.
                if (QDateTime::currentMSecsSinceEpoch() < d->refuseUntil) {
                    client->abort();
                    client->deleteLater();
                    continue;
                }
                // The client owns its upstream socket, so both are freed together; dropSilently()
                // also tells the two sides apart by this parent.
                auto* upstream = new QTcpSocket(client);
                d->sockets << client << upstream;
                // Set once a query to cut after went on: the server's answer is then held back and the line cut.
                auto cutOnAnswer = std::make_shared<bool>(false);
                QObject::connect(client, &QTcpSocket::readyRead, upstream, [this, client, upstream, cutOnAnswer] {
                    const QByteArray data = client->readAll();
                    int cut = 0;
                    {
                        QMutexLocker lock(&d->cutMutex);
                        // The swap takes the request and leaves 0 behind, so one request cuts one
                        // query, on whichever connection it comes first.
                        if (d->cut != 0 && isQuery(data, d->cutText)) std::swap(cut, d->cut);
                    }
                    if (cut != 0) {
                        // With BeforeServer the query is never passed on. Otherwise it is
                        // forwarded and the line is cut once the server answers, so the server has
                        // received the query but the client gets no reply.
                        if (cut == 1 + int(Cut::BeforeServer)) {
                            upstream->abort();
                            client->abort();
                            return;
                        }
                        *cutOnAnswer = true;
                    }
                    upstream->write(data);
                });
                QObject::connect(upstream, &QTcpSocket::readyRead, client, [client, upstream, cutOnAnswer] {
                    if (*cutOnAnswer) {
                        upstream->abort();
                        client->abort();
                        return;
                    }
                    client->write(upstream->readAll());
                });
                QObject::connect(upstream, &QTcpSocket::connected, client,
                                 [client, upstream] { upstream->write(client->readAll()); });
                // disconnectFromHost() sends pending data before closing, so the client still gets
                // the server's last bytes.
                QObject::connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
                QObject::connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
                    upstream->abort();
                    client->deleteLater();
                });
                upstream->connectToHost(targetHost, quint16(targetPort));
            }
        });
        ready.release();
    });
    // Waiting keeps `ready` alive while the other thread uses it, and makes the port valid on
    // return.
    ready.acquire();
}

TcpProxy::~TcpProxy() {
    d->thread.quit();
    // The thread must have ended before Impl goes, because the handlers running on it use `d`.
    d->thread.wait();
}

int TcpProxy::port() const {
    return d->port;
}

void TcpProxy::dropAfter(int ms) {
    QMetaObject::invokeMethod(d->server, [this, ms] {
        // The socket list is read when the timer fires, so connections made during the delay are
        // dropped too.
        QTimer::singleShot(ms, d->server, [this] {
            for (const QPointer<QTcpSocket>& s : d->sockets)
                if (s) s->abort();
            d->sockets.clear();
        });
    });
}

void TcpProxy::dropSilently() {
    QMetaObject::invokeMethod(
        d->server,
        [this] {
            for (const QPointer<QTcpSocket>& s : d->sockets) {
                if (!s || !qobject_cast<QTcpSocket*>(s->parent())) continue;
                // The server's side: kept open, no longer relayed.
                QObject::disconnect(s, nullptr, nullptr, nullptr);
                // Cuts the client's link to this socket, and the new parent below keeps it from
                // being deleted with the client. The server therefore sees an open, idle
                // connection.
                QObject::disconnect(s->parent(), nullptr, s, nullptr);
                s->setParent(d->server);
                d->heldUpstream << s;
            }
            for (const QPointer<QTcpSocket>& s : d->sockets) {
                if (!s || d->heldUpstream.contains(s.data())) continue;
                // The program's side: cut without taking the server's side with it.
                QObject::disconnect(s, nullptr, nullptr, nullptr);
                s->abort();
                s->deleteLater();
            }
            d->sockets.clear();
        },
        Qt::BlockingQueuedConnection);
}

void TcpProxy::refuseNewConnectionsFor(int ms) {
    d->refuseUntil = QDateTime::currentMSecsSinceEpoch() + ms;
}

void TcpProxy::cutAtNextQuery(const QByteArray& startingWith, Cut where) {
    QMutexLocker lock(&d->cutMutex);
    d->cutText = startingWith;
    // Adding 1 keeps an enumerator of value 0 distinct from "no cut". A new call replaces a
    // request not yet used.
    d->cut = 1 + int(where);
}

std::unique_ptr<TcpProxy> relayConnection(const QString& connection, const QString& host, int port) {
    auto proxy = std::make_unique<TcpProxy>(host, port);
    // Passing false fetches the connection without opening it. The new host and port take effect
    // at the next open, and the returned proxy must live as long as the connection is used.
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    db.close();
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(proxy->port());
    return proxy;
}

} // namespace pexa::test
