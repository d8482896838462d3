// The data modules' connections: stored passwords that cannot be read, and files of the workstation
// that a server asks for.
#include "data/mo_hos_vardola.h"
#include "data/module.h"
#include "data/settings.h"
#include "data/sql.h"
#include "kit/ini_file.h"
#include "kit/secret_store.h"
#include "support/test_db.h"
#include "support/tinyproxy.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace pexa;
using namespace pexa::test;

namespace {

const QString gatewayPassword = QStringLiteral("gateway-secret");
// A protected value this computer cannot open (made elsewhere, or its key is gone).
const QString unreadable = QStringLiteral("enc1:") + QString::fromLatin1(QByteArray(64, 'x').toBase64());

class Connections : public DbTest {
protected:
    bool wantsHospital() const override { return true; }

    void SetUp() override {
        DbTest::SetUp();
        const QString h = QStringLiteral("hospital");
        site::setValue(h, "host", server.host);
        site::setValue(h, "port", QString::number(server.port));
        site::setValue(h, "database", hospitalDb);
        site::setValue(h, "user", server.user);
        site::setSecret(h, "password", server.password);
    }
    void TearDown() override {
        delete TMoHosVardolaFrm::instance();
        DbTest::TearDown();
    }

    // The hospital's gateway: a tinyproxy of the test's own, letting the gateway account through to the
    // test server.
    Tinyproxy::Options gatewayOptions() const {
        Tinyproxy::Options o;
        o.password = gatewayPassword;
        o.connectPort = server.port;
        return o;
    }

    // Through the gateway (a tinyproxy with Basic authentication) when `gateway` is given.
    void useGateway(Tinyproxy& gateway) {
        site::setValue("hospital", "tunnel_url", gateway.url());
        site::setValue("hospital", "tunnel_user", QStringLiteral("pexa"));
        site::setSecret("hospital", "tunnel_password", gatewayPassword);
    }
};

} // namespace

// Never tried with an empty password in place of one that cannot be read: each connection tells the
// user so, as the health centre's does for Mysetting.ini.
TEST_F(Connections, AStoredPasswordThatCannotBeReadIsToldNeverTriedEmpty) {
    if (!Tinyproxy::available()) GTEST_SKIP() << "no tinyproxy on this machine";
    Tinyproxy gateway(gatewayOptions());
    ASSERT_TRUE(gateway.start()) << gateway.log().toStdString();

    struct Case {
        const char* name;
        std::function<void()> setUp;
        std::function<void()> open;
        QString where;
    };
    const auto openHospital = [] {
        auto* module = TMoHosVardolaFrm::renew();
        module->connect_MoConn();
    };
    const Case cases[] = {
        {"the gateway's password",
         [&] {
             useGateway(gateway);
             site::setValue("hospital", "tunnel_password", unreadable);
         },
         openHospital, "pexa-site.ini [hospital]"},
        {"the hospital database's password, through the gateway",
         [&] {
             useGateway(gateway);
             site::setValue("hospital", "password", unreadable);
         },
         openHospital, "pexa-site.ini [hospital]"},
        {"the hospital database's password", [&] { site::setValue("hospital", "password", unreadable); }, openHospital,
         "pexa-site.ini [hospital]"},
        {"the site's default password of the health centre",
         [&] {
             // Mysetting.ini without a password: the site's default is used.
             QFile::remove(mySettingPath());
             IniFile ini(mySettingPath());
             ini.setValue("connect", "server", server.host);
             ini.setValue("connect", "DB", hcDb);
             ini.setValue("connect", "USER", server.user);
             ini.setValue("connect", "PORT", QString::number(server.port));
             ini.save();
             site::setValue("health_centre", "default_password", unreadable);
         },
         [] {
             TModuleFrm module;
             EXPECT_FALSE(module.connectNow());
             sql::database(conn::healthCentre);
         },
         "pexa-site.ini [health_centre]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site::setValue("hospital", "tunnel_url", QString());
        site::setSecret("hospital", "password", server.password);
        c.setUp();
        const qsizetype logged = gateway.log().size();
        try {
            c.open();
            ADD_FAILURE() << "opened";
        } catch (const DbError& e) {
            // The site's secrets are written again by an administrator, the user's own password on the screen.
            const QString expected = QString(c.where).startsWith("pexa-site.ini") ? secret::unreadableSiteMessage(c.where)
                                                                                  : secret::unreadableMessage(c.where);
            EXPECT_EQ(e.message().toStdString(), expected.toStdString());
        }
        EXPECT_FALSE(gateway.log().mid(logged).contains("CONNECT ")) << "tried: " << gateway.log().toStdString();
        // Readable again, the same way in opens.
        site::setSecret("hospital", "tunnel_password", gatewayPassword);
        site::setSecret("hospital", "password", server.password);
        site::setValue("health_centre", "default_password", QString());
        if (QString(c.where).contains("hospital")) {
            EXPECT_NO_THROW(openHospital());
            EXPECT_TRUE(QSqlDatabase::database(conn::hospital, false).isOpen());
        }
        delete TMoHosVardolaFrm::instance();
    }
}

// No statement of the program loads a file of the workstation, so none of its connections hands one
// to a server that asks (a hostile server behind the hospital's gateway could ask for any file).
TEST_F(Connections, NoConnectionHandsAFileOfTheWorkstationToTheServer) {
    if (!Tinyproxy::available()) GTEST_SKIP() << "no tinyproxy on this machine";
    const QString file = programDir->filePath("workstation-file.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a line of the workstation\n");
    }
    runSqlText(hcDb, "CREATE TABLE taken (line VARCHAR(200));");
    runSqlText(hospitalDb, "CREATE TABLE taken (line VARCHAR(200));");
    // The server itself allows it; only the client can refuse.
    runSqlText(QString(), "SET GLOBAL local_infile = 1;");

    Tinyproxy gateway(gatewayOptions());
    ASSERT_TRUE(gateway.start()) << gateway.log().toStdString();

    struct Case {
        const char* name;
        std::function<QString()> open; // gives the connection's name
    };
    const Case cases[] = {
        {"health centre",
         [] {
             TModuleFrm module;
             EXPECT_TRUE(module.connectNow());
             return conn::healthCentre;
         }},
        {"hospital",
         [] {
             TMoHosVardolaFrm::renew()->connect_MoConn();
             return conn::hospital;
         }},
        {"hospital through the gateway",
         [&] {
             useGateway(gateway);
             TMoHosVardolaFrm::renew()->connect_MoConn();
             return conn::hospital;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString connection = c.open();
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        ASSERT_TRUE(db.isOpen()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        EXPECT_FALSE(q.exec(QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE taken").arg(file)))
            << "the file was sent";
        QSqlQuery taken(db);
        ASSERT_TRUE(taken.exec(QStringLiteral("SELECT COUNT(*) FROM taken")) && taken.next())
            << taken.lastError().text().toStdString();
        EXPECT_EQ(taken.value(0).toInt(), 0);
    }
}
