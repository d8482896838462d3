#include "search/background_search.h"

#include "kit/loose_thread.h"

#include <QAtomicInteger>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSqlDatabase>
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
// The longest the screen waits for the threads when the search goes.
constexpr int stopWaitMs = 300;
// The cancel's connection gives up soon: a server that does not take the cancel is left to its own
// time-outs, and the search to its connection's.
const QString cancelTimeouts =
    QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=1;MYSQL_OPT_READ_TIMEOUT=1;MYSQL_OPT_WRITE_TIMEOUT=1");

struct ConnectionSettings {
    QString driver, host, database, user, password, options;
    int port = 0;
};

QAtomicInteger<quint64> g_connections;

// The source's connect options with the cancel's time-outs in place of its own.
QString withCancelTimeouts(const QString& options) {
    QStringList kept;
    for (const QString& option : options.split(u';', Qt::SkipEmptyParts))
        if (!option.section(u'=', 0, 0).trimmed().endsWith(QLatin1String("_TIMEOUT"), Qt::CaseInsensitive))
            kept << option;
    kept << cancelTimeouts;
    return kept.join(u';');
}

// The list of connections belongs to the whole program: a thread held up by the server may come
// back to it while the program shuts down (see LooseThread).
void addConnection(const QString& name, const ConnectionSettings& s, const QString& options) {
    const auto program = LooseThread::holdProgram();
    QSqlDatabase db = QSqlDatabase::addDatabase(s.driver, name);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setDatabaseName(s.database);
    db.setUserName(s.user);
    db.setPassword(s.password);
    db.setConnectOptions(options);
}

void removeConnection(const QString& name) {
    const auto program = LooseThread::holdProgram();
    sql::forgetStatements(name);
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}
} // namespace

struct BackgroundSearch::Shared {
    std::mutex mutex;
    std::condition_variable wake;       // the worker: a request, a stop, a cancel that has been sent
    std::condition_variable cancelWake; // the canceller: a cancel wanted, a stop
    struct Request {
        quint64 id;
        QString statement;
        Params params;
    };
    std::optional<Request> pending;
    quint64 latest = 0;        // the newest search asked for
    quint64 onServer = 0;      // the search whose statement runs on the server now, 0 for none
    qulonglong serverId = 0;   // the worker connection's id on the server
    bool cancelWanted = false; // the statement on the server is to be cancelled
    bool cancelling = false;   // a cancel is on its way: the worker starts no statement meanwhile
    bool stopping = false;
    BackgroundSearch* owner = nullptr; // where results go; none once it is going
    ConnectionSettings settings;
    QString connection;       // the worker's own connection name
    QString cancelConnection; // the canceller's

    // With the mutex held: has the statement on the server cancelled when it runs for a search older
    // than the latest (or for any, when stopping).
    void cancelStale() {
        if (onServer == 0 || (!stopping && onServer == latest)) return;
        cancelWanted = true;
        cancelWake.notify_all();
    }
};

BackgroundSearch::BackgroundSearch(const QString& sourceConnection, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    // The settings are read here: a connection may only be touched from the thread that made it.
    const QSqlDatabase db = QSqlDatabase::database(sourceConnection, false);
    ConnectionSettings& s = shared_->settings;
    s.driver = db.driverName();
    s.host = db.hostName();
    s.port = db.port();
    s.database = db.databaseName();
    s.user = db.userName();
    s.password = db.password();
    s.options = db.connectOptions();
    const quint64 n = ++g_connections;
    shared_->connection = QStringLiteral("pexa_search_%1").arg(n);
    shared_->cancelConnection = QStringLiteral("pexa_search_%1_cancel").arg(n);
    shared_->owner = this;
    worker_ = std::make_unique<LooseThread>([s = shared_] { workerLoop(s); });
    canceller_ = std::make_unique<LooseThread>([s = shared_] { cancelLoop(s); });
}

BackgroundSearch::~BackgroundSearch() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->owner = nullptr;
        shared_->pending.reset();
        shared_->latest = 0;
        shared_->cancelStale();
    }
    shared_->wake.notify_all();
    shared_->cancelWake.notify_all();
    // The cancel ends a statement the server holds within the wait, unless the server itself is held up.
    const QDeadlineTimer deadline(stopWaitMs);
    worker_->finish(int(deadline.remainingTime()));
    canceller_->finish(int(deadline.remainingTime()));
}

