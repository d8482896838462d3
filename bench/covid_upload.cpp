// The Covid-19 population upload: 20,000 people loaded from the population file into the central
// covid_person_hosxp through the screen's load path, and in the same run the floor: the server's own
// LOAD DATA LOCAL INFILE of the same file into an empty copy of the table. Two more figures for the
// record: the second upload of unchanged people (every row updated in place) and the whole upload
// (health-centre query, file, load).
// Needs the private server of scripts/db (PEXA_DB_* variables), e.g.:
//   set -a; eval "$(scripts/db start /tmp/pexa-bench)"; set +a; build/bench/bench_covid_upload
#include "bench_support.h"
#include "data/staging.h"
#include "data/table_import.h"
#include "hospital/covid_from.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <map>

using namespace pexa;

namespace {

// Must equal the last number of the person and patient sequences in seedSql: main, checkComplete
// and the floor all compare row counts with it, and the reported rates are computed from it.
constexpr int people = 20000;
QString g_central;
QString g_file;
// Read once in main, so BM_UploadLoadPath and BM_UploadLoadPathAllKnown time the load without
// querying, writing or reading the file.
QByteArray g_bytes; // the file as the upload reads it back

// The rows come from MariaDB's sequence tables (seq_1_to_N). A person and a patient of the same
// seq share hn and cid: seq 42 gives hn 000000042, the 13-digit cid 3100000000042 and tmbpart 03
// (1 + 42 % 20), which is the thaiaddress row 500103. Every fifth person gets house_regist_type_id
// 3.
const char* seedSql =
    "INSERT INTO thaiaddress (addressid, name, full_name, chwpart, amppart, tmbpart, codetype) "
    "SELECT CONCAT('5001', LPAD(seq, 2, '0')), CONCAT('ตำบล', seq), CONCAT('ต.ตำบล', seq, ' อ.เมือง จ.เชียงใหม่'), "
    "'50', '01', LPAD(seq, 2, '0'), '3' FROM seq_1_to_20;"
    "INSERT INTO house_regist_type (house_regist_type_id, house_regist_type_name) VALUES (1, 'ในเขต'), (3, 'นอกเขต');"
    "INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, sex, birthdate, age_y, age_m, age_d, "
    "house_regist_type_id) SELECT seq, LPAD(seq, 9, '0'), CONCAT('31', LPAD(seq, 11, '0')), "
    "IF(seq % 2, 'นาย', 'นางสาว'), CONCAT('สมชาย', seq % 997), CONCAT('ใจดีมาก', seq % 1009), 1 + seq % 2, "
    "DATE_ADD('1940-01-01', INTERVAL seq % 29000 DAY), seq % 90, seq % 12, seq % 28, IF(seq % 5, 1, 3) "
    "FROM seq_1_to_20000;"
    "INSERT INTO patient (hos_guid, hn, cid, addrpart, moopart, chwpart, amppart, tmbpart) "
    "SELECT CONCAT('{P', seq, '}'), LPAD(seq, 9, '0'), CONCAT('31', LPAD(seq, 11, '0')), CONCAT(seq % 300, '/1'), "
    "1 + seq % 12, '50', '01', LPAD(1 + seq % 20, 2, '0') FROM seq_1_to_20000;";

void centralExec(const QString& statement) {
    sql::exec(conn::central, statement);
}

// Rejects a load that stopped early as well as one that finished with another row count, so a rate
// is not worked out from rows that never arrived. Repeated uploads go through the same check, so
// rows already known must count as stored too.
void checkComplete(benchmark::State& state, const ImportResult& r) {
    if (!r.complete() || r.stored != people)
        state.SkipWithError(
            QStringLiteral("load stopped at line %1: %2").arg(r.badLine).arg(r.problem).toUtf8().constData());
}

void BM_UploadLoadPath(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Empties the table outside the timing, so each timed load meets no earlier rows; without
        // this, later iterations would measure updates instead.
        centralExec(QStringLiteral("TRUNCATE TABLE covid_person_hosxp"));
        state.ResumeTiming();
        checkComplete(state, TCovid_fromFrm::loadPopulationFile(g_bytes, g_file));
    }
    state.SetItemsProcessed(state.iterations() * people);
}

void BM_LoadDataLocalInfileFloor(benchmark::State& state) {
    MYSQL* m = mysql_init(nullptr);
    const test::Server s = test::Server::fromEnvironment();
    unsigned int on = 1;
    // The option has to be set before connecting, as the client library may otherwise refuse LOCAL
    // INFILE. That is why this benchmark makes its own connection instead of calling openClient.
    mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &on);
    if (!mysql_real_connect(m, s.host.toUtf8().constData(), s.user.toUtf8().constData(),
                            s.password.toUtf8().constData(), g_central.toUtf8().constData(), unsigned(s.port), nullptr,
                            0)) {
        state.SkipWithError(mysql_error(m));
        // A handle from mysql_init must be closed even when the connection failed.
        mysql_close(m);
        return;
    }
    mysql_set_character_set(m, "utf8mb4");
    // The doubled backslashes leave the escapes for the server to read: it sees '\\' as one
    // backslash and '\r\n' as the line end. The header line is skipped, and the column list must
    // follow the file's field order. The birth date passes through a variable so that an empty
    // field becomes NULL.
    const QByteArray load =
        QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE covid_floor CHARACTER SET utf8mb4 "
                       "FIELDS TERMINATED BY '|' ESCAPED BY '\\\\' LINES TERMINATED BY '\\r\\n' IGNORE 1 LINES "
                       "(cid, pname, fname, lname, house_regist_type_id, sex, @birthdate, age_y, age_m, age_d, "
                       "addrpart, moopart, full_name_address, hos_id) SET birthdate = NULLIF(@birthdate, '')")
            .arg(g_file)
            .toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        if (mysql_query(m, "TRUNCATE TABLE covid_floor") != 0) state.SkipWithError(mysql_error(m));
        state.ResumeTiming();
        if (mysql_real_query(m, load.constData(), load.size()) != 0) state.SkipWithError(mysql_error(m));
        // LOAD DATA LOCAL turns duplicate keys and many bad values into warnings, so a successful
        // statement alone does not prove that every row went in.
        if (mysql_affected_rows(m) != people) state.SkipWithError("the floor did not load every row");
    }
    state.SetItemsProcessed(state.iterations() * people);
    mysql_close(m);
}

