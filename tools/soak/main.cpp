// pexa-soak: ten workstations at once against a server that fails under them.
//   pexa-soak [--workers N] [--seconds S] [--restarts R] [--kill-ms M] [--folder DIR]
//             [--worker-program EXE [--worker-launcher PROGRAM]]
// Starts its own durable MariaDB in a temporary folder, loads the health-centre schema, runs N
// workers (this program again, in worker mode) for S seconds while it kills their connections about
// every M ms, holds rows they need now and then and restarts the server R times, then checks the
// database against the workers' journals. Exits 1 on any violation, 2 when the run could not be made.
// The workers may be another build of this program, started through a launcher: the Windows build
// under Wine, against this server, with the same faults and the same check.
#include "data/helper_tables.h"
#include "data/sql.h"
#include "soak.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>

using namespace pexa;

namespace {
// Two separate sessions, because the holder keeps a transaction open for as long as a hold lasts.
// The admin connection seeds, kills, counts waiting transactions and runs the check meanwhile,
// without touching those locks.
const QString admin = QStringLiteral("soak_admin");
const QString holder = QStringLiteral("soak_holder");

void say(const QString& text) {
    std::fputs((text + u'\n').toUtf8().constData(), stderr);
}

// Only stores the settings under the name; addDatabase() and the setters do not connect. The port
// is set once and not refreshed after a restart, and the workers get it only once too, so the
// server must come back on the same port.
void addAdmin(const QString& name, int port) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port);
    db.setDatabaseName(soak::database);
    db.setUserName(QStringLiteral("root"));
    // The injector runs in the coordinator's only loop, so a statement without an answer would
    // stall kills, releases and restarts. The timeouts turn that into an error after 5 or 60
    // seconds.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=60"));
}

