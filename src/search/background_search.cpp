#include "search/background_search.h"

#include <QAtomicInteger>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QThread>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace pexa {

namespace {
// The first rows come in a small part so they show at once; the rest in larger parts. When rows
// trickle in from a slow scan, what has come is handed over after a short while. Rows are read a
// few at a time, so a superseded search stops soon.
constexpr int firstPartRows = 64;
constexpr int partRows = 2048;
constexpr int readStep = 8;
constexpr qint64 firstPartAfterMs = 50;
constexpr qint64 partAfterMs = 100;

struct ConnectionSettings {
    QString driver, host, database, user, password, options;
    int port = 0;
};

QAtomicInteger<quint64> g_connections;
} // namespace

struct BackgroundSearch::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    struct Request {
        quint64 id;
        QString statement;
        Params params;
    };
    std::optional<Request> pending;
    quint64 latest = 0;      // the newest search asked for
    quint64 onServer = 0;    // the search whose statement runs on the server now, 0 for none
    qulonglong serverId = 0; // the worker connection's id on the server
    bool stopping = false;
    ConnectionSettings settings;
    QString connection; // the worker's own connection name
    QThread* thread = nullptr;
};

BackgroundSearch::BackgroundSearch(const QString& sourceConnection, QObject* parent)
    : QObject(parent), source_(sourceConnection), shared_(std::make_unique<Shared>()) {
    // The settings are read here: a connection may only be touched from the thread that made it.
    const QSqlDatabase db = QSqlDatabase::database(source_, false);
    ConnectionSettings& s = shared_->settings;
    s.driver = db.driverName();
    s.host = db.hostName();
    s.port = db.port();
    s.database = db.databaseName();
    s.user = db.userName();
    s.password = db.password();
    s.options = db.connectOptions();
    shared_->connection = QStringLiteral("pexa_search_%1").arg(++g_connections);
    shared_->thread = QThread::create([this] { workerLoop(); });
    shared_->thread->setObjectName(QStringLiteral("pexa search"));
    shared_->thread->start();
}

BackgroundSearch::~BackgroundSearch() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->pending.reset();
        shared_->latest = 0;
    }
    cancelStale();
    shared_->wake.notify_all();
    shared_->thread->wait();
    delete shared_->thread;
}

void BackgroundSearch::start(const QString& statement, const Params& params) {
    {
        std::lock_guard lock(shared_->mutex);
        latest_ = ++shared_->latest;
        shared_->pending = Shared::Request{latest_, statement, params};
    }
    cancelStale();
    shared_->wake.notify_all();
    setRunning(true);
}

void BackgroundSearch::cancel() {
    {
        std::lock_guard lock(shared_->mutex);
        latest_ = ++shared_->latest;
        shared_->pending.reset();
    }
    cancelStale();
    setRunning(false);
}

void BackgroundSearch::cancelStale() {
    // Under the lock the worker cannot start its next statement, so the cancel reaches the stale
    // one (or an idle connection, where it does nothing).
    std::lock_guard lock(shared_->mutex);
    if (shared_->onServer == 0 || shared_->onServer == shared_->latest) return;
    try {
        sql::cancelStatement(source_, shared_->serverId);
    } catch (const std::exception&) {
        // Not cancelled: the stale search runs to its end and its rows are dropped.
    }
}

void BackgroundSearch::setRunning(bool running) {
    if (running_ == running) return;
    running_ = running;
    emit runningChanged(running);
}

void BackgroundSearch::deliver(quint64 id, const RowSet& part, bool first, bool last) {
    if (id != latest_) return;
    emit rowsArrived(part, first);
    if (last) setRunning(false);
}

void BackgroundSearch::deliverFailure(quint64 id, const QString& message, const QString& code) {
    if (id != latest_) return;
    setRunning(false);
    emit failed(message, code);
}

void BackgroundSearch::workerLoop() {
    const QString name = shared_->connection;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(shared_->settings.driver, name);
        db.setHostName(shared_->settings.host);
        db.setPort(shared_->settings.port);
        db.setDatabaseName(shared_->settings.database);
        db.setUserName(shared_->settings.user);
        db.setPassword(shared_->settings.password);
        db.setConnectOptions(shared_->settings.options);
        for (;;) {
            Shared::Request r;
            {
                std::unique_lock lock(shared_->mutex);
                shared_->wake.wait(lock, [this] { return shared_->stopping || shared_->pending.has_value(); });
                if (shared_->stopping) break;
                r = std::move(*shared_->pending);
                shared_->pending.reset();
            }
            runOne(r.id, r.statement, r.params);
        }
        sql::forgetStatements(name);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void BackgroundSearch::runOne(quint64 id, const QString& statement, const Params& params) {
    auto superseded = [&] {
        std::lock_guard lock(shared_->mutex);
        return shared_->stopping || shared_->latest != id;
    };
    auto post = [&](RowSet part, bool first, bool last) {
        QMetaObject::invokeMethod(
            this, [this, id, part = std::move(part), first, last] { deliver(id, part, first, last); },
            Qt::QueuedConnection);
    };
    // A cancel meant for the search before may still hit this one: then it runs again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            sql::database(shared_->connection); // opens it when needed
            {
                std::lock_guard lock(shared_->mutex);
                if (shared_->stopping || shared_->latest != id) return;
                shared_->serverId = sql::connectionId(shared_->connection);
                shared_->onServer = id;
            }
            struct OffServer {
                Shared& s;
                ~OffServer() {
                    std::lock_guard lock(s.mutex);
                    s.onServer = 0;
                }
            } offServer{*shared_};
            sql::Reader reader(shared_->connection, statement, params);
            RowSet part(reader.columns());
            bool first = true;
            QElapsedTimer sincePost;
            sincePost.start();
            for (;;) {
                const bool more = reader.read(part, readStep);
                if (superseded()) return;
                const int wanted = first ? firstPartRows : partRows;
                const qint64 after = first ? firstPartAfterMs : partAfterMs;
                if (!more || part.size() >= wanted || (part.size() > 0 && sincePost.elapsed() >= after)) {
                    post(std::move(part), first, !more);
                    part = RowSet(reader.columns());
                    first = false;
                    sincePost.restart();
                }
                if (!more) return;
            }
        } catch (const DbError& e) {
            if (superseded()) return;
            if (e.nativeCode() == sql::cancelledCode && attempt + 1 < 3) continue;
            QMetaObject::invokeMethod(
                this, [this, id, m = e.message(), c = e.nativeCode()] { deliverFailure(id, m, c); },
                Qt::QueuedConnection);
            return;
        } catch (const std::exception& e) {
            QMetaObject::invokeMethod(
                this, [this, id, m = QString::fromUtf8(e.what())] { deliverFailure(id, m, QString()); },
                Qt::QueuedConnection);
            return;
        }
    }
}

} // namespace pexa