void BackgroundSearch::start(const QString& statement, const Params& params) {
    {
        std::lock_guard lock(shared_->mutex);
        latest_ = ++shared_->latest;
        shared_->pending = Shared::Request{latest_, statement, params};
        shared_->cancelStale();
    }
    shared_->wake.notify_all();
    setRunning(true);
}

void BackgroundSearch::cancel() {
    {
        std::lock_guard lock(shared_->mutex);
        latest_ = ++shared_->latest;
        shared_->pending.reset();
        shared_->cancelStale();
    }
    setRunning(false);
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

void BackgroundSearch::workerLoop(const std::shared_ptr<Shared>& s) {
    addConnection(s->connection, s->settings, s->settings.options);
    for (;;) {
        Shared::Request r;
        {
            std::unique_lock lock(s->mutex);
            s->wake.wait(lock, [&] { return s->stopping || s->pending.has_value(); });
            if (s->stopping) break;
            r = std::move(*s->pending);
            s->pending.reset();
        }
        runOne(*s, r.id, r.statement, r.params);
    }
    removeConnection(s->connection);
}

void BackgroundSearch::runOne(Shared& s, quint64 id, const QString& statement, const Params& params) {
    auto superseded = [&] {
        std::lock_guard lock(s.mutex);
        return s.stopping || s.latest != id;
    };
    // Posted under the lock the owner's destructor takes, so the owner is there to receive it.
    auto post = [&](auto deliver) {
        std::lock_guard lock(s.mutex);
        if (!s.owner) return;
        BackgroundSearch* to = s.owner;
        QMetaObject::invokeMethod(
            to, [to, deliver = std::move(deliver)] { deliver(to); }, Qt::QueuedConnection);
    };
    // A cancel meant for the search before may still hit this one: then it runs again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            sql::database(s.connection); // opens it when needed
            {
                std::unique_lock lock(s.mutex);
                // A cancel on its way is meant for the statement before this one.
                s.wake.wait(lock, [&] { return s.stopping || !s.cancelling; });
                if (s.stopping || s.latest != id) return;
                s.serverId = sql::connectionId(s.connection);
                s.onServer = id;
            }
            struct OffServer {
                Shared& s;
                ~OffServer() {
                    std::lock_guard lock(s.mutex);
                    s.onServer = 0;
                }
            } offServer{s};
            sql::Reader reader(s.connection, statement, params);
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
                    post([id, part = std::move(part), first, last = !more](BackgroundSearch* to) {
                        to->deliver(id, part, first, last);
                    });
                    part = RowSet(reader.columns());
                    first = false;
                    sincePost.restart();
                }
                if (!more) return;
            }
        } catch (const DbError& e) {
            if (superseded()) return;
            if (e.nativeCode() == sql::cancelledCode && attempt + 1 < 3) continue;
            post([id, m = e.message(), c = e.nativeCode()](BackgroundSearch* to) { to->deliverFailure(id, m, c); });
            return;
        } catch (const std::exception& e) {
            post([id, m = QString::fromUtf8(e.what())](BackgroundSearch* to) { to->deliverFailure(id, m, QString()); });
            return;
        }
    }
}

void BackgroundSearch::cancelLoop(const std::shared_ptr<Shared>& s) {
    addConnection(s->cancelConnection, s->settings, withCancelTimeouts(s->settings.options));
    for (;;) {
        qulonglong target = 0;
        {
            std::unique_lock lock(s->mutex);
            s->cancelWake.wait(lock, [&] { return s->stopping || s->cancelWanted; });
            if (!s->cancelWanted) break;
            s->cancelWanted = false;
            // The statement may have ended meanwhile, or be the latest search's by now.
            if (s->onServer == 0 || (!s->stopping && s->onServer == s->latest)) continue;
            target = s->serverId;
            s->cancelling = true;
        }
        try {
            sql::cancelStatement(s->cancelConnection, target);
        } catch (const std::exception&) {
            // Not cancelled: a superseded search runs to its end and its rows are dropped.
        }
        {
            std::lock_guard lock(s->mutex);
            s->cancelling = false;
        }
        s->wake.notify_all();
    }
    removeConnection(s->cancelConnection);
}

} // namespace pexa
