#pragma once

#include <QObject>
#include <QString>

class QSqlDatabase;

namespace pexa {

// The health-centre data module: holds the health-centre connection and applies Mysetting.ini to it.
class TModuleFrm : public QObject {
    Q_OBJECT
public:
    explicit TModuleFrm(QObject* parent = nullptr);
    ~TModuleFrm() override;

    static TModuleFrm* instance();

    // Applies the settings file and leaves the connection disconnected, so the next query connects
    // with the current settings. A PORT that is not a whole number throws with the conversion's text.
    void connect_MoConn();
    // Applies the settings file and connects at once. Returns whether it connected.
    bool connectNow();
    // Whether Mysetting.ini holds a protected password that cannot be read on this computer.
    bool storedPasswordUnreadable() const;

    // An error met while applying the settings on creation (a PORT that is not a number), or empty.
    QString startupError() const { return startupError_; }

    // The values in use (the password is never exposed).
    QString server() const { return server_; }
    QString database() const { return database_; }
    QString user() const { return user_; }
    int port() const { return port_; }

private:
    void applySettings();

    QString server_ = QStringLiteral("localhost");
    QString database_ = QStringLiteral("hos");
    QString user_ = QStringLiteral("root");
    QString password_;
    // The site's default password (used while Mysetting.ini has none) cannot be read on this computer.
    bool defaultPasswordUnreadable_ = false;
    int port_ = 3306;
    QString startupError_;
};

// The Hosxp user (opduser.loginname) logged in to this run; empty before the first login. Kept where
// every layer can read it, so the program can say who made a change.
void setLoginName(const QString& loginName);
QString loginName();

// The client options of a connection: the connect time-out given, the read and write time-outs of
// the site settings ([database] timeout_seconds, 30 by default), then any extra options.
QString connectOptions(int connectTimeoutSeconds, const QString& extra = {});

// Sets up a named connection (created when missing, closed) from a section of the site settings:
// host, port, database, user and the protected password. A stored password that cannot be read on
// this computer keeps the connection from being opened (sql::setOpenRefusal); the message is returned,
// empty when the password could be read.
QString configureFromSite(const QString& connection, const QString& section, const QString& options);


// The MySQL host to dial: "localhost" would make the client use a local socket, so a port is
// meant over TCP to the loopback address.
QString dialHost(const QString& server);

} // namespace pexa
