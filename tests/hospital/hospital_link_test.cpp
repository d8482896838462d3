// The hospital connection through the hospital's HTTP gateway (a real tinyproxy with Basic
// authentication on 127.0.0.1), opened from the online-service sub-menu.
#include "data/mo_hos_vardola.h"
#include "data/settings.h"
#include "data/sql.h"
#include "hospital/se_hos_var_dola.h"
#include "hospital/service_vardola_hos.h"
#include "hospital_fixture.h"
#include "support/gui.h"
#include "support/tinyproxy.h"
#include "ui/rows_model.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace pexa;
using namespace pexa::test;

namespace {

// Handed to the proxy and stored as the tunnel password. The error tests also look for this exact
// text in messages, so it must be a string that could not turn up there by chance.
const QString gatewayPassword = QStringLiteral("gateway-secret");

// SetUp fills the hospital database, starts the proxy and points the site settings at both. The
// tests then drive the screens as a user would and compare the results with the seeded rows, the
// Qt connection and the proxy's log.
class HospitalLink : public DbTest {
protected:
    bool wantsHospital() const override { return true; }
    // Read by SetUp and not by a constructor, so the override of a derived fixture takes effect.
    // Ten minutes keeps the gateway from dropping tunnels in the ordinary tests.
    virtual int idleTimeoutSeconds() const { return 600; }

    void SetUp() override {
        DbTest::SetUp();
        // A person with a zero visit date, as Hosxp data has them.
        runSqlText(hospitalDb, hospitalRowsSql() + "SET SESSION sql_mode = '';"
                                                   "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate) VALUES "
                                                   "('{Z1}', '000000000001', 'H02', '0000-00-00');");
        // The skip leaves SetUp at once and the test body does not run, but TearDown still does,
        // with `proxy` null and no site settings written.
        if (!Tinyproxy::available()) GTEST_SKIP() << "no tinyproxy on this machine";
        Tinyproxy::Options o;
        o.password = gatewayPassword;
        o.connectPort = server.port;
        o.idleTimeoutSeconds = idleTimeoutSeconds();
        proxy = std::make_unique<Tinyproxy>(o);
        ASSERT_TRUE(proxy->start()) << proxy->log().toStdString();

        // Host and port name the database server as the gateway has to dial it. The tunnel values
        // name the gateway itself and its own login.
        const QString h = QStringLiteral("hospital");
        site::setValue(h, "host", "127.0.0.1");
        site::setValue(h, "port", QString::number(server.port));
        site::setValue(h, "database", hospitalDb);
        site::setValue(h, "user", server.user);
        site::setSecret(h, "password", server.password);
        site::setValue(h, "tunnel_url", proxy->url());
        site::setValue(h, "tunnel_user", o.user);
        site::setSecret(h, "tunnel_password", gatewayPassword);
    }
    void TearDown() override {
        // The connection goes first, then the gateway it runs through, then the base fixture. If
        // nothing connected, the instance may be null, and deleting null does nothing.
        delete TMoHosVardolaFrm::instance();
        proxy.reset();
        DbTest::TearDown();
    }

    // Presses the history button; the history screen that opens is handed to `use` and closed.
    // Returns the name of the window that opened (the history or the error box) and the error text.
    QString pressHistory(TSe_HosVarDolaFrm& menu, const std::function<void(TService_VardolaHosFrm&)>& use,
                         QString* error = nullptr) {
        QString opened;
        // Registered before the click, because the modal window keeps click() from returning until
        // it is closed. `opened` is therefore filled when it is returned, and stays empty if no
        // window came up.
        onNextModal([&](QWidget* w) {
            opened = w->objectName();
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (error) *error = box->text();
                box->accept();
            } else if (auto* screen = qobject_cast<TService_VardolaHosFrm*>(w)) {
                if (use) use(*screen);
                clickNamed(w, "Image1");
            }
        });
        menu.findChild<QToolButton*>("cxButton2")->click();
        return opened;
    }

    // Callers read the models straight after this returns, so the search has to be complete within
    // the click.
    static void search(TService_VardolaHosFrm& f, const QString& cid) {
        f.findChild<QLineEdit*>("CidEdit")->setText(cid);
        f.findChild<QPushButton*>("SearchButton")->click();
    }

    std::unique_ptr<Tinyproxy> proxy;
};

