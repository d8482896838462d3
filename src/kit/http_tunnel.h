#pragma once

#include <QString>
#include <QUrl>
#include <memory>

namespace pexa {

// Where a tunnel goes: the HTTP gateway (http:// or https://, with its port) that opens CONNECT
// tunnels, its Basic-authentication account, and the host and port the gateway should reach.
struct TunnelSettings {
    QUrl gateway;
    QString user;
    QString password; // never logged, never part of an error text
    QString targetHost;
    int targetPort = 3306;
    // How long reaching the gateway and opening the tunnel may take before the attempt is given up.
    int connectTimeoutMs = 3000;
    // Extra CA certificates (PEM) trusted for an https gateway besides the system's, for a gateway
    // whose certificate comes from the hospital's own authority. Empty: the system's only.
    QString caFile;
};

// A local forwarder: listens on 127.0.0.1 and carries every connection made to it through its own
// HTTP CONNECT tunnel to the target. A client (the MySQL driver) simply dials 127.0.0.1:port().
//
// It runs on a thread of its own: the MySQL client library blocks the calling thread while it waits
// for the server, so the forwarder cannot share that thread's event loop. When opening a tunnel fails
// (gateway unreachable, certificate refused, an answer other than 200) the local connection is closed
// and lastError() says why, so the client sees a lost connection at once instead of waiting.
// When the gateway closes a tunnel (an idle time-out), the local connection is closed as well.
class HttpTunnel {
public:
    explicit HttpTunnel(TunnelSettings settings);
    ~HttpTunnel(); // closes every tunnel and stops the thread
    HttpTunnel(const HttpTunnel&) = delete;
    HttpTunnel& operator=(const HttpTunnel&) = delete;

    // Starts listening on a free port of 127.0.0.1. False (and lastError()) when it cannot, or when
    // the gateway address is not an http or https URL.
    bool start();
    int port() const;

    // Why the latest tunnel could not be opened, or empty when it opened; holds no secret.
    QString lastError() const;
    void clearLastError();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace pexa
