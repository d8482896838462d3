#pragma once

#include "data/sql.h"

#include <QObject>
#include <QString>
#include <memory>

namespace pexa {

class LooseThread;

// Runs the searches of a pick-list off the screen's thread, on a connection of its own made with
// the settings of another (the health-centre connection), so typing never waits for the database.
// Only the latest search counts: starting one cancels the statement still running on the server
// (KILL QUERY, sent by a thread of its own on a second connection with short time-outs) and the rows
// of a superseded search never arrive. The screen's thread never waits on the network: destroying
// it asks the server to cancel what runs and waits a fraction of a second for its threads; a thread
// still held up by the server is left to end by itself (at the latest at the connection's time-out),
// closing its connection.
class BackgroundSearch : public QObject {
    Q_OBJECT
public:
    explicit BackgroundSearch(const QString& sourceConnection = conn::healthCentre, QObject* parent = nullptr);
    ~BackgroundSearch() override;

    // Starts a read, superseding any other.
    void start(const QString& statement, const Params& params);
    // Drops the running search: its rows will not arrive.
    void cancel();
    // Whether the latest search is still running.
    bool isRunning() const { return running_; }

signals:
    // The rows of the latest search, in parts; the first part (possibly empty) replaces the list.
    void rowsArrived(const pexa::RowSet& part, bool first);
    // The latest search failed; the list stays as it was.
    void failed(const QString& message, const QString& nativeCode);
    void runningChanged(bool running);

private:
    struct Shared;
    // The threads' work: they hold the shared state, never this object.
    static void workerLoop(const std::shared_ptr<Shared>& s);
    static void runOne(Shared& s, quint64 id, const QString& statement, const Params& params);
    static void cancelLoop(const std::shared_ptr<Shared>& s);
    void deliver(quint64 id, const RowSet& part, bool first, bool last);
    void deliverFailure(quint64 id, const QString& message, const QString& code);
    void setRunning(bool running);

    std::shared_ptr<Shared> shared_;
    std::unique_ptr<LooseThread> worker_;
    std::unique_ptr<LooseThread> canceller_;
    quint64 latest_ = 0; // the latest search this side knows of
    bool running_ = false;
};

} // namespace pexa