TEST_F(HospitalLink, TheSubMenuOpensTheHistoryThroughTheGatewayWithThaiTextIntact) {
    TSe_HosVarDolaFrm menu;
    menu.show();
    // Starting values that no expectation accepts: if the history never opens, or the person with
    // the zero date does not give one row with a null date, the checks below fail.
    int visits = -1;
    QString name, zeroDate = "not read";
    QStringList drugs;
    const QString opened = pressHistory(menu, [&](TService_VardolaHosFrm& f) {
        search(f, personCid);
        visits = f.visits()->rowCount();
        name = f.findChild<QLabel*>("NameLabel")->text();
        // Row 0 is the visit of 12 January. Its three items give two names, as 3000001 has no row
        // in drugitems.
        f.findChild<QTableView*>("VisitGrid")->selectRow(0);
        for (int r = 0; r < f.drugs()->rowCount(); ++r)
            drugs << f.drugs()->row(r).text("name");
        search(f, "1100000000029");
        if (f.visits()->rowCount() == 1 && f.visits()->row(0).isNull("vstdate"))
            zeroDate = f.visits()->index(0, 1).data().toString();
    });
    ASSERT_EQ(opened, "TService_VardolaHosFrm");
    EXPECT_EQ(visits, 10);
    EXPECT_EQ(name, personName);
    // Sorted so that the order of the grid does not matter.
    drugs.sort();
    EXPECT_EQ(drugs, QStringList({"Paracetamol", "ฟ้าทะลายโจร"}));
    EXPECT_EQ(zeroDate, "") << "a zero date is not read as empty";

    // The driver dialled the forwarder, which went through the gateway.
    ASSERT_NE(TMoHosVardolaFrm::instance(), nullptr);
    EXPECT_TRUE(TMoHosVardolaFrm::instance()->tunnelled());
    // Passing false looks the connection up without opening it.
    const QSqlDatabase db = QSqlDatabase::database(conn::hospital, false);
    EXPECT_EQ(db.hostName(), "127.0.0.1");
    EXPECT_NE(db.port(), server.port);
    EXPECT_TRUE(proxy->log().contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(server.port)))
        << proxy->log().toStdString();
    EXPECT_TRUE(menu.isVisible());
}

TEST_F(HospitalLink, ARefusingOrStoppedGatewayIsReportedAndTheSubMenuStaysUsable) {
    TSe_HosVarDolaFrm menu;
    menu.show();
    // Each case breaks one thing, expects `why` in the error text, then mends it so that the next
    // case starts from a working gateway.
    struct Case {
        const char* name;
        std::function<void()> breakIt, mendIt;
        QString why;
    } cases[] = {
        {"wrong gateway password", [] { site::setSecret("hospital", "tunnel_password", "not-the-gateway-password"); },
         [] { site::setSecret("hospital", "tunnel_password", gatewayPassword); }, "401 Unauthorized"},
        {"gateway stopped", [this] { proxy->stop(); }, [this] { ASSERT_TRUE(proxy->start()); }, "cannot be reached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakIt();
        QString error;
        EXPECT_EQ(pressHistory(menu, nullptr, &error), "pexaErrorBox");
        EXPECT_TRUE(error.contains("Hospital gateway")) << error.toStdString();
        EXPECT_TRUE(error.contains(c.why)) << error.toStdString();
        for (const QString& secret : {QStringLiteral("not-the-gateway-password"), gatewayPassword, server.password})
            EXPECT_FALSE(error.contains(secret)) << "a password was shown";
        EXPECT_TRUE(menu.isVisible());

        c.mendIt();
        // The same menu object is used again, which shows that a failed attempt leaves nothing
        // behind that blocks the next one.
        EXPECT_EQ(pressHistory(menu, [](TService_VardolaHosFrm& f) { search(f, personCid); }),
                  "TService_VardolaHosFrm");
    }
}

// A gateway that closes idle tunnels after two seconds.
class HospitalLinkIdle : public HospitalLink {
protected:
    int idleTimeoutSeconds() const override { return 2; }
};

TEST_F(HospitalLinkIdle, TheNextSearchWorksAfterTheGatewayDroppedAnIdleTunnel) {
    // Connects without the sub-menu, so the screen can stay open, not modal, while the tunnel goes
    // idle.
    TMoHosVardolaFrm::renew()->connect_MoConn();
    TService_VardolaHosFrm f;
    f.show();
    search(f, personCid);
    ASSERT_EQ(f.visits()->rowCount(), 10);

    // Without this wait the next search would still find a live tunnel and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return proxy->log().contains("Idle Timeout"); }, 20000)) << proxy->log().toStdString();
    QString error = "none";
    // An error box would block the search below, so it is accepted and its name kept for the check
    // at the end.
    onNextModal(
        [&error](QWidget* w) {
            error = w->objectName();
            if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
        },
        3000);
    search(f, "1100000000029");
    EXPECT_EQ(f.visits()->rowCount(), 1);
    f.findChild<QTableView*>("VisitGrid")->selectRow(0);
    // The visit with the zero date has no rows in opitemrece.
    EXPECT_EQ(f.drugs()->rowCount(), 0);
    search(f, personCid);
    EXPECT_EQ(f.visits()->rowCount(), 10);
    EXPECT_EQ(error, "none") << "an error was shown";
    // The watch for an error box was never needed: it is withdrawn.
    EXPECT_EQ(cancelPendingModalActions(), 1);
}

} // namespace
