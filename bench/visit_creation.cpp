// Creates visits through the program's visit-creation procedure and, in the same run, sends the
// same statements as plain text through the MariaDB C client (one round trip each) as the floor.
// Needs the private server of scripts/db (PEXA_DB_* variables), e.g.:
//   set -a; eval "$(scripts/db start /tmp/pexa-bench)"; set +a; build/bench/bench_visit_creation
#include "bench_support.h"
#include "data/visit.h"

#include <QCoreApplication>

using namespace pexa;

namespace {
// Filled by main before the benchmarks run; the plain-text benchmark opens its own client
// connection with it, and main closes the database by it at the end.
QString g_db;
// Both benchmarks lean on these rows: the person row feeds the INSERT ... SELECT statements, and
// the screening row gives the procedure its signs. The plain-text opdscreen statement repeats the
// same measurements as literals (55.5, 156, 120, 80 and so on), so a value changed here must be
// changed there too.
const char* seedSql =
    "INSERT INTO person (person_id, patient_hn, sex, pttype, pttype_no, pttype_hospmain, pttype_hospsub) "
    "VALUES (1234, '000001234', '2', '89', 'X-1', '10001', '99801');"
    "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, bw, height, bps, bpd, hr, pulse, temperature, rr, waist) "
    "VALUES ('{SEED}', '670201080000', '000001234', '2024-02-01', '08:00:00', 55.5, 156, 120, 80, 72, 72, 36.8, 20, 80);";

// One counter serves both benchmarks, so no vn comes twice in a run even with repetitions
// interleaved: one iteration takes 700000000000 and the next, in whichever benchmark,
// 700000000001. The start lies above the seeded vn 670201080000 and needs more than 32 bits.
qint64 g_next = 700000000000;

// The screening lookup and the parameters are done once, before the timed loop, so an iteration
// pays only for a new vn and the createVisit call. The lookup depends on the seeded opdscreen row
// for this hn.
void BM_CreateVisitProcedure(benchmark::State& state) {
    const auto screening = latestScreeningByHn(QStringLiteral("000001234"));
    VisitParams p;
    p.person_id = screening->person_id;
    p.hn = screening->patient_hn;
    // From here on the fixed values match the literals in the plain-text statements; the
    // comparison holds only while both sides store the same data.
    p.vstdate = QStringLiteral("2024-03-14");
    p.vsttime = QStringLiteral("15:30:45");
    p.stamp = QStringLiteral("2024-03-14 15:31:00");
    p.doctor = QStringLiteral("0001");
    p.spclty = QStringLiteral("01");
    p.cc = QStringLiteral("ไข้ ไอ มีน้ำมูก");
    p.signs = screening->signs;
    p.diagnosis = QStringLiteral("J00");
    for (auto _ : state) {
        p.vn = QString::number(g_next++);
        createVisit(p, VisitOptions::addVisit());
    }
    state.SetItemsProcessed(state.iterations());
}

// Connecting happens before the loop and closing after it, so neither is part of the time per
// visit.
void BM_CreateVisitPlainText(benchmark::State& state) {
    MYSQL* m = bench::openClient(g_db, state);
    if (!m) return;
    auto run = [&](const QString& text) {
        const QByteArray b = text.toUtf8();
        if (mysql_real_query(m, b.constData(), b.size()) != 0) state.SkipWithError(mysql_error(m));
        // A result set must be taken off the connection before the next statement can be sent.
        // Only the SELECT yields one; for the other statements the pointer is null.
        if (MYSQL_RES* r = mysql_store_result(m)) mysql_free_result(r);
    };
    // This is SQL text, not a value: it goes in unquoted as %2, so the server makes a fresh
    // identifier for every row.
    const QString g = QStringLiteral("upper(concat('{', uuid(), '}'))");
    for (auto _ : state) {
        const QString vn = QString::number(g_next++);
        run(QStringLiteral("SELECT person_id FROM person WHERE person_id = 1234"));
        // One transaction spans all the inserts of a visit, so an iteration pays for a single
        // commit rather than one per statement.
        run(QStringLiteral("START TRANSACTION"));
        run(QStringLiteral("INSERT INTO dt_list (vn) VALUES ('%1')").arg(vn));
        run(QStringLiteral("INSERT INTO vn_insert (vn) VALUES ('%1')").arg(vn));
        run(QStringLiteral("INSERT INTO ovst_seq (vn, seq_id, pcu_person_id, nhso_seq_id, update_datetime, promote_visit, "
                           "hos_guid, service_cost, last_check_datetime) VALUES ('%1', get_serialnumber('ovst_seq_id'), "
                           "'001234', get_serialnumber('ovst_seq_id'), '2024-03-14 15:31:00', 'N', %2, '0', "
                           "'2024-03-14 15:31:00')")
                .arg(vn, g));
        run(QStringLiteral("INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, bw, height, bps, bpd, hr, pulse, "
                           "temperature, rr, waist, cc) VALUES (%2, '%1', '000001234', '2024-03-14', '15:30:45', 55.5, 156, "
                           "120, 80, 72, 72, 36.8, 20, 80, 'ไข้ ไอ มีน้ำมูก')")
                .arg(vn, g));
        // The patient's columns are copied from the person row by the server, which saves a round
        // trip to fetch them first.
        run(QStringLiteral("INSERT INTO ovst (hos_guid, vn, hn, vstdate, vsttime, doctor, hospmain, hospsub, ovstost, pttype, "
                           "pttypeno, spclty, cur_dep, pt_subtype, visit_type) SELECT %2, '%1', patient_hn, '2024-03-14', "
                           "'15:30:45', '0001', pttype_hospmain, pttype_hospsub, '99', pttype, pttype_no, '01', '999', '0', "
                           "'O' FROM person WHERE person_id = 1234")
                .arg(vn, g));
        run(QStringLiteral("INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate, vsttime, diagtype, doctor, hos_guid) "
                           "SELECT get_serialnumber('ovst_diag_id'), '%1', 'J00', patient_hn, '2024-03-14', '15:30:45', '1', "
                           "'0001', %2 FROM person WHERE person_id = 1234")
                .arg(vn, g));
        run(QStringLiteral("INSERT INTO vn_stat (vn, hn, pdx, dx_doctor, dx0, sex, pttype, spclty, vstdate, pttype_in_region, "
                           "pttype_in_chwpart, hospmain, hospsub, pttypeno, main_pdx) SELECT '%1', patient_hn, 'J00', '0001', "
                           "NULL, sex, pttype, '01', '2024-03-14', 'Y', 'Y', pttype_hospmain, pttype_hospsub, pttype_no, 'J00' "
                           "FROM person WHERE person_id = 1234")
                .arg(vn));
        run(QStringLiteral("COMMIT"));
    }
    state.SetItemsProcessed(state.iterations());
    mysql_close(m);
}

// Repetitions interleaved with the floor's, so a busy machine weighs on both alike; medians compared.
BENCHMARK(BM_CreateVisitProcedure)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CreateVisitPlainText)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The application object has to exist before Qt's database classes are used, and the seeded
    // database before runAll, since both benchmarks work on its rows.
    g_db = bench::openDatabase(seedSql);
    if (g_db.isEmpty()) return 1;
    bench::runAll(argc, argv, {{"visit creation", "BM_CreateVisitProcedure", "BM_CreateVisitPlainText"}});
    bench::closeDatabase(g_db);
    return 0;
}
