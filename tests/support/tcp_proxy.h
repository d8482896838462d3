#pragma once

#include "data/sql.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>

namespace pexa::test {

// A TCP relay on 127.0.0.1 in a thread of its own, between the program and the test server: a
// test points a connection at it and can drop the line while a statement runs (the main thread is
// blocked in the client library meanwhile). Connections made after a drop are relayed again.
class TcpProxy {
public:
    TcpProxy(const QString& targetHost, int targetPort);
    ~TcpProxy();
    int port() const;
    // Closes every relayed connection `ms` milliseconds from now, as a line that goes dead would.
    void dropAfter(int ms);
    // Cuts the program's side of every relayed connection now but keeps the server's side open, as a
    // router that restarts does: the server goes on believing the sessions alive.
    void dropSilently();
    // Connections made in the next `ms` milliseconds are cut at once, as while a server restarts.
    void refuseNewConnectionsFor(int ms);

    // Where the line is cut at the next text query a client sends that starts with a given text (as
    // COMMIT or BEGIN): before the server gets it (it never runs), or once the server
    // has answered it (it ran, but the answer never arrives).
    enum class Cut { BeforeServer, AfterServer };
    void cutAtNextQuery(const QByteArray& startingWith, Cut where);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Points a closed connection at a new relay to host:port; the connection is opened again when used.
std::unique_ptr<TcpProxy> relayConnection(const QString& connection, const QString& host, int port);

// A database fixture whose health-centre connection runs through a relay (`proxy`) that can cut or
// drop the line; the connection is closed before the relay goes.
template <typename Fixture> class RelayedLine : public Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        proxy = relayConnection(conn::healthCentre, this->server.host, this->server.port);
    }
    void TearDown() override {
        QSqlDatabase::database(conn::healthCentre, false).close();
        proxy.reset();
        Fixture::TearDown();
    }
    std::unique_ptr<TcpProxy> proxy;
};

} // namespace pexa::test
