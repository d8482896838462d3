#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace pexa::test {

// A tinyproxy of the test's own on 127.0.0.1 and a free port, run in the foreground from a
// generated configuration: Basic authentication with one account, CONNECT allowed to one port only,
// and the idle time-out given. Stopped (by its own process) when the object goes.
class Tinyproxy {
public:
    struct Options {
        QString user = QStringLiteral("pexa");
        QString password = QStringLiteral("gateway-secret");
        int connectPort = 0;
        int idleTimeoutSeconds = 600;
    };

    explicit Tinyproxy(Options options);
    ~Tinyproxy();

    // Whether tinyproxy is on this machine (it is not where the Windows build of the tests runs).
    static bool available();

    // Starts it (again, on the same port after stop()) and waits until it accepts connections.
    // False when it did not come up; log() tells why.
    bool start();
    void stop();
    int port() const { return port_; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    QString log() const;

private:
    Options options_;
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

} // namespace pexa::test
