#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace pexa {

class HttpTunnel;

// The hospital data module: holds the read-only connection to the network hospital's database.
// It is created by the online-service sub-menu and connects at once.
//
// When the site settings name a tunnel address ([hospital] tunnel_url), the connection goes through
// the hospital's HTTP gateway: a local forwarder opens a CONNECT tunnel (Basic authentication with
// tunnel_user and the protected tunnel_password) to the database server's host and port as the
// gateway sees them, and the driver dials the forwarder on 127.0.0.1. Without a tunnel address the
// driver dials the server directly.
class TMoHosVardolaFrm : public QObject {
    Q_OBJECT
public:
    explicit TMoHosVardolaFrm(QObject* parent = nullptr, bool connectNow = true);
    ~TMoHosVardolaFrm() override;
    static TMoHosVardolaFrm* instance();

    // Makes a new module the program-wide one, freeing the one an earlier call made, and leaves it
    // unconnected. Owned by the application.
    static TMoHosVardolaFrm* renew();

    // Opens the hospital connection (no settings are reloaded). Throws DbError when it cannot; a
    // tunnel that could not be opened is named in the error.
    void connect_MoConn();

    // Whether the connection goes through the gateway.
    bool tunnelled() const { return tunnel_ != nullptr; }

private:
    std::unique_ptr<HttpTunnel> tunnel_;
    QString refusal_; // why the connection is not opened (a stored password that cannot be read)
};

} // namespace pexa
