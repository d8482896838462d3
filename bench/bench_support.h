#pragma once
// Shared by the benchmark programs: a fresh health-centre database on the private server of
// scripts/db, and a reporter that prints the program's figure beside its floor.
#include "data/sql.h"
#include "support/test_db.h"

#include <QSqlDatabase>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <mysql.h>
#include <string>
#include <vector>

namespace pexa::bench {

// Creates the database from the schema plus seed SQL and points the health-centre connection at it.
// Returns an empty name (after saying why) when no server is running.
inline QString openDatabase(const char* seedSql) {
    const test::Server s = test::Server::fromEnvironment();
    if (!s.available()) {
        std::fprintf(stderr,
                     "Start the private server first: set -a; eval \"$(scripts/db start /tmp/pexa-bench)\"; set +a\n");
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
    if (!mysql_real_connect(m, s.host.toUtf8().constData(), s.user.toUtf8().constData(),
                            s.password.toUtf8().constData(), database.toUtf8().constData(), unsigned(s.port), nullptr,
                            0)) {
        state.SkipWithError(mysql_error(m));
        mysql_close(m);
        return nullptr;
    }
    mysql_set_character_set(m, "utf8mb4");
    return m;
}

// A figure of the program and the benchmark that is its floor, by their function names.
struct Pair {
    std::string what, program, floor;
};

// Prints each program figure beside its floor and their ratio. With repetitions the medians are
// compared; run the repetitions interleaved (runAll does) so a busy machine weighs on both alike.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Pair> pairs) : pairs_(std::move(pairs)) {}
    // The first benchmark registered against the second (runs in that order, not interleaved).
    explicit RatioReporter(const char* what) : what_(what) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
            const std::string& name = r.run_name.function_name;
            if (!times_.count(name)) order_.push_back(name);
            times_[name] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::vector<Pair> pairs = pairs_;
        if (pairs.empty() && order_.size() == 2) pairs.push_back({what_, order_[0], order_[1]});
        for (const Pair& p : pairs) {
            const auto a = times_.find(p.program), b = times_.find(p.floor);
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            std::printf("%s: program %.3f ms, floor %.3f ms, ratio %.2f\n", p.what.c_str(), a->second, b->second,
                        a->second / b->second);
        }
    }

private:
    std::vector<Pair> pairs_;
    std::string what_;
    std::vector<std::string> order_;
    std::map<std::string, double> times_;
};

// Runs the registered benchmarks with the ratio reporter, repetitions interleaved at random (when
// asked and the command line does not say otherwise).
inline void runAll(int& argc, char** argv, RatioReporter& reporter, bool interleave = true) {
    std::vector<char*> args(argv, argv + argc);
    static char interleaveFlag[] = "--benchmark_enable_random_interleaving=true";
    bool given = false;
    for (char* a : args)
        given = given || std::string(a).rfind("--benchmark_enable_random_interleaving", 0) == 0;
    if (interleave && !given) args.push_back(interleaveFlag);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

inline void runAll(int& argc, char** argv, const char* what) {
    RatioReporter reporter(what);
    runAll(argc, argv, reporter, false);
}

inline void runAll(int& argc, char** argv, std::vector<Pair> pairs) {
    RatioReporter reporter(std::move(pairs));
    runAll(argc, argv, reporter);
}

// The resident memory of this process in MB (0 where it cannot be read).
inline double residentMegabytes() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1) break;
    std::fclose(f);
    return kb / 1024.0;
}

} // namespace pexa::bench
