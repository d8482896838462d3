#pragma once

#include "data/settings.h"
#include "support/gui.h"
#include "support/test_db.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QMessageBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace pexa::test {

// A TCP port on the loopback address where nothing listens.
inline int closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

inline QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
    f.write(bytes);
}

// Two users of the health-centre system; passweb holds the hex MD5 of the password, in either case.
inline const QString usersSql = QStringLiteral(
    "INSERT INTO opduser (loginname, name, doctorcode, passweb) VALUES "
    "('nurse', 'Nurse One', '0001', MD5('secret-1')), ('doc', 'Doctor Two', '0002', UPPER(MD5('Pass-2')));");

// Types into a login's boxes, replacing what they held.
inline void fillLogin(QWidget* login, const QString& user, const QString& password) {
    auto* u = login->findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"));
    auto* p = login->findChild<QLineEdit*>(QStringLiteral("cxTextEdit2"));
    ASSERT_TRUE(u && p);
    u->clear();
    p->clear();
    typeText(u, user);
    typeText(p, password);
}

// Like onNextModal, but waits until the window on top satisfies `ready`. Polling (rather than
// waiting inside the action) keeps the action out of any event loop the screen runs itself.
inline void whenModal(std::function<bool(QWidget*)> ready, std::function<void(QWidget*)> action,
                      int timeoutMs = 10000) {
    auto* timer = new QTimer(qApp);
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        QWidget* top = QApplication::activeModalWidget();
        if (top && top->isVisible() && ready(top)) {
            timer->stop();
            timer->deleteLater();
            action(top);
        } else if (started->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the expected window did not come up in time";
        }
    });
    timer->start(10);
}

// Runs `action` on the login once its update check is over (it disables its panel meanwhile).
inline void onLoginReady(std::function<void(QWidget*)> action) {
    whenModal(
        [](QWidget* w) {
            QWidget* panel = w->findChild<QWidget*>(QStringLiteral("Panel1"));
            return w->objectName() == QLatin1String("TLoginFrm") && panel && panel->isEnabled();
        },
        std::move(action));
}

// Answers the next Yes/No question box, wherever it comes from.
inline void answerQuestion(QMessageBox::StandardButton which, QString* text = nullptr) {
    whenModal([](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
              [which, text](QWidget* w) {
                  if (text) *text = static_cast<QMessageBox*>(w)->text();
                  clickButton(w, which);
              });
}

// Watches for any modal window while it lives; records and closes each one it sees.
class ModalWatch {
public:
    ModalWatch() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                seen << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                   : w->objectName());
                w->close();
            }
        });
        timer_.start(20);
    }
    QStringList seen;

private:
    QTimer timer_;
};

// A tiny HTTP server on 127.0.0.1 that serves fixed answers by path and records what it was asked.
class HttpStub {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
    };

    HttpStub() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                serve(s);
        });
    }

    void route(const QString& path, const QByteArray& body, int status = 200) { answers_[path] = {status, body}; }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }

    QStringList paths;  // request paths in order
    QStringList agents; // User-Agent of each request

private:
    void serve(QTcpSocket* s) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            *buffer += s->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
            const QString path = QString::fromLatin1(request.value(1));
            QString agent;
            for (const QByteArray& l : lines)
                if (l.toLower().startsWith("user-agent:")) agent = QString::fromLatin1(l.mid(11).trimmed());
            paths << path;
            agents << agent;
            const Answer a = answers_.value(path, Answer{404, "not found"});
            QByteArray reply =
                "HTTP/1.1 " + QByteArray::number(a.status) + (a.status == 200 ? " OK" : " Error") +
                "\r\nContent-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(a.body.size()) +
                "\r\nConnection: close\r\n\r\n" + a.body;
            s->write(reply);
            s->disconnectFromHost();
        });
    }

    QTcpServer server_;
    QHash<QString, Answer> answers_;
};

} // namespace pexa::test
