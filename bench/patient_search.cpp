// One patient search over a population of 100,000 persons: through the search screen's own code path
// (the query, the model, the grid) against the same SQL sent as plain text through the MariaDB C client.
// Needs the private server of scripts/db (PEXA_DB_* variables), e.g.:
//   set -a; eval "$(scripts/db start /tmp/pexa-bench)"; set +a; QT_QPA_PLATFORM=offscreen build/bench/bench_patient_search
#include "ui/application.h"
#include "ui/rows_model.h"
#include "bench_support.h"
#include "search/search_pt.h"

#include <QLineEdit>

using namespace pexa;

namespace {
QString g_db;
// The typed text: part of a given name that about one person in a thousand carries.
const QString typed = QStringLiteral("สมศักดิ์99");

const char* populationSql =
    "INSERT INTO village (village_id, village_moo, village_name) SELECT seq, seq, concat('บ้าน', seq) FROM seq_1_to_20;"
    "INSERT INTO house (house_id, address, village_id) SELECT seq, concat(seq, '/1'), 1 + seq % 20 FROM seq_1_to_30000;"
    "INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, death, house_id, village_id) "
    "SELECT seq, lpad(seq, 9, '0'), concat('3', lpad(seq, 12, '0')), IF(seq % 2, 'นาย', 'นาง'), "
    "concat(ELT(1 + seq % 5, 'สมศักดิ์', 'มาลี', 'สมชาย', 'วันดี', 'ประเสริฐ'), seq % 1000), "
    "concat('ใจดี', seq % 777), IF(seq % 97 = 0, 'y', 'n'), 1 + seq % 30000, 1 + seq % 20 FROM seq_1_to_100000;";

const char* searchSql =
    "SELECT person.cid, person.pname, concat(ifnull(person.fname, ''), ' ', ifnull(person.lname, '')) AS ptname, "
    "house.address, village.village_moo, village.village_name, person.patient_hn "
    "FROM person LEFT JOIN house ON house.house_id = person.house_id "
    "LEFT JOIN village ON village.village_id = person.village_id "
    "WHERE ifnull(person.death, '') <> 'y' "
    "AND concat(ifnull(person.fname, ''), ifnull(person.cid, ''), ifnull(person.patient_hn, '')) LIKE '%สมศักดิ์99%' "
    "AND ifnull(person.lname, '') LIKE '%%'";

void BM_SearchThroughScreen(benchmark::State& state) {
    TSearchPtFrm f;
    f.show();
    auto* box = f.findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"));
    box->setText(typed);
    int rows = 0;
    for (auto _ : state) {
        f.search();
        rows = f.QrSePt()->rowCount();
    }
    state.counters["rows"] = rows;
}

void BM_SearchPlainSql(benchmark::State& state) {
    MYSQL* m = bench::openClient(g_db, state);
    if (!m) return;
    unsigned long long rows = 0;
    for (auto _ : state) {
        if (mysql_query(m, searchSql) != 0) {
            state.SkipWithError(mysql_error(m));
            break;
        }
        MYSQL_RES* r = mysql_store_result(m);
        rows = mysql_num_rows(r);
        mysql_free_result(r);
    }
    state.counters["rows"] = double(rows);
    mysql_close(m);
}

BENCHMARK(BM_SearchThroughScreen)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_SearchPlainSql)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    g_db = bench::openDatabase(populationSql);
    if (g_db.isEmpty()) return 1;
    bench::runAll(argc, argv, "patient search (100,000 persons)");
    bench::closeDatabase(g_db);
    return 0;
}
