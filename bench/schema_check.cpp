// The check of the health-centre database at login, on a database holding 2,000 tables besides the
// HIS's own (a real HIS has well over a thousand): the first check of a run (its three information_schema
// statements and the comparison), a check again at the next login (the fingerprint's statement alone),
// and, as the floor, the same three statements sent one after another as plain text through the
// MariaDB C client.
// Needs the private server of scripts/db (PEXA_DB_* variables), e.g.:
//   set -a; eval "$(scripts/db start /tmp/pexa-bench)"; set +a; build/bench/bench_schema_check
#include "bench_support.h"
#include "data/schema_manifest.h"

#include <QCoreApplication>

using namespace pexa;

namespace {
QString g_db;

// 2,000 tables of the kinds a HIS keeps (a key, texts, a number, a date), none of them the program's.
QByteArray otherTablesSql() {
    QByteArray sqlText;
    for (int i = 0; i < 2000; ++i)
        sqlText += QStringLiteral("CREATE TABLE his_other_%1 (id int NOT NULL, code varchar(20), name varchar(200), "
                                  "amount double, changed date, PRIMARY KEY (id), KEY ix_code (code)) "
                                  "ENGINE=InnoDB DEFAULT CHARSET=tis620 COLLATE=tis620_thai_ci;")
                       .arg(i, 4, 10, QChar(u'0'))
                       .toUtf8();
    return sqlText;
}

void BM_FirstCheck(benchmark::State& state) {
    for (auto _ : state) {
        const schema::Report r = schema::compare(schema::readFacts(conn::healthCentre, g_db));
        if (!r.ok()) state.SkipWithError("the fixture should pass the check");
    }
}

void BM_CheckAtNextLogin(benchmark::State& state) {
    schema::check(conn::healthCentre, g_db);
    for (auto _ : state)
        benchmark::DoNotOptimize(schema::check(conn::healthCentre, g_db));
}

// A statement with its names written in as literals.
QByteArray plainText(const schema::Statement& s) {
    QString text = s.text;
    for (const QVariant& p : s.params) {
        const int at = int(text.indexOf(u'?'));
        text.replace(at, 1, QStringLiteral("'%1'").arg(p.toString()));
    }
    return text.toUtf8();
}

void BM_StatementsAlone(benchmark::State& state) {
    MYSQL* m = bench::openClient(g_db, state);
    if (!m) return;
    QList<QByteArray> statements;
    for (const schema::Statement& s : schema::checkStatements(g_db))
        statements << plainText(s);
    for (auto _ : state) {
        for (const QByteArray& sqlText : statements) {
            if (mysql_real_query(m, sqlText.constData(), sqlText.size()) != 0) {
                state.SkipWithError(mysql_error(m));
                break;
            }
            mysql_free_result(mysql_store_result(m));
        }
    }
    mysql_close(m);
}

constexpr int repetitions = 5;
BENCHMARK(BM_FirstCheck)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_CheckAtNextLogin)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_StatementsAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    g_db = bench::openDatabase(otherTablesSql().constData());
    if (g_db.isEmpty()) return 1;
    sql::database(conn::healthCentre);
    bench::runAll(argc, argv,
                  {{"first check at login", "BM_FirstCheck", "BM_StatementsAlone"},
                   {"check at the next login", "BM_CheckAtNextLogin", "BM_StatementsAlone"}});
    bench::closeDatabase(g_db);
    return 0;
}