void BM_UploadLoadPathAllKnown(benchmark::State& state) {
    // One untimed load fills the emptied table, and the loop never truncates, so each timed load
    // finds all its people already there.
    centralExec(QStringLiteral("TRUNCATE TABLE covid_person_hosxp"));
    TCovid_fromFrm::loadPopulationFile(g_bytes, g_file);
    for (auto _ : state)
        checkComplete(state, TCovid_fromFrm::loadPopulationFile(g_bytes, g_file));
    state.SetItemsProcessed(state.iterations() * people);
}

void BM_WholeUpload(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        centralExec(QStringLiteral("TRUNCATE TABLE covid_person_hosxp"));
        state.ResumeTiming();
        staging::Written written;
        TCovid_fromFrm::writePopulationFile(99801, g_file, &written);
        // The record filled by writePopulationFile is what the file is checked against on reading
        // back. If that yields nothing, an empty array is passed on below, as the optional must
        // not be dereferenced.
        const auto bytes = staging::readBack(g_file, written, TCovid_fromFrm::populationLayout());
        if (!bytes) state.SkipWithError("the file read back is not the one written");
        checkComplete(state, TCovid_fromFrm::loadPopulationFile(bytes.value_or(QByteArray()), g_file));
    }
    state.SetItemsProcessed(state.iterations() * people);
}

// Wall time is used because much of the work happens in the server, which this process's CPU time
// would miss. RowsReporter looks up two of these functions by name, so a rename must be made there
// too.
BENCHMARK(BM_UploadLoadPath)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_LoadDataLocalInfileFloor)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_UploadLoadPathAllKnown)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_WholeUpload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// Prints rows per second of every benchmark and the load path's share of the floor's rate.
class RowsReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // The accumulated time covers all iterations: 2 s over 5 iterations is 0.4 s each,
            // hence 20,000 / 0.4 = 50,000 rows/s. A run without a recorded time gets 0.
            const double seconds = r.real_accumulated_time / double(r.iterations);
            rate_[r.run_name.function_name] = seconds > 0 ? people / seconds : 0;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, rate] : rate_)
            std::printf("%-40s %10.0f rows/s\n", name.c_str(), rate);
        // Indexing adds a 0 for a benchmark that did not run, for instance when filtered out.
        // Doing it after the loop keeps such entries out of the list, and the test on the floor
        // avoids dividing by zero.
        const double program = rate_["BM_UploadLoadPath"];
        const double floor = rate_["BM_LoadDataLocalInfileFloor"];
        if (floor > 0)
            std::printf("covid upload: load path %.0f rows/s, floor %.0f rows/s, ratio %.2f of the floor (goal 0.50)\n",
                        program, floor, program / floor);
    }

private:
    std::map<std::string, double> rate_;
};

} // namespace

int main(int argc, char** argv) {
    // Qt's SQL drivers need an application object, so it comes before the first connection.
    QCoreApplication app(argc, argv);
    const QString hc = bench::openDatabase(seedSql);
    if (hc.isEmpty()) return 1;
    g_central = test::createDatabase(QStringLiteral("bench_central"), {QStringLiteral("db/central.sql")});
    // LIKE copies the indexes along with the columns, so the floor pays for the same index upkeep
    // as the real table.
    test::runSqlText(g_central, QStringLiteral("CREATE TABLE covid_floor LIKE covid_person_hosxp;"));
    const test::Server s = test::Server::fromEnvironment();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn::central);
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setDatabaseName(g_central);
    db.setUserName(s.user);
    db.setPassword(s.password);

    // Deletes the directory with the population file when main returns, so it has to outlive the
    // benchmarks that read g_file.
    QTemporaryDir dir;
    g_file = dir.filePath(QStringLiteral("pexa_person_covid.text"));
    staging::Written written;
    // Also creates the file that the floor loads, so it must run before the benchmarks.
    if (TCovid_fromFrm::writePopulationFile(99801, g_file, &written) != people) {
        std::fprintf(stderr, "the seed did not give %d people\n", people);
        return 1;
    }
    g_bytes = staging::readBack(g_file, written, TCovid_fromFrm::populationLayout()).value_or(QByteArray());
    benchmark::Initialize(&argc, argv);
    RowsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    db.close();
    test::dropDatabase(g_central);
    bench::closeDatabase(hc);
    return 0;
}
