// The screening coverage overview over a population of 100,000 persons: the whole screen filling
// (choosing a month through the real box, the background searches for both programmes and for the
// first village's list, the tables and the charts) against the same three statements sent one after
// another as plain text through the MariaDB C client. While the screen fills, a 2 ms timer records
// the longest time the screen's event loop was blocked (max_block_ms).
// Needs the private server of scripts/db (PEXA_DB_* variables), e.g.:
//   set -a; eval "$(scripts/db start /tmp/pexa-bench)"; set +a; QT_QPA_PLATFORM=offscreen
//   build/bench/bench_screening_coverage
#include "screening/screening_coverage.h"
#include "bench_support.h"
#include "event_loop_watch.h"
#include "screening/screening_coverage_sql.h"
#include "ui/application.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QTimer>

using namespace pexa;
using pexa::bench::BlockWatch;
using pexa::bench::waitFor;

namespace {
QString g_db;
TScreening_coverageFrm* g_screen = nullptr;

// Twenty villages, three persons a house; ages spread evenly over ninety years; the women of 30 to 70 are the breast
// targets, a third with a project result and a fifth with a breast examination visit; two children
// in three screened in each key-age window ending in fiscal year 2567, one in seven of those with a
// suspected delay and half of the delays seen again. Every person has one unrelated visit as well.
const char* populationSql =
    "INSERT INTO village (village_id, village_moo, village_name) VALUES (1, '0', 'นอกเขต');"
    "INSERT INTO village (village_id, village_moo, village_name) SELECT seq + 1, seq, concat('บ้าน', seq) "
    "FROM seq_1_to_20;"
    "INSERT INTO house (house_id, address, village_id) SELECT seq, concat(seq, '/1'), 2 + seq % 20 "
    "FROM seq_1_to_30000;"
    "INSERT INTO pp_special_type (pp_special_type_id, pp_special_code, pp_special_type_name) VALUES "
    "(30, '1B0030', 'เต้านม ปกติ'), (200, '1B260', 'สมวัย'), (201, '1B261', 'สงสัยล่าช้า'), (146, '1B200', 'GM');"
    "INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, sex, birthdate, death, house_id, "
    "village_id, house_regist_type_id, person_discharge_id) "
    "SELECT seq, lpad(seq, 9, '0'), concat('3', lpad(seq, 12, '0')), IF(seq % 2, 'นาย', 'นาง'), "
    "concat('ชื่อ', seq % 1000), concat('สกุล', seq % 777), IF(seq % 2, '1', '2'), "
    "DATE_SUB('2024-09-30', INTERVAL (seq * 7919) % 32850 DAY), IF(seq % 101 = 0, 'y', 'n'), "
    "1 + (seq DIV 3) % 30000, 2 + (1 + (seq DIV 3) % 30000) % 20, 1, 9 FROM seq_1_to_100000;"
    "INSERT INTO person_bc_target (person_id) SELECT person_id FROM person WHERE sex = '2' "
    "AND TIMESTAMPDIFF(YEAR, birthdate, '2024-09-30') BETWEEN 30 AND 70;"
    "INSERT INTO person_bc_self_examination (person_bc_self_examination_id, person_id, examination_date) "
    "SELECT person_id, person_id, '2024-03-05' FROM person_bc_target WHERE person_id % 3 = 0;"
    "INSERT INTO ovst (hos_guid, vn, hn, vstdate) SELECT concat('{B', t.person_id, '}'), "
    "concat('9', lpad(t.person_id, 11, '0')), p.patient_hn, '2024-02-10' FROM person_bc_target t "
    "INNER JOIN person p ON p.person_id = t.person_id WHERE t.person_id % 5 = 0;"
    "INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id, hn) SELECT t.person_id, "
    "concat('9', lpad(t.person_id, 11, '0')), 30, p.patient_hn FROM person_bc_target t "
    "INNER JOIN person p ON p.person_id = t.person_id WHERE t.person_id % 5 = 0;"
    "CREATE TEMPORARY TABLE screened AS SELECT p.person_id, p.patient_hn, a.age, "
    "DATE_ADD(DATE_ADD(p.birthdate, INTERVAL a.age MONTH), INTERVAL 10 DAY) AS day, "
    "concat(lpad(a.age, 2, '0'), lpad(p.person_id, 10, '0')) AS vn "
    "FROM person p INNER JOIN (SELECT 9 AS age UNION ALL SELECT 18 UNION ALL SELECT 30 UNION ALL SELECT 42 "
    "UNION ALL SELECT 60) a WHERE DATE_ADD(p.birthdate, INTERVAL a.age + 1 MONTH) BETWEEN '2023-10-01' AND "
    "'2024-09-30' AND p.person_id % 3 <> 0;"
    "INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate) SELECT person_id * 100 + age, vn, 'Z001', "
    "patient_hn, day FROM screened;"
    "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate) SELECT concat('{S', vn, '}'), vn, patient_hn, day "
    "FROM screened;"
    "INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id, hn) SELECT 1000000000 + person_id * 100 + age, "
    "vn, IF(person_id % 7 = 0, 201, 200), patient_hn FROM screened;"
    "INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate) SELECT 50000000 + person_id * 100 + age, "
    "concat('8', vn), 'Z001', patient_hn, DATE_ADD(day, INTERVAL 20 DAY) FROM screened WHERE person_id % 14 = 0;"
    "INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id, hn) SELECT 1500000000 + person_id * 100 + age, "
    "concat('8', vn), 146, patient_hn FROM screened WHERE person_id % 14 = 0;"
    "INSERT INTO ovst (hos_guid, vn, hn, vstdate) SELECT concat('{V', seq, '}'), concat('7', lpad(seq, 11, '0')), "
    "lpad(seq, 9, '0'), DATE_SUB('2024-09-30', INTERVAL seq % 700 DAY) FROM seq_1_to_100000;"
    "INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate) SELECT 90000000 + seq, concat('7', lpad(seq, 11, "
    "'0')), 'J00', lpad(seq, 9, '0'), DATE_SUB('2024-09-30', INTERVAL seq % 700 DAY) FROM seq_1_to_100000;"
    "ANALYZE TABLE person, person_bc_target, person_bc_self_examination, ovst, ovstdiag, opdscreen, pp_special;";

// Months chosen in turn, so each choice reads afresh: August and September 2567.
constexpr int months[] = {10, 11};
constexpr int fiscalYear = 2567;

QComboBox* monthBox() {
    return g_screen->findChild<QComboBox*>(QStringLiteral("monthBox"));
}

void BM_WholeScreenFilling(benchmark::State& state) {
    BlockWatch watch;
    int turn = 0;
    watch.start();
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        monthBox()->setCurrentIndex(months[turn++ % 2]);
        waitFor([] { return !g_screen->isFilling(); });
        QCoreApplication::processEvents(); // lays the tables and charts out and paints them
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    state.counters["max_block_ms"] = watch.stop();
    state.counters["villages"] = double(g_screen->breastTable().rows.size() - 1);
    state.counters["people_to_reach"] = double(g_screen->toReachTable().rows.size());
}

// A statement with its parameters written in as literals (dates and a village id only).
QByteArray plainText(const coverage::Statement& s) {
    QString text = s.text;
    for (const QVariant& p : s.params) {
        const int at = int(text.indexOf(u'?'));
        const QString literal =
            p.typeId() == QMetaType::QString ? QStringLiteral("'%1'").arg(p.toString()) : p.toString();
        text.replace(at, 1, literal);
    }
    return text.toUtf8();
}

// The screen's own statements for one month: both programmes' figures and the list of the first
// village with breast targets (village 2), one after another.
void BM_OwnSqlAlone(benchmark::State& state) {
    MYSQL* m = bench::openClient(g_db, state);
    if (!m) return;
    QList<QByteArray> statements[2];
    for (int i = 0; i < 2; ++i) {
        const coverage::Period p = coverage::periodOf(fiscalYear, months[i]);
        statements[i] = {plainText(coverage::breastFigures(p)), plainText(coverage::childFigures(p)),
                         plainText(coverage::toReach(coverage::Programme::Breast, p, 2))};
    }
    int turn = 0;
    for (auto _ : state) {
        for (const QByteArray& sql : statements[turn++ % 2]) {
            if (mysql_real_query(m, sql.constData(), sql.size()) != 0) {
                state.SkipWithError(mysql_error(m));
                break;
            }
            MYSQL_RES* r = mysql_store_result(m);
            mysql_free_result(r);
        }
    }
    mysql_close(m);
}

constexpr int repetitions = 5;
BENCHMARK(BM_WholeScreenFilling)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_OwnSqlAlone)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->Repetitions(repetitions)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    Application app(argc, argv);
    g_db = bench::openDatabase(populationSql);
    if (g_db.isEmpty()) return 1;
    sql::database(conn::healthCentre);
    {
        TScreening_coverageFrm screen;
        screen.resize(1366, 768);
        screen.show();
        g_screen = &screen;
        screen.findChild<QSpinBox*>(QStringLiteral("fiscalYearBox"))->setValue(fiscalYear);
        waitFor([] { return !g_screen->isFilling(); });
        bench::runAll(argc, argv, {{"whole screen filling", "BM_WholeScreenFilling", "BM_OwnSqlAlone"}});
        g_screen = nullptr;
    }
    bench::closeDatabase(g_db);
    return 0;
}