// Persons with a screening row each, the six drug sets and the child-development code set.
void seed() {
    QStringList persons, screens;
    // Every key derives from the loop number, so the two tables match on hn. For 1001, hn is
    // 000001001, cid is 3100000001001 and vn is 670101001001.
    for (int id = 1001; id <= 1200; ++id) {
        const QString hn = QStringLiteral("%1").arg(id, 9, 10, QLatin1Char('0'));
        // The first arg() fills both places marked %1, the id and the X- number; the two-argument
        // arg() then fills %2 and %3 together.
        persons << QStringLiteral("(%1, '%2', '%3', 'นาง', 'ทดสอบ', 'สมมุติ', '2', '89', 'X-%1', '10001', '99801', "
                                  "'1980-01-01')")
                       .arg(id)
                       .arg(hn, QStringLiteral("31000000%1").arg(id, 5, 10, QLatin1Char('0')));
        screens << QStringLiteral(
                       "('{SEED-%1}', '6701010%2', '%3', '2024-01-01', '08:00:00', 55, 156, 120, 80, 72, 72, "
                       "36.8, 20, 80)")
                       .arg(id)
                       .arg(id, 5, 10, QLatin1Char('0'))
                       .arg(hn);
    }
    // One statement inserts all 200 rows. The values are joined into the text unbound, which works
    // because the varying ones are built from numbers.
    sql::exec(admin, QStringLiteral("INSERT INTO person (person_id, patient_hn, cid, pname, fname, lname, sex, pttype, "
                                    "pttype_no, pttype_hospmain, pttype_hospsub, birthdate) VALUES ") +
                         persons.join(u','));
    sql::exec(admin,
              QStringLiteral("INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, bw, height, bps, bpd, hr, "
                             "pulse, temperature, rr, waist) VALUES ") +
                  screens.join(u','));
    // n is both the table's position and its row count: the first set gets one drug, the second
    // two. The codes are 15 plus n * 10 + i in five digits, so the third set holds 1500030 to
    // 1500032 and the sets do not overlap.
    int n = 1;
    for (const QString& table : helper_table::drugSetTables()) {
        sql::exec(admin, helperTableDefinition(table));
        for (int i = 0; i < n; ++i)
            sql::exec(
                admin,
                QStringLiteral("INSERT INTO %1 (icode, qty, drugusage, unitprice, income, sum_price, cost, hos_guid) "
                               "VALUES (?, 10, '0001', 2.5, '03', 25, 1, upper(concat('{', uuid(), '}')))")
                    .arg(sql::quoteIdentifier(table)),
                {QStringLiteral("15%1").arg(n * 10 + i, 5, 10, QLatin1Char('0'))});
        ++n;
    }
    sql::exec(admin, helperTableDefinition(helper_table::ppSpecialTypeCollect));
    sql::exec(admin, QStringLiteral("INSERT INTO pp_special_type_colect_sphosxp (pp_special_type_id) VALUES (1), (2)"));

    // The items the price matches change, with the staging, check and history tables.
    for (const QString& table : {helper_table::mappingDrugCupVardola, helper_table::checkUpdateDrugs,
                                 helper_table::priceChange, helper_table::labHosxpPexa, helper_table::labItemMatching})
        sql::exec(admin, helperTableDefinition(table));
    // The drug hold in Injector::hold() names the code SD01 literally, so that code must stay in
    // this list for the hold to lock a seeded row.
    for (const QString& code : soak::soakDrugs)
        sql::exec(
            admin,
            QStringLiteral("INSERT INTO drugitems (icode, name, strength, did, drugaccount, unitcost, unitprice, "
                           "istatus) VALUES (?, ?, '500 mg', ?, 'NED', ?, ?, 'y')"),
            {code, QStringLiteral("ยาทดสอบ ") + code, soak::drugSeedCode, soak::drugSeedCost, soak::drugSeedPrice});
    // section() drops everything up to the first space of the text and keeps the rest as the name,
    // so "A B C" would give "B C".
    for (const QString& code : soak::soakNonDrugs)
        sql::exec(admin, QStringLiteral("INSERT INTO nondrugitems (icode, name, price, istatus) VALUES (?, ?, ?, 'y')"),
                  {code, soak::nonDrugCodeName(code).section(u' ', 1), soak::nonDrugSeedPrice});
    // The lab items, their forms and the hospital items mapped to them.
    for (const auto& [hospitalCode, item] : soak::soakLabMapping) {
        sql::exec(
            admin,
            QStringLiteral("INSERT INTO lab_items (lab_items_code, lab_items_name, lab_items_normal_value, icode, "
                           "service_price, specimen_code) VALUES (?, ?, '< 200', ?, 60, '1')"),
            {item, QStringLiteral("item %1").arg(item), QStringLiteral("30%1").arg(item, 5, 10, QLatin1Char('0'))});
        // The {FORM-...} value written here is repeated as hos_guid_lab_form in the mapping row
        // below. Both are built from the item number and must stay identical, or the mapping
        // points at no form.
        sql::exec(admin,
                  QStringLiteral("INSERT INTO lab_form (form_name, lab_items_code, component_caption, hos_guid) "
                                 "VALUES (?, ?, ?, ?)"),
                  {QStringLiteral("form %1").arg(item), item, QStringLiteral("item %1").arg(item),
                   QStringLiteral("{FORM-%1}").arg(item)});
        sql::exec(admin,
                  QStringLiteral("INSERT INTO lab_item_matching_pexa (lab_item_vardola_hos_code, "
                                 "lab_item_vardola_hos_name, lab_item_code, lab_item_name, hos_guid_lab_form) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {hospitalCode, QStringLiteral("hospital %1").arg(hospitalCode), item,
                   QStringLiteral("item %1").arg(item), QStringLiteral("{FORM-%1}").arg(item)});
    }
    // The claim rows every workstation edits.
    for (int key : soak::soakClaimRows)
        sql::exec(admin,
                  QStringLiteral("INSERT INTO chor_11_person_tovo (chor_11_person_id, month_bill, year_bill, "
                                 "money_bill, fname) VALUES (?, 'มกราคม', '2569', ?, 'ทะเบียนร่วม')"),
                  {key, soak::claimSeedMoney});
    // The signer rows every workstation edits.
    for (int key : soak::soakSignerRows)
        sql::exec(
            admin,
            QStringLiteral("INSERT INTO chor_11_person_signature_tovo (chor_11_person_signature_id, pname, fname, "
                           "lname, position, signature_position) VALUES (?, 'นาง', 'ผู้เซ็นร่วม', 'ทดสอบ', ?, "
                           "'ผู้จ่ายเงิน')"),
            {key, soak::signerSeedPosition});
}

