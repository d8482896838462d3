#pragma once

#include "data/sql.h"

#include <QObject>
#include <QString>
#include <memory>

namespace pexa {

// Runs the searches of a pick-list off the screen's thread, on a connection of its own made with
// the settings of another (the health-centre connection), so typing never waits for the database.
// Only the latest search counts: starting one cancels the statement still running on the server
// (KILL QUERY, sent from the source connection) and the rows of a superseded search never arrive.
// Destroying it cancels what runs, waits for its thread and closes its connection.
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
    void workerLoop();
    void runOne(quint64 id, const QString& statement, const Params& params);
    void deliver(quint64 id, const RowSet& part, bool first, bool last);
    void deliverFailure(quint64 id, const QString& message, const QString& code);
    void setRunning(bool running);
    // Cancels the statement on the server when it runs for a search older than the latest.
    void cancelStale();

    QString source_;
    std::unique_ptr<Shared> shared_;
    quint64 latest_ = 0; // the latest search this side knows of
    bool running_ = false;
};

} // namespace pexa
