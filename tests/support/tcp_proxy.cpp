#include "support/tcp_proxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace pexa::test {

struct TcpProxy::Impl {
    QThread thread;
    QTcpServer* server = nullptr; // lives in `thread`
    QList<QPointer<QTcpSocket>> sockets;
    int port = 0;
};

TcpProxy::TcpProxy(const QString& targetHost, int targetPort) : d(std::make_unique<Impl>()) {
    d->thread.start();
    QSemaphore ready;
    auto* anchor = new QObject;
    anchor->moveToThread(&d->thread);
    QObject::connect(&d->thread, &QThread::finished, anchor, &QObject::deleteLater);
    QMetaObject::invokeMethod(anchor, [this, anchor, targetHost, targetPort, &ready] {
        d->server = new QTcpServer(anchor);
        d->server->listen(QHostAddress::LocalHost, 0);
        d->port = d->server->serverPort();
        QObject::connect(d->server, &QTcpServer::newConnection, d->server, [this, targetHost, targetPort] {
            while (QTcpSocket* client = d->server->nextPendingConnection()) {
                auto* upstream = new QTcpSocket(client);
                d->sockets << client << upstream;
                QObject::connect(client, &QTcpSocket::readyRead, upstream,
                                 [client, upstream] { upstream->write(client->readAll()); });
                QObject::connect(upstream, &QTcpSocket::readyRead, client,
                                 [client, upstream] { client->write(upstream->readAll()); });
                QObject::connect(upstream, &QTcpSocket::connected, client,
                                 [client, upstream] { upstream->write(client->readAll()); });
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
    ready.acquire();
}

TcpProxy::~TcpProxy() {
    d->thread.quit();
    d->thread.wait();
}

int TcpProxy::port() const {
    return d->port;
}

void TcpProxy::dropAfter(int ms) {
    QMetaObject::invokeMethod(d->server, [this, ms] {
        QTimer::singleShot(ms, d->server, [this] {
            for (const QPointer<QTcpSocket>& s : d->sockets)
                if (s) s->abort();
            d->sockets.clear();
        });
    });
}

} // namespace pexa::test