// The fault injector's state between its rounds.
struct Injector {
    QRandomGenerator random{QRandomGenerator::securelySeeded()};
    // Times in milliseconds since the epoch, on the same clock as the now passed to round().
    // holdUntil means something only while holding is true.
    qint64 nextKill = 0, nextHold = 0, holdUntil = 0;
    // True from the moment the holder's transaction begins until release() starts to end it.
    bool holding = false;
    // Not owned. It must be set before the first round(), since kill(), hold() and release() write
    // through it unchecked.
    soak::Figures* figures = nullptr;
    int killMs = 300;

    // Does whatever is due and returns; the caller supplies the pace. A hold can outlast nextHold,
    // since it lasts up to about 1.5 seconds and the next may be due after 1. Releasing before the
    // hold test lets the new one start in the same round.
    void round(qint64 now) {
        if (now >= nextKill) {
            // The gap is 50 ms plus a random part, so it averages about killMs: 300 gives 50 to
            // 549 ms. The bound must be positive, so killMs has to be above 50. Setting the time
            // before kill() makes a failed attempt wait for the next gap too.
            nextKill = now + 50 + random.bounded(2 * killMs - 100);
            kill();
        }
        if (holding && now >= holdUntil) release();
        if (!holding && now >= nextHold) hold(now);
    }

    void kill() {
        try {
            // Filtering by the workers' user keeps the root sessions, admin and holder, out of the
            // draw.
            const QList<Row> ids =
                sql::select(admin, QStringLiteral("SELECT id FROM information_schema.processlist WHERE user = ?"),
                            {soak::workerUser});
            // Between reconnects or after a restart there may be no worker session, and then there
            // is no index to pick.
            if (ids.isEmpty()) return;
            const QVariant id = ids[int(random.bounded(ids.size()))].value(QStringLiteral("id"));
            sql::exec(admin, QStringLiteral("KILL CONNECTION ?"), {id});
            // Reached only if the KILL went through, so failed attempts are not counted.
            ++figures->kills;
        } catch (const DbError&) {
            // The session ended meanwhile, or the server is away.
        }
    }

    // Holds rows every visit needs (a counter, a drug set) from an outside session for a moment.
    void hold(qint64 now) {
        // Moved on before anything can fail, so a server that is away is tried again after 1 to 3
        // seconds and not on every round.
        nextHold = now + 1000 + random.bounded(2000);
        static const QStringList targets = {
            QStringLiteral("SELECT * FROM serial WHERE name = 'ovst_seq_id' FOR UPDATE"),
            QStringLiteral("SELECT * FROM serial WHERE name = 'pp_special_id' FOR UPDATE"),
            QStringLiteral("SELECT * FROM drug_commoncold_tovo FOR UPDATE"),
            QStringLiteral("SELECT * FROM serial WHERE name = 'ovst_diag_id' FOR UPDATE"),
            QStringLiteral("SELECT * FROM drugitems WHERE icode = 'SD01' FOR UPDATE"),
            QStringLiteral("SELECT * FROM serial WHERE name = 'lab_order_number' FOR UPDATE"),
            QStringLiteral("SELECT * FROM chor_11_person_tovo WHERE chor_11_person_id = 1 FOR UPDATE"),
            QStringLiteral("SELECT * FROM chor_11_person_signature_tovo WHERE chor_11_person_signature_id = 1 "
                           "FOR UPDATE")};
        try {
            QSqlDatabase db = sql::database(holder);
            if (!db.transaction()) return;
            // Set before the select, because the transaction is already open. If the select
            // throws, the release() in the handler would otherwise return at once and leave the
            // transaction behind.
            holding = true;
            // The rows read do not matter, only the FOR UPDATE locks. They last until the
            // transaction ends, so nothing is committed here. This select may itself wait for a
            // worker's lock.
            sql::select(holder, targets[int(random.bounded(targets.size()))]);
            holdUntil = now + 200 + random.bounded(1300);
            ++figures->lockHolds;
        } catch (const DbError&) {
            release();
        }
    }

