// Patient searches over a population of 100,000 persons through the search screen's own path (the
// box, the background search, the model, the grid), each against the same SQL sent as plain text
// through the MariaDB C client:
//   - a narrow search (a name about one person in a thousand carries): until the whole list is in;
//   - a broad search (one Thai letter, tens of thousands of rows): until the first screenful shows,
//     and until the whole list is in; the resident memory after it;
//   - a typing burst (five letters 12 ms apart through the real box, the event loop free between
//     them): from the last key to the final list, against the SQL time of the last search.
// While the screen works a 2 ms timer records its own lateness: the longest time the event loop
// was blocked (max_block_ms; its _max row is the longest of all repetitions).
// Needs the private server of scripts/db (PEXA_DB_* variables), e.g.:
//   set -a; eval "$(scripts/db start /tmp/pexa-bench)"; set +a; QT_QPA_PLATFORM=offscreen
//   build/bench/bench_patient_search
#include "bench_support.h"
#include "event_loop_watch.h"
#include "search/search_pt.h"
#include "support/gui.h"
#include "ui/application.h"
#include "ui/rows_model.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

using namespace pexa;
using pexa::bench::BlockWatch;
using pexa::bench::waitFor;

namespace {
QString g_db;
TSearchPtFrm* g_screen = nullptr;

const char* populationSql =
    "INSERT INTO village (village_id, village_moo, village_name) SELECT seq, seq, concat('บ้าน', seq) FROM seq_1_to_20;"
    "INSERT INTO house (house_id, address, village_id) SELECT seq, concat(seq, '/1'), 1 + seq % 20 FROM seq_1_to_30000;"
    "INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, death, house_id, village_id) "
    "SELECT seq, lpad(seq, 9, '0'), concat('3', lpad(seq, 12, '0')), IF(seq % 2, 'นาย', 'นาง'), "
    "concat(ELT(1 + seq % 5, 'สมศักดิ์', 'มาลี', 'สมชาย', 'วันดี', 'ประเสริฐ'), seq % 1000), "
    "concat('ใจดี', seq % 777), IF(seq % 97 = 0, 'y', 'n'), 1 + seq % 30000, 1 + seq % 20 FROM seq_1_to_100000;";

QByteArray searchSql(const QString& typed) {
    return QStringLiteral(
               "SELECT person.cid, person.pname, concat(ifnull(person.fname, ''), ' ', ifnull(person.lname, '')) AS "
               "ptname, house.address, village.village_moo, village.village_name, person.patient_hn "
               "FROM person LEFT JOIN house ON house.house_id = person.house_id "
               "LEFT JOIN village ON village.village_id = person.village_id "
               "WHERE ifnull(person.death, '') <> 'y' "
               "AND concat(ifnull(person.fname, ''), ifnull(person.cid, ''), ifnull(person.patient_hn, '')) LIKE "
               "'%%1%' AND ifnull(person.lname, '') LIKE '%%'")
        .arg(typed)
        .toUtf8();
}

const QString narrow = QStringLiteral("สมศักดิ์99");
const QString broad = QStringLiteral("ส");
const QString burst = QStringLiteral("สมชาย");

QLineEdit* box() {
    return g_screen->findChild<QLineEdit*>(QStringLiteral("cxTextEdit1"));
}
QTableView* grid() {
    return g_screen->findChild<QTableView*>(QStringLiteral("cxGrid1"));
}

void waitMs(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Puts a text that matches nobody in the box and waits for its (empty) list, so the next typing
// starts from an idle screen, the whole text selected for replacing.
void resetScreen() {
    box()->setText(QStringLiteral("~"));
    waitFor([] { return !g_screen->isSearching(); });
    box()->selectAll();
}

// Rows the grid shows at once.
int screenful() {
    const int rowHeight = std::max(1, grid()->verticalHeader()->defaultSectionSize());
    return std::max(1, grid()->viewport()->height() / rowHeight);
}

// Types `text` a letter at a time, `gapMs` apart with the event loop running in between, and waits
// until `done`. Returns the milliseconds from the last key to `done`.
template <typename F> double typeAndWait(const QString& text, int gapMs, F&& done) {
    for (int i = 0; i + 1 < text.size(); ++i) {
        test::typeText(box(), text.mid(i, 1));
        waitMs(gapMs);
    }
    QElapsedTimer t;
    t.start();
    test::typeText(box(), text.right(1));
    waitFor(done);
    QCoreApplication::processEvents(); // lays the grid out and paints it
    return t.nsecsElapsed() / 1e6;
}

void runThroughScreen(benchmark::State& state, const QString& text, int gapMs, bool wholeList) {
    BlockWatch watch;
    int rows = 0;
    const int firstRows = screenful();
    for (auto _ : state) {
        resetScreen();
        watch.start();
        const double ms = typeAndWait(text, gapMs, [&] {
            return wholeList ? !g_screen->isSearching() : g_screen->QrSePt()->rowCount() >= firstRows;
        });
        state.SetIterationTime(ms / 1000.0);
        waitFor([] { return !g_screen->isSearching(); });
        rows = g_screen->QrSePt()->heldRows();
    }
    state.counters["rows"] = rows;
    state.counters["max_block_ms"] = watch.stop();
    state.counters["rss_mb"] = bench::residentMegabytes();
}

void BM_NarrowSearchThroughScreen(benchmark::State& state) {
    runThroughScreen(state, narrow, 0, true);
}
void BM_BroadFirstScreenfulThroughScreen(benchmark::State& state) {
    runThroughScreen(state, broad, 0, false);
}
void BM_BroadWholeListThroughScreen(benchmark::State& state) {
    runThroughScreen(state, broad, 0, true);
}
void BM_TypingBurstThroughScreen(benchmark::State& state) {
    runThroughScreen(state, burst, 12, true);
}

void plainSql(benchmark::State& state, const QString& typed) {
    MYSQL* m = bench::openClient(g_db, state);
    if (!m) return;
    const QByteArray sql = searchSql(typed);
    unsigned long long rows = 0;
    for (auto _ : state) {
        if (mysql_real_query(m, sql.constData(), sql.size()) != 0) {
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

void BM_NarrowSearchPlainSql(benchmark::State& state) {
    plainSql(state, narrow);
}
void BM_BroadSearchPlainSql(benchmark::State& state) {
    plainSql(state, broad);
}
void BM_LastSearchOfBurstPlainSql(benchmark::State& state) {
    plainSql(state, burst);
}

// Each figure in five repetitions, interleaved at random with the others; the medians are compared.
// A run through the screen waits for an idle screen first, so it counts iterations, not time.
constexpr int repetitions = 5;
constexpr int screenIterations = 20;
void throughScreen(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(screenIterations)->Repetitions(repetitions);
    // The longest block of all repetitions matters, not the typical one.
    b->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
    b->ReportAggregatesOnly(true);
}
void plain(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MinTime(0.5)->Repetitions(repetitions)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_NarrowSearchThroughScreen)->Apply(throughScreen);
BENCHMARK(BM_NarrowSearchPlainSql)->Apply(plain);
BENCHMARK(BM_BroadFirstScreenfulThroughScreen)->Apply(throughScreen);
BENCHMARK(BM_BroadWholeListThroughScreen)->Apply(throughScreen);
BENCHMARK(BM_BroadSearchPlainSql)->Apply(plain);
BENCHMARK(BM_TypingBurstThroughScreen)->Apply(throughScreen);
BENCHMARK(BM_LastSearchOfBurstPlainSql)->Apply(plain);

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    g_db = bench::openDatabase(populationSql);
    if (g_db.isEmpty()) return 1;
    // The health-centre connection is open in the program from the login on.
    sql::database(conn::healthCentre);
    std::printf("resident memory before searching: %.1f MB\n", bench::residentMegabytes());
    {
        TSearchPtFrm screen;
        screen.resize(1366, 768);
        screen.show();
        g_screen = &screen;
        bench::runAll(
            argc, argv,
            {{"narrow search, whole list", "BM_NarrowSearchThroughScreen", "BM_NarrowSearchPlainSql"},
             {"broad search, first screenful", "BM_BroadFirstScreenfulThroughScreen", "BM_BroadSearchPlainSql"},
             {"broad search, whole list", "BM_BroadWholeListThroughScreen", "BM_BroadSearchPlainSql"},
             {"typing burst, last key to final list", "BM_TypingBurstThroughScreen", "BM_LastSearchOfBurstPlainSql"}});
        g_screen = nullptr;
    }
    bench::closeDatabase(g_db);
    return 0;
}
