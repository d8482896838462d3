#pragma once
// Shared by the benchmark programs: a fresh health-centre database on the private server of
// scripts/db, and a reporter that prints the program's figure beside its floor.
#include "data/sql.h"
#include "support/test_db.h"

#include <QSqlDatabase>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <mysql.h>

namespace pexa::bench {

// Creates the database from the schema plus seed SQL and points the health-centre connection at it.
// Returns an empty name (after saying why) when no server is running.
inline QString openDatabase(const char* seedSql) {
    const test::Server s = test::Server::fromEnvironment();
    if (!s.available()) {
        std::fprintf(stderr, "Start the private server first: set -a; eval \"$(scripts/db start /tmp/pexa-bench)\"; set +a\n");
        return {};
    }
    const QString name = test::createDatabase(QStringLiteral("bench"), {QStringLiteral("db/health_centre.sql")});
    test::runSqlText(name, QString::fromUtf8(seedSql));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn::healthCentre);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setDatabaseName(name);
    db.setUserName(s.user);
    db.setPassword(s.password);
    return name;
}

inline void closeDatabase(const QString& name) {
    QSqlDatabase::database(conn::healthCentre, false).close();
    test::dropDatabase(name);
}

// A MariaDB C client connection to the same database, for the plain-text floors.
inline MYSQL* openClient(const QString& database, benchmark::State& state) {
    const test::Server s = test::Server::fromEnvironment();
    MYSQL* m = mysql_init(nullptr);
    if (!mysql_real_connect(m, s.host.toUtf8().constData(), s.user.toUtf8().constData(), s.password.toUtf8().constData(),
                            database.toUtf8().constData(), unsigned(s.port), nullptr, 0)) {
        state.SkipWithError(mysql_error(m));
        mysql_close(m);
        return nullptr;
    }
    mysql_set_character_set(m, "utf8mb4");
    return m;
}

// Prints the first benchmark's time beside the second's (the floor) and their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(const char* what) : what_(what) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times_.push_back(r.GetAdjustedRealTime());
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (times_.size() == 2 && times_[1] > 0)
            std::printf("%s: program %.3f ms, floor %.3f ms, ratio %.2f\n", what_, times_[0], times_[1], times_[0] / times_[1]);
    }

private:
    const char* what_;
    std::vector<double> times_;
};

// Runs the registered benchmarks with the ratio reporter.
inline void runAll(int& argc, char** argv, const char* what) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter(what);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

} // namespace pexa::bench