    // Does nothing without a hold, so coordinate() can call it unconditionally before a restart
    // and at the end of the run.
    void release() {
        if (!holding) return;
        holding = false;
        try {
            // Has to run before the commit, which lets the waiting transactions go on. It looks at
            // the whole server, and lockWaits rises by one per hold with any waiter, not by the
            // number of waiters.
            const int waiting = sql::scalar(admin, QStringLiteral("SELECT count(*) FROM information_schema.innodb_trx "
                                                                  "WHERE trx_state = 'LOCK WAIT'"))
                                    .toInt();
            if (waiting > 0) ++figures->lockWaits;
        } catch (const DbError&) {
        }
        // false prevents a reconnect: a new session would not own the old transaction.
        QSqlDatabase db = QSqlDatabase::database(holder, false);
        // If the commit fails, closing ends the session, and with it any transaction and locks the
        // server still keeps for it.
        if (!db.commit()) db.close();
    }
};

// Runs in strict order: server, schema, seed, workers, faults, waiting for the workers, check.
// Failures of the set-up, a restart or the check itself return 2, so that 1 stays reserved for
// violations found.
int coordinate(const QCommandLineParser& args) {
    const int workers = args.value(QStringLiteral("workers")).toInt();
    const int seconds = args.value(QStringLiteral("seconds")).toInt();
    const int restarts = args.value(QStringLiteral("restarts")).toInt();
    const QString schema = args.value(QStringLiteral("schema"));
    // Declared before the server so that it is destroyed after it: the folder is deleted only once
    // the server object is gone. It stays empty when --folder is given, and that folder is kept.
    std::unique_ptr<QTemporaryDir> temp;
    QString folder = args.value(QStringLiteral("folder"));
    if (folder.isEmpty()) {
        temp = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/pexa-soak.XXXXXX"));
        folder = temp->path();
    }
    QDir().mkpath(folder);

    soak::Server server(folder);
    QString error;
    if (!server.start(&error)) {
        say(error);
        return 2;
    }
    // The first call names no database because it creates it. This must precede addAdmin()'s
    // connections being used, as they select that database on connecting. The workers get their
    // own user, by which kill() recognises their sessions.
    if (!server.runSql({},
                       QStringLiteral("CREATE DATABASE %1; CREATE USER '%2'@'127.0.0.1'; GRANT ALL ON %1.* TO "
                                      "'%2'@'127.0.0.1';")
                           .arg(soak::database, soak::workerUser),
                       &error) ||
        !server.runSqlFile(soak::database, schema, &error)) {
        say(error);
        return 2;
    }
    addAdmin(admin, server.port());
    addAdmin(holder, server.port());
    try {
        seed();
    } catch (const std::exception& e) {
        say(QStringLiteral("seeding failed: ") + QString::fromUtf8(e.what()));
        return 2;
    }

    const QString launcher = args.value(QStringLiteral("worker-launcher"));
    QString workerProgram = args.value(QStringLiteral("worker-program"));
    if (workerProgram.isEmpty()) workerProgram = QCoreApplication::applicationFilePath();
    // The workers start in the run's folder, so a relative path would be looked up from there,
    // also by a launcher that receives it as an argument.
    workerProgram = QFileInfo(workerProgram).absoluteFilePath();
    say(QStringLiteral("workstations: %1%2").arg(launcher.isEmpty() ? QString() : launcher + u' ', workerProgram));

    soak::Figures figures;
    // Start and end are absolute times handed to each worker, so all share one window however long
    // their start takes.
    const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 untilMs = startMs + seconds * 1000LL;
    // Shared pointers because a QProcess cannot be copied. Destroying one kills a process still
    // running, so the early return after a failed restart leaves no workers behind.
    QList<std::shared_ptr<QProcess>> running;
    QStringList journals;
    for (int i = 0; i < workers; ++i) {
        const QString journal = QStringLiteral("%1/journal-%2.tsv").arg(folder).arg(i);
        // A kept folder may still hold the journal of an earlier run, whose entries do not belong
        // to this new database.
        QFile::remove(journal);
        journals << journal;
        auto p = std::make_shared<QProcess>();
        // Nothing here reads the workers' output, so it goes straight to this program's own
        // streams.
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        // The journal is named from the run's folder, so a worker of another system finds it too.
        p->setWorkingDirectory(folder);
        QStringList arguments = {QStringLiteral("--worker"),   QString::number(i),
                                 QStringLiteral("--port"),     QString::number(server.port()),
                                 QStringLiteral("--journal"),  QFileInfo(journal).fileName(),
                                 QStringLiteral("--start-ms"), QString::number(startMs),
                                 QStringLiteral("--until-ms"), QString::number(untilMs),
                                 QStringLiteral("--seed"),     QString::number(QRandomGenerator::global()->generate())};
        // With a launcher, that is the program started and the worker's path becomes its first
        // argument, as in "wine worker.exe --worker 0".
        if (!launcher.isEmpty()) arguments.prepend(workerProgram);
        p->start(launcher.isEmpty() ? workerProgram : launcher, arguments);
        running << p;
    }

    Injector injector;
    injector.figures = &figures;
    // The floor keeps the random bound in round() positive: 150 gives gaps of 50 to 249 ms. Text
    // that is no number reads as 0 and also ends up at 150.
    injector.killMs = std::max(150, args.value(QStringLiteral("kill-ms")).toInt());
    injector.nextKill = startMs + 500;
    injector.nextHold = startMs + 1000;
    QList<qint64> restartAt;
    // Spreads the restarts evenly with none at either end: 60 seconds and 2 restarts give 20 and
    // 40 seconds.
    for (int r = 1; r <= restarts; ++r)
        restartAt << startMs + seconds * 1000LL * r / (restarts + 1);
    for (;;) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now >= untilMs) break;
        if (!restartAt.isEmpty() && now >= restartAt.front()) {
            restartAt.pop_front();
            // Ends the hold while the server can still answer, so its waiters are counted and
            // holding is false when the server comes back.
            injector.release();
            say(QStringLiteral("restarting the server"));
            server.stop();
            // The sessions ended with the server. Closing drops the stale handles, and false keeps
            // the lookup from trying to connect while the server is down.
            QSqlDatabase::database(admin, false).close();
            QSqlDatabase::database(holder, false).close();
            QThread::msleep(500);
            if (!server.start(&error)) {
                say(error);
                return 2;
            }
            ++figures.restarts;
            // The stop, pause and start took time, so now is out of date; the clock is read again
            // before the end test and the next fault.
            continue;
        }
        injector.round(now);
        QThread::msleep(20);
    }
    // No round follows that would end a hold, and the workers could not finish their last actions
    // on the held rows.
    injector.release();

    bool workersEnded = true;
    for (const auto& p : running) {
        // A workstation may still be waiting for its last action (up to the data layer's own limits).
        if (!p->waitForFinished(120000)) {
            p->kill();
            // Waits until the killed process is really gone, so it no longer writes to its journal
            // when the check reads it.
            p->waitForFinished();
            workersEnded = false;
        }
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) workersEnded = false;
    }
    figures.seconds = (QDateTime::currentMSecsSinceEpoch() - startMs) / 1000.0;
    // Leaves out the wait for the last actions: a 60-second run whose workers end after 75 counts
    // as 60.
    figures.seconds = std::min<double>(figures.seconds, seconds);
    int violations = 0;
    try {
        // Must come after the workers have ended and before the server stops, since it compares
        // their journals with the live database.
        violations = soak::check(admin, journals, figures);
    } catch (const std::exception& e) {
        say(QStringLiteral("checking failed: ") + QString::fromUtf8(e.what()));
        return 2;
    }
    // Added to the check's own count, so a crashed, hanging or failing worker makes the run exit 1
    // even if the data agree.
    if (!workersEnded) {
        say(QStringLiteral("VIOLATION a workstation did not end cleanly"));
        ++violations;
    }
    QSqlDatabase::database(admin, false).close();
    QSqlDatabase::database(holder, false).close();
    server.stop();
    return violations == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    // Both modes share one parser. The defaults are strings that coordinate() converts, and the
    // default schema path is fixed at build time from the source folder.
    args.addOptions({
        {QStringLiteral("workers"), QStringLiteral("Workstations at once."), QStringLiteral("n"), QStringLiteral("10")},
        {QStringLiteral("seconds"), QStringLiteral("Length of the run."), QStringLiteral("s"), QStringLiteral("60")},
        {QStringLiteral("restarts"), QStringLiteral("Server restarts during the run."), QStringLiteral("n"),
         QStringLiteral("2")},
        {QStringLiteral("kill-ms"), QStringLiteral("Mean time between killed connections."), QStringLiteral("ms"),
         QStringLiteral("300")},
        {QStringLiteral("folder"), QStringLiteral("Folder for the server and journals (kept)."), QStringLiteral("dir")},
        {QStringLiteral("schema"), QStringLiteral("The health-centre schema."), QStringLiteral("file"),
         QStringLiteral(PEXA_SOURCE_DIR "/db/health_centre.sql")},
        {QStringLiteral("worker-program"),
         QStringLiteral("The workstations' program (this one by default), such as its Windows build."),
         QStringLiteral("exe")},
        {QStringLiteral("worker-launcher"), QStringLiteral("Starts the workstations' program (such as wine)."),
         QStringLiteral("program")},
        {QStringLiteral("worker"), QStringLiteral("Worker mode (used by the run itself)."), QStringLiteral("index")},
        {QStringLiteral("port"), QStringLiteral("Worker: the server's port."), QStringLiteral("port")},
        {QStringLiteral("journal"), QStringLiteral("Worker: its journal."), QStringLiteral("file")},
        {QStringLiteral("start-ms"), QStringLiteral("Worker: start of the run."), QStringLiteral("ms")},
        {QStringLiteral("until-ms"), QStringLiteral("Worker: end of the run."), QStringLiteral("ms")},
        {QStringLiteral("seed"), QStringLiteral("Worker: random seed."), QStringLiteral("n")},
    });
    // Exits the program by itself on --help or an unknown option.
    args.process(app);
    // The presence of --worker alone selects the mode. The arguments read here must match the list
    // coordinate() builds, and the returned exit code is what it tests: anything but 0 counts as a
    // violation.
    if (args.isSet(QStringLiteral("worker")))
        return soak::runWorker(
            args.value(QStringLiteral("worker")).toInt(), args.value(QStringLiteral("port")).toInt(),
            args.value(QStringLiteral("journal")), args.value(QStringLiteral("start-ms")).toLongLong(),
            args.value(QStringLiteral("until-ms")).toLongLong(), args.value(QStringLiteral("seed")).toUInt());
    return coordinate(args);
}
