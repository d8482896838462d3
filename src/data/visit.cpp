/*
 * Finds a patient's latest vital signs and writes new visits, each under a visit number (VN) made
 * from a moment in time. writeWithVisitNumber drives the writing: it repeats takeVisitNumber,
 * which holds a named server lock, opens a transaction, looks for the candidate number in four
 * tables and hands it to a write function. A taken number moves the candidate on by one second; a
 * lost connection starts another pass from the position reached. createVisit inserts the visit's
 * rows and expects a number already chosen.
 */
#include "data/visit.h"

#include "data/helper_tables.h"
#include "data/sql.h"

#include <QSqlDriver>
#include <QThread>
#include <stdexcept>

namespace pexa {

namespace {
// The trailing space is needed because readScreening appends its WHERE directly. Each name in
// vitalSignColumns must be selected here, as the row is read by those names.
const QString screeningSelect = QStringLiteral(
    "SELECT person.person_id, person.patient_hn, person.pttype, opdscreen.vstdate, opdscreen.bpd, opdscreen.bps, "
    "opdscreen.bw, opdscreen.hr, opdscreen.pulse, opdscreen.temperature, opdscreen.rr, opdscreen.height, "
    "opdscreen.waist FROM opdscreen INNER JOIN person ON person.patient_hn = opdscreen.hn ");

// `where` becomes SQL text, so it must be a fixed clause with one placeholder for `key`. A
// screening whose hn matches no person is dropped by the inner join and gives nullopt.
std::optional<ScreeningRow> readScreening(const QString& where, const QVariant& key) {
    const auto row = sql::first(conn::healthCentre,
                                screeningSelect + where + QStringLiteral(" ORDER BY opdscreen.vstdate DESC LIMIT 1"), {key});
    if (!row) return std::nullopt;
    ScreeningRow s;
    s.person_id = row->value(QStringLiteral("person_id")).toLongLong();
    s.patient_hn = row->text(QStringLiteral("patient_hn"));
    s.pttype = row->text(QStringLiteral("pttype"));
    s.vstdate = row->value(QStringLiteral("vstdate"));
    for (const char* c : vitalSignColumns) s.signs.values.insert(QString::fromLatin1(c), row->value(QString::fromLatin1(c)));
    return s;
}

// A missing key, a NULL and a blank text all count as empty and become either the text "0" or a
// null string, which binds as SQL NULL.
QVariant signValue(const VisitParams& p, const VisitOptions& o, const char* column) {
    const QVariant v = p.signs.values.value(QString::fromLatin1(column));
    const bool empty = v.isNull() || v.toString().trimmed().isEmpty();
    if (empty) return o.zeroForEmptySigns ? QVariant(QStringLiteral("0")) : QVariant(QMetaType(QMetaType::QString));
    return v;
}

const QString newGuid = QStringLiteral("upper(concat('{', uuid(), '}'))");
} // namespace

std::optional<ScreeningRow> latestScreeningByHn(const QString& hn) {
    return readScreening(QStringLiteral("WHERE opdscreen.hn = ?"), hn);
}

std::optional<ScreeningRow> latestScreeningByPersonId(qint64 personId) {
    return readScreening(QStringLiteral("WHERE person.person_id = ?"), personId);
}

QString facilityName(const QString& hospcode, const QString& connection) {
    const auto r = sql::lookUp(connection,
                               QStringLiteral("SELECT concat(ifnull(hosptype, ''), ' ', ifnull(name, '')) AS name_ "
                                              "FROM hospcode WHERE hospcode = ?"),
                               hospcode);
    return r ? r->text(QStringLiteral("name_")) : QString();
}

// Pads on the left: 123 becomes "000000123", whose last six characters are "000123".
QString pcuPersonId(qint64 personId) { return (QStringLiteral("000000") + QString::number(personId)).right(6); }

// 1062 is MySQL's code for a duplicate in any unique key, so the message must also quote this VN.
// The quotes keep a VN from matching inside a longer value, and an empty VN would match ''.
bool isDuplicateVisitNumber(const DbError& e, const QString& vn) {
    return e.nativeCode() == QLatin1String("1062") && !vn.isEmpty() && e.message().contains(u'\'' + vn + u'\'');
}

VisitNumberTaken::VisitNumberTaken()
    : std::runtime_error("ออกเลข VN ใหม่ไม่ได้ในขณะนี้ เพราะเครื่องอื่นกำลังสร้าง Visit อยู่ กรุณาลองใหม่อีกครั้ง "
                         "ยังไม่ได้บันทึกข้อมูล") {}

// LIMIT 1 covers the whole union, so one hit in any table is enough. A "free" answer lasts only
// while the VN lock is held.
bool isVisitNumberUsed(const QString& vn, const QString& connection) {
    return sql::first(connection, QStringLiteral("SELECT 1 FROM dt_list WHERE vn = ? UNION ALL "
                                                 "SELECT 1 FROM vn_insert WHERE vn = ? UNION ALL "
                                                 "SELECT 1 FROM ovst WHERE vn = ? UNION ALL "
                                                 "SELECT 1 FROM vn_stat WHERE vn = ? LIMIT 1"),
                      {vn, vn, vn, vn})
        .has_value();
}

namespace {
// The server lock every workstation takes to check and take a VN. dt_list has no unique key, so two
// checks in the same moment would otherwise both find a number free. The name carries the database's,
// so health centres sharing a server do not wait for each other.
class VisitNumberLock {
public:
    // GET_LOCK gives 1 when granted, 0 after the wait and NULL on an error, which toInt turns into
    // 0. The name is cut to MySQL's limit of 64 characters, and the destructor must build the same
    // one.
    explicit VisitNumberLock(const QString& connection) : connection_(connection) {
        held_ = sql::scalar(connection_,
                            QStringLiteral("SELECT GET_LOCK(left(concat('pexa_dt_list.', database()), 64), ?)"),
                            {waitSeconds})
                    .toInt() == 1;
        session_ = sql::connectionId(connection_);
    }
    ~VisitNumberLock() {
        if (!held_) return;
        try {
            sql::scalar(connection_,
                        QStringLiteral("SELECT RELEASE_LOCK(left(concat('pexa_dt_list.', database()), 64))"));
        } catch (...) {
            // The server frees it with the session anyway.
        }
    }
    VisitNumberLock(const VisitNumberLock&) = delete;
    VisitNumberLock& operator=(const VisitNumberLock&) = delete;
    bool held() const { return held_; }
    // Whether the connection is still the session that took the lock: one opened again since (a begin
    // or a repeated read after a dropped line) does not hold it.
    bool heldHere() const { return held_ && session_ != 0 && sql::connectionId(connection_) == session_; }

private:
    static constexpr int waitSeconds = 10;
    QString connection_;
    bool held_ = false;
    qulonglong session_ = 0;
};
} // namespace

namespace {
// How long a visit keeps trying on fresh connections after losing its own (a server restarting)
// before the user is told it was not stored.
constexpr int reconnectSeconds = 30;

// One pass under the VN lock on one connection; `i` and `conflictRetried` carry over to the next pass
// when the connection is lost.
VisitNumber takeVisitNumber(const QDateTime& moment, const std::function<void(const VisitNumber&)>& write,
                            const QString& connection, int attempts, bool nested, int& i, bool& conflictRetried) {
    // Declared outside the loop, so it outlives each transaction begun below: unless the call is
    // nested, the number is committed before another workstation can check it.
    const VisitNumberLock lock(connection);
    if (!lock.held()) throw VisitNumberTaken();
    while (i < attempts) {
        // Each step adds a second: 09:15:30 with i = 2 asks for the number of 09:15:32. Only the
        // number shifts; the caller's visit date and time stay.
        const VisitNumber number = makeVisitNumber(moment.addSecs(i));
        // A nested call tries one number only, because its writes belong to the caller's
        // transaction and cannot be undone here alone. Otherwise, with attempts = 3, i = 2 is the
        // last.
        const bool last = nested || i + 1 >= attempts;
        try {
            CheckedTransaction tx(connection);
            // Beginning the transaction may have reopened the connection and so lost the lock.
            // 2013 is MySQL's lost-connection code, which sends writeWithVisitNumber into a new
            // pass that takes the lock again.
            if (!lock.heldHere())
                throw DbError(QStringLiteral("Lost connection to server while the VN lock was held"),
                              QStringLiteral("2013"), connection);
            if (isVisitNumberUsed(number.vn_thai_, connection)) throw VisitNumberTaken();
            write(number);
            tx.commit();
            return number;
        } catch (const VisitNumberTaken&) {
            if (last) throw;
        } catch (const DbError& e) {
            // One lock conflict is forgiven per writeWithVisitNumber call, as the flag outlives a
            // reconnect. `continue` skips the ++i; a second conflict is rethrown below.
            if (isLockConflict(e) && !nested && !conflictRetried) {
                conflictRetried = true;
                continue; // the same VN once more
            }
            if (!isDuplicateVisitNumber(e, number.vn_thai_)) throw;
            if (last) throw VisitNumberTaken();
        }
        ++i;
    }
    throw VisitNumberTaken();
}
} // namespace

VisitNumber writeWithVisitNumber(const QDateTime& moment, const std::function<void(const VisitNumber&)>& write,
                                 const QString& connection, int attempts) {
    // Must be asked before takeVisitNumber begins its own transaction, which would make the answer
    // true every time.
    const bool nested = inTransaction(connection);
    // Tested only after a failed pass, so it never cuts one short: a pass begun at 29 seconds may
    // still wait 10 more for the lock.
    const qint64 until = QDateTime::currentMSecsSinceEpoch() + reconnectSeconds * 1000;
    int i = 0;
    bool conflictRetried = false;
    for (;;) {
        try {
            return takeVisitNumber(moment, write, connection, attempts, nested, i, conflictRetried);
        } catch (const DbError& e) {
            // Lost before the commit (a lost commit is settled by the transaction itself): the server
            // rolled the work back, so it is made again, with the same VN, on a fresh connection.
            if (nested || !(isLostConnection(e) || e.nativeCode() == sql::notStoredCode)) throw;
            if (QDateTime::currentMSecsSinceEpoch() >= until) throw notStoredError(e, connection);
            if (e.nativeCode() != sql::notStoredCode) QThread::msleep(200);
        }
    }
}

// The dt_list row is what reserves the number: isVisitNumberUsed finds it there, so later calls
// move on to another.
VisitNumber listWorkingVisitNumber(const QDateTime& moment, const QString& connection) {
    return writeWithVisitNumber(
        moment,
        [&](const VisitNumber& n) {
            sql::exec(connection, QStringLiteral("INSERT INTO dt_list (vn) VALUES (?)"), {n.vn_thai_});
        },
        connection);
}

AddedVisit addVisitWithDrugSet(const QDateTime& moment, VisitParams p, const QString& drugSetTable,
                               const QString& pttype, const QString& connection) {
    // A table name cannot be a bound parameter and goes into the SQL text, so it is checked before
    // anything is written.
    if (!helper_table::isDrugSetTable(drugSetTable))
        throw std::invalid_argument("not a drug-set table: " + drugSetTable.toStdString());
    const QString table = sql::quoteIdentifier(drugSetTable);
    AddedVisit added;
    added.number = writeWithVisitNumber(
        moment,
        [&](const VisitNumber& n) {
            // Every copy of a set gets row identities of its own.
            sql::exec(connection,
                      QStringLiteral("UPDATE %1 SET hos_guid = upper(concat('{', uuid(), '}'))").arg(table));
            p.vn = n.vn_thai_;
            createVisit(p, VisitOptions::addVisit(), connection);
            // Set again on each attempt, so the value returned belongs to the pass that committed.
            // pttype is the argument here, while createVisit copies the person's own into ovst and
            // vn_stat.
            added.items = sql::exec(
                connection,
                QStringLiteral("INSERT INTO opitemrece (hos_guid, vn, hn, icode, qty, drugusage, unitprice, vstdate, "
                               "vsttime, doctor, rxdate, sub_type, pttype, income, paidst, last_modified, sum_price, "
                               "cost) SELECT hos_guid, ?, ?, icode, qty, drugusage, unitprice, ?, ?, ?, ?, '1', ?, "
                               "income, '02', ?, sum_price, cost FROM %1")
                    .arg(table),
                {n.vn_thai_, p.hn, p.vstdate, p.vsttime, p.doctor, p.vstdate, pttype, p.stamp});
        },
        connection);
    return added;
}

// ovst, ovstdiag and vn_stat are filled by INSERT ... SELECT FROM person, which adds no row and
// raises no error when the person is missing. p.vn is used as given: this function does not check
// that it is free or take the VN lock.
void createVisit(const VisitParams& p, const VisitOptions& o, const QString& connection) {
    const QString& c = connection;
    // Without the person row ovst, ovstdiag and vn_stat could not be written: refuse before writing.
    if (!sql::first(c, QStringLiteral("SELECT person_id FROM person WHERE person_id = ?"), {p.person_id}))
        throw VisitError(QStringLiteral("ไม่พบข้อมูลบุคคล (person_id %1) จึงสร้าง Visit ไม่ได้").arg(p.person_id).toStdString());

    Transaction tx(c);
    // dt_list has no unique key, so the server would accept a second row for a number listed
    // earlier; the option lets the caller leave it out.
    if (o.withVisitList) sql::exec(c, QStringLiteral("INSERT INTO dt_list (vn) VALUES (?)"), {p.vn});
    sql::exec(c, QStringLiteral("INSERT INTO vn_insert (vn) VALUES (?)"), {p.vn});
    sql::exec(c,
              QStringLiteral("INSERT INTO ovst_seq (vn, seq_id, pcu_person_id, nhso_seq_id, update_datetime, promote_visit, "
                             "hos_guid, service_cost, last_check_datetime) VALUES (?, get_serialnumber('ovst_seq_id'), ?, "
                             "get_serialnumber('ovst_seq_id'), ?, 'N', %1, '0', ?)")
                  .arg(newGuid),
              {p.vn, pcuPersonId(p.person_id), p.stamp, p.stamp});

    Params screen = {p.vn, p.hn, p.vstdate, p.vsttime};
    // Values bind by position, so vitalSignColumns must keep the order of the column list below,
    // from bw and height to rr and waist.
    for (const char* col : vitalSignColumns) screen << signValue(p, o, col);
    screen << p.cc;
    sql::exec(c,
              QStringLiteral("INSERT INTO opdscreen (hos_guid, vn, hn, vstdate, vsttime, bw, height, bps, bpd, hr, pulse, "
                             "temperature, rr, waist, cc) VALUES (%1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                  .arg(newGuid),
              screen);

    // Column and placeholder come as a pair, and the value must join the list at the matching
    // place: ovst binds five values without spclty, or six with it between doctor and person_id.
    const QString spclCol = o.specialtyColumns ? QStringLiteral(", spclty") : QString();
    const QString spclVal = o.specialtyColumns ? QStringLiteral(", ?") : QString();

    Params ovst = {p.vn, p.vstdate, p.vsttime, p.doctor};
    if (o.specialtyColumns) ovst << p.spclty;
    ovst << p.person_id;
    sql::exec(c,
              QStringLiteral("INSERT INTO ovst (hos_guid, vn, hn, vstdate, vsttime, doctor, hospmain, hospsub, ovstost, pttype, "
                             "pttypeno%2, cur_dep, pt_subtype, visit_type) SELECT %1, ?, patient_hn, ?, ?, ?, pttype_hospmain, "
                             "pttype_hospsub, '99', pttype, pttype_no%3, '999', '0', 'O' FROM person WHERE person_id = ?")
                  .arg(newGuid, spclCol, spclVal),
              ovst);

    // hn comes from the person row, not from p.hn. The optional doctor sits just before person_id,
    // matching its placeholder.
    Params diag = {p.vn, p.diagnosis, p.vstdate, p.vsttime};
    if (o.doctorOnDiagnosis) diag << p.doctor;
    diag << p.person_id;
    sql::exec(c,
              QStringLiteral("INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate, vsttime, diagtype%2, hos_guid) "
                             "SELECT get_serialnumber('ovst_diag_id'), ?, ?, patient_hn, ?, ?, '1'%3, %1 FROM person "
                             "WHERE person_id = ?")
                  .arg(newGuid, o.doctorOnDiagnosis ? QStringLiteral(", doctor") : QString(),
                       o.doctorOnDiagnosis ? QStringLiteral(", ?") : QString()),
              diag);

    Params stat = {p.vn, p.diagnosis, p.doctor};
    if (o.specialtyColumns) stat << p.spclty;
    // main_pdx gets the first three characters of the diagnosis: "E119" gives "E11", and a shorter
    // code stays whole. person_id goes last, for the WHERE.
    stat << p.vstdate << o.mainProvinceFlag << p.diagnosis.left(3) << p.person_id;
    sql::exec(c,
              QStringLiteral("INSERT INTO vn_stat (vn, hn, pdx, dx_doctor, dx0, sex, pttype%1, vstdate, pttype_in_region, "
                             "pttype_in_chwpart, hospmain, hospsub, pttypeno, main_pdx) SELECT ?, patient_hn, ?, ?, NULL, sex, "
                             "pttype%2, ?, 'Y', ?, pttype_hospmain, pttype_hospsub, pttype_no, ? FROM person WHERE person_id = ?")
                  .arg(spclCol, spclVal),
              stat);
    tx.commit();
}

} // namespace pexa
