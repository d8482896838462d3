#include "data/helper_tables.h"
#include "data/module.h"
#include "data/sql.h"
#include "data/visit.h"
#include "finance/register_sql.h"
#include "hospital/lab_import_sql.h"
#include "hospital/lab_request_sql.h"
#include "hospital/price_history_sql.h"
#include "hospital/price_matching.h"
#include "screening/dx_massage_sql.h"
#include "screening/screening_visit_sql.h"
#include "soak.h"
#include "ui/guard.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QThread>

using namespace pexa;

namespace soak {

QDateTime baseMoment() {
    return QDateTime(QDate(2026, 12, 15), QTime(8, 0, 0));
}

namespace {
QString escaped(QString text) {
    text.replace(u'\\', QLatin1String("\\\\"))
        .replace(u'\t', QLatin1String("\\t"))
        .replace(u'\n', QLatin1String("\\n"));
    return text;
}

QString unescaped(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        const QChar n = text[++i];
        out += n == u'n' ? QChar(u'\n') : n == u't' ? QChar(u'\t') : n;
    }
    return out;
}
} // namespace

QString nonDrugCodeName(const QString& code) {
    return code + QStringLiteral(" ค่าบริการ ") + code;
}

QString journalLine(const Entry& e) {
    return QStringList{QString::number(e.atMs), e.kind,           e.outcome, e.vn, escaped(e.detail),
                       escaped(e.message),      escaped(e.target)}
        .join(u'\t');
}

bool parseJournalLine(const QString& line, Entry* e) {
    const QStringList f = line.split(u'\t');
    if (f.size() != 7) return false;
    e->atMs = f[0].toLongLong();
    e->kind = f[1];
    e->outcome = f[2];
    e->vn = f[3];
    e->detail = unescaped(f[4]);
    e->message = unescaped(f[5]);
    e->target = unescaped(f[6]);
    return true;
}

namespace {
struct Complaint {
    QString table, cc, icd10;
};

const QList<Complaint>& complaints() {
    static const QList<Complaint> list = {
        {helper_table::drugCommonCold, QStringLiteral("ไข้ ไอ มีน้ำมูก"), QStringLiteral("J00")},
        {helper_table::drugMuscleStrain, QStringLiteral("ปวดกล้ามเนื้อ"), QStringLiteral("M626")},
        {helper_table::drugDyspepsia, QStringLiteral("ปวดท้อง จุกเสียด"), QStringLiteral("K30")},
        {helper_table::drugDizziness, QStringLiteral("เวียนศีรษะ"), QStringLiteral("R42")},
        {helper_table::drugHeadache, QStringLiteral("ปวดศีรษะ"), QStringLiteral("R51")},
        {helper_table::drugScleritis, QStringLiteral("ตาแดง"), QStringLiteral("H150")},
    };
    return list;
}

class Workstation {
public:
    Workstation(int index, qint64 startMs, quint32 seed) : index_(index), startMs_(startMs), random_(seed) {}

    // The moment this workstation aims at now: the same seconds as the other one of its pair, so their
    // VNs collide; each pair has an hour of its own, so the queue for the VN lock does not leave every
    // workstation behind the others' VNs.
    QDateTime moment() const {
        const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - startMs_;
        return baseMoment().addSecs(3600LL * (index_ / 2) + elapsed * vnSecondsPerSecond / 1000);
    }

    Entry act() {
        // The weighted mix of the writes Pexa makes, in percent.
        static const QList<QPair<QString, int>> mix = {
            {QStringLiteral("visit"), 22},        {QStringLiteral("breast"), 8},
            {QStringLiteral("childdev"), 8},      {QStringLiteral("workingvn"), 5},
            {QStringLiteral("lab"), 9},           {QStringLiteral("thaidx"), 8},
            {QStringLiteral("drugprice"), 6},     {QStringLiteral("nondrugprice"), 5},
            {QStringLiteral("priceundo"), 4},     {QStringLiteral("labimport"), 7},
            {QStringLiteral("finance"), 6},       {QStringLiteral("financeedit"), 4},
            {QStringLiteral("financedelete"), 3}, {QStringLiteral("signer"), 3},
            {QStringLiteral("signeredit"), 2}};
        Entry e;
        int pick = int(random_.bounded(100));
        for (const auto& [kind, weight] : mix) {
            e.kind = kind;
            if ((pick -= weight) < 0) break;
        }
        ++sequence_;
        // The user every history row of this action carries, so the checker finds what it wrote.
        setLoginName(actionTag());
        try {
            if (e.kind == QLatin1String("visit"))
                addVisit(e);
            else if (e.kind == QLatin1String("breast"))
                screeningVisit(e, true);
            else if (e.kind == QLatin1String("childdev"))
                screeningVisit(e, false);
            else if (e.kind == QLatin1String("lab"))
                labRegistration(e);
            else if (e.kind == QLatin1String("thaidx"))
                thaiDiagnosis(e);
            else if (e.kind == QLatin1String("drugprice") || e.kind == QLatin1String("nondrugprice"))
                priceMatch(e, e.kind == QLatin1String("drugprice"));
            else if (e.kind == QLatin1String("priceundo"))
                priceUndo(e);
            else if (e.kind == QLatin1String("labimport"))
                labImport(e);
            else if (e.kind == QLatin1String("finance"))
                financeRow(e);
            else if (e.kind == QLatin1String("financeedit"))
                financeEdit(e);
            else if (e.kind == QLatin1String("financedelete"))
                financeDelete(e);
            else if (e.kind == QLatin1String("signer"))
                signerRow(e);
            else if (e.kind == QLatin1String("signeredit"))
                signerEdit(e);
            else
                e.vn = listWorkingVisitNumber(moment()).vn_thai_;
            if (e.outcome.isEmpty()) e.outcome = QStringLiteral("ok");
        } catch (const DbError& x) {
            e.outcome = x.nativeCode() == sql::outcomeUnknownCode ? QStringLiteral("unknown") : QStringLiteral("fail");
            e.message = errorBoxText(x);
            e.detail = QStringLiteral("code %1").arg(x.nativeCode());
            e.vn.clear();
        } catch (const std::exception& x) {
            e.outcome = QStringLiteral("fail");
            e.message = errorBoxText(x);
            e.vn.clear();
        }
        e.atMs = QDateTime::currentMSecsSinceEpoch();
        return e;
    }

private:
    qint64 personId() { return 1001 + qint64(random_.bounded(200)); }
    static QString hnOf(qint64 id) { return QStringLiteral("%1").arg(id, 9, 10, QLatin1Char('0')); }

    VisitParams params(const QDateTime& t, const ScreeningRow& s) const {
        VisitParams p;
        p.person_id = s.person_id;
        p.hn = s.patient_hn;
        p.vstdate = t.date().toString(Qt::ISODate);
        p.vsttime = t.toString(QStringLiteral("HH:mm:ss"));
        p.stamp = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        p.doctor = QStringLiteral("%1").arg(index_ + 1, 4, 10, QLatin1Char('0'));
        p.spclty = QStringLiteral("01");
        p.signs = s.signs;
        return p;
    }

    // The add-visit screen's write for one of the six complaints.
    void addVisit(Entry& e) {
        const Complaint& c = complaints()[int(random_.bounded(complaints().size()))];
        const auto s = latestScreeningByHn(hnOf(personId()));
        if (!s) throw std::runtime_error("no screening row");
        const QDateTime t = moment();
        VisitParams p = params(t, *s);
        p.cc = c.cc;
        p.diagnosis = c.icd10;
        const AddedVisit added = addVisitWithDrugSet(t, p, c.table, s->pttype);
        e.vn = added.number.vn_thai_;
        e.detail = QString::number(added.items);
    }

    // The breast self-examination and child development screens' writes.
    void screeningVisit(Entry& e, bool breast) {
        const qint64 id = personId();
        const auto s = latestScreeningByPersonId(id);
        if (!s) throw std::runtime_error("no screening row");
        const QDateTime t = moment();
        VisitParams p = params(t, *s);
        p.cc = breast ? QStringLiteral("ตรวจเต้านม") : QStringLiteral("ตรวจพัฒนาการ");
        p.diagnosis = breast ? QStringLiteral("Z123") : QStringLiteral("Z001");
        const screening_visit::Recorded r =
            breast ? screening_visit::recordBreastExamination(t, p, 1430101, QStringLiteral("10001"))
                   : screening_visit::recordChildDevelopment(t, p, QStringLiteral("10001"));
        e.vn = r.number.vn_thai_;
        e.detail = QString::number(r.specials);
    }

    // The lab request screen's save of a new registration: numbered within its day. Two days only, so
    // that workstations number the same day at once.
    void labRegistration(Entry& e) {
        lab_request::Registration r;
        r.vstdate = baseMoment().date().addDays(int(random_.bounded(2)));
        r.personId = QString::number(personId());
        r.dm = true;
        r.ht = random_.bounded(2) == 1;
        r.numberChosen = true;
        const lab_request::Saved saved = lab_request::saveRegistration(r);
        e.vn = saved.orderNumber;
        e.detail = QStringLiteral("%1/%2").arg(r.vstdate.toString(Qt::ISODate)).arg(saved.numberInDate);
    }

    // A value no other action of the run uses: the workstation and its action number.
    qint64 uniqueNumber() const { return qint64(index_ + 1) * 1000000 + sequence_; }
    QString actionTag() const { return QStringLiteral("soak-%1").arg(uniqueNumber()); }
    // A refusal the user is told of without an error box.
    static void refused(Entry& e, const QString& message) {
        e.outcome = QStringLiteral("fail");
        e.message = message;
        e.vn.clear();
    }

    // The Thai medicine diagnosis screen's add, aimed at one of the newest visits, so that workstations
    // add to the same visit at once. The code is the action's own, to find what it stored.
    void thaiDiagnosis(Entry& e) {
        const QList<Row> newest = sql::select(
            conn::healthCentre, QStringLiteral("SELECT vn FROM ovst WHERE vn LIKE '69%' ORDER BY vn DESC LIMIT 3"));
        if (newest.isEmpty()) return refused(e, thai_medicine::missingMessage);
        const QString vn = newest[int(random_.bounded(newest.size()))].text(QStringLiteral("vn"));
        const QString code = QStringLiteral("U%1%2")
                                 .arg(index_, 2, 10, QLatin1Char('0'))
                                 .arg(sequence_ % 1000000, 6, 10, QLatin1Char('0'));
        e.target = vn + u' ' + code;
        if (!thai_medicine::addDiagnosis(vn, code)) return refused(e, thai_medicine::missingMessage);
        e.vn = vn;
        e.detail = code;
    }

    // The price-matching screens' drug and non-drug matches, at a price no other match gives.
    void priceMatch(Entry& e, bool drug) {
        const QStringList& items = drug ? soakDrugs : soakNonDrugs;
        const QString code = items[int(random_.bounded(items.size()))];
        const double price = double(uniqueNumber());
        e.target = code + u' ' + QString::number(qint64(price));
        const price_matching::Outcome outcome =
            drug ? price_matching::matchDrug(
                       code, {QStringLiteral("ED"), price / 2, price, QStringLiteral("SOAK%1").arg(qint64(price))},
                       stagingFile())
                 : price_matching::matchNonDrug(price_matching::Kind::ServiceCharge, code, nonDrugCodeName(code), price,
                                                stagingFile());
        if (!outcome.done) return refused(e, outcome.problem);
        e.vn = code;
        e.detail = QString::number(qint64(price));
    }

    // The price history screen's undo ("ย้อนกลับ") of one of the newest changes of an item every
    // workstation changes, so that undos meet each other and the matches of the same item.
    void priceUndo(Entry& e) {
        const QStringList items = soakDrugs + soakNonDrugs;
        const QString code = items[int(random_.bounded(items.size()))];
        const QList<Row> newest =
            sql::select(conn::healthCentre,
                        QStringLiteral("SELECT price_change_pexa_id FROM price_change_pexa WHERE item_code = ? "
                                       "ORDER BY price_change_pexa_id DESC LIMIT 2"),
                        {code});
        if (newest.isEmpty()) return refused(e, price_history::describe({}));
        // Mostly the newest change, as a user undoes a match just made; now and then the one before.
        const QVariant change =
            newest[random_.bounded(4) == 0 ? int(newest.size()) - 1 : 0].value(QStringLiteral("price_change_pexa_id"));
        e.target = change.toString() + u' ' + actionTag();
        const price_history::UndoResult undone = price_history::undo(change);
        if (undone.status != price_history::UndoResult::Done) return refused(e, price_history::describe(undone));
        e.vn = undone.undoRow.toString();
        e.detail = code;
    }

    // The hospital lab import: the person's results as the screen stages them when the person is
    // chosen, imported into the person's visit of the day or into a new lab visit.
    void labImport(Entry& e) {
        const qint64 id = personId();
        const QString cid = QStringLiteral("31000000%1").arg(id, 5, 10, QLatin1Char('0'));
        const QDateTime t = moment();
        QList<QVariantList> lines;
        for (const auto& [hospitalCode, item] : soakLabMapping)
            lines << QVariantList{cid, t.date().addDays(-1), QString::number(hospitalCode),
                                  QStringLiteral("item %1").arg(item), QString::number(uniqueNumber())};
        lab_import::Request r;
        r.cid = cid;
        r.serviceDate = t.date().toString(Qt::ISODate);
        r.doctor = QStringLiteral("%1").arg(index_ + 1, 4, 10, QLatin1Char('0'));
        r.moment = t;
        r.stagingFile = stagingFile();
        e.target = cid;
        QString problem;
        const auto staged = lab_import::stage(r.stagingFile, lines, &problem);
        if (!staged) return refused(e, problem);
        r.staged = *staged;
        const auto screening = lab_import::latestScreening(cid);
        if (!screening) throw std::runtime_error("no screening row");
        const auto visit = lab_import::findVisit(screening->patient_hn, r.serviceDate);
        const lab_import::Imported out = lab_import::importResults(r, *screening, visit);
        if (!out.done) return refused(e, out.problem);
        QStringList numbers;
        for (int n : out.orderNumbers)
            numbers << QString::number(n);
        e.vn = out.vn;
        e.detail = (out.madeVisit ? QStringLiteral("new:") : QStringLiteral("into:")) + numbers.join(u',');
    }

    // The claim register's new row, marked with a name of its own.
    void financeRow(Entry& e) {
        const QString marker = QStringLiteral("soak-%1").arg(uniqueNumber());
        const double money = double(uniqueNumber());
        e.target = marker + u' ' + QString::number(qint64(money));
        const QVariant key = finance_register::insertRow(
            QStringLiteral("chor_11_person_tovo"),
            {QStringLiteral("month_bill"), QStringLiteral("year_bill"), QStringLiteral("money_bill"),
             QStringLiteral("pname"), QStringLiteral("fname"), QStringLiteral("lname"), QStringLiteral("position")},
            {QStringLiteral("ธันวาคม"), QStringLiteral("2569"), money, QStringLiteral("นาง"), marker,
             QStringLiteral("ทดสอบ"), QStringLiteral("อสม.")});
        if (!key.isValid() || key.toLongLong() <= 0) throw std::runtime_error("the new row has no key");
        e.vn = key.toString();
        e.detail = marker;
    }

    // An edit of one of the few claim rows every workstation edits.
    void financeEdit(Entry& e) {
        const int key = soakClaimRows[int(random_.bounded(soakClaimRows.size()))];
        const double money = double(uniqueNumber());
        e.target = QString::number(key) + u' ' + QString::number(qint64(money));
        if (!finance_register::updateRow(QStringLiteral("chor_11_person_tovo"), QStringLiteral("chor_11_person_id"),
                                         key, {QStringLiteral("money_bill")}, {money}))
            throw std::runtime_error("the claim row is gone");
        e.vn = QString::number(key);
        e.detail = QString::number(qint64(money));
    }

    // The claim register's delete of one of the newest rows the run added, the same ones for every
    // workstation.
    void financeDelete(Entry& e) {
        const QList<Row> newest = sql::select(
            conn::healthCentre, QStringLiteral("SELECT chor_11_person_id, fname FROM chor_11_person_tovo WHERE fname "
                                               "LIKE 'soak-%' ORDER BY chor_11_person_id DESC LIMIT 3"));
        if (newest.isEmpty()) return refused(e, QStringLiteral("ไม่มีรายการให้ลบ"));
        const Row& row = newest[int(random_.bounded(newest.size()))];
        const QVariant key = row.value(QStringLiteral("chor_11_person_id"));
        e.target = key.toString() + u' ' + row.text(QStringLiteral("fname"));
        finance_register::deleteRow(QStringLiteral("chor_11_person_tovo"), QStringLiteral("chor_11_person_id"), key);
        e.vn = key.toString();
    }

    // The signer register's new row, marked with a name of its own.
    void signerRow(Entry& e) {
        const QString marker = actionTag();
        const QString role = signerRoles[int(random_.bounded(signerRoles.size()))];
        e.target = marker + u' ' + role;
        const QVariant key = finance_register::insertRow(
            signerTable,
            {QStringLiteral("pname"), QStringLiteral("fname"), QStringLiteral("lname"), QStringLiteral("position"),
             QStringLiteral("signature_position")},
            {QStringLiteral("นาย"), marker, QStringLiteral("ผู้เซ็น"), QStringLiteral("นักวิชาการ"), role});
        if (!key.isValid() || key.toLongLong() <= 0) throw std::runtime_error("the new row has no key");
        e.vn = key.toString();
        e.detail = marker;
    }

    // An edit of one of the few signer rows every workstation edits.
    void signerEdit(Entry& e) {
        const int key = soakSignerRows[int(random_.bounded(soakSignerRows.size()))];
        const QString position = actionTag();
        e.target = QString::number(key) + u' ' + position;
        if (!finance_register::updateRow(signerTable, QStringLiteral("chor_11_person_signature_id"), key,
                                         {QStringLiteral("position")}, {position}))
            throw std::runtime_error("the signer row is gone");
        e.vn = QString::number(key);
        e.detail = position;
    }

    // The workstation's own staging file, as each workstation has its own folder.
    QString stagingFile() const { return stagingFolder_ + QStringLiteral("/pexa_import.text"); }

public:
    QString stagingFolder_;

private:
    qint64 sequence_ = 0;
    int index_;
    qint64 startMs_;
    QRandomGenerator random_;
};
} // namespace

int runWorker(int index, int port, const QString& journal, qint64 startMs, qint64 untilMs, quint32 seed) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), conn::healthCentre);
    db.setHostName(QStringLiteral("127.0.0.1"));
    db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(workerUser);
    db.setConnectOptions(
        QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=5;MYSQL_OPT_READ_TIMEOUT=30;MYSQL_OPT_WRITE_TIMEOUT=30"));
    QFile out(journal);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qCritical("worker %d: cannot write %s", index, qPrintable(journal));
        return 2;
    }
    Workstation w(index, startMs, seed);
    w.stagingFolder_ = QFileInfo(journal).absolutePath() + QStringLiteral("/staging-%1").arg(index);
    while (QDateTime::currentMSecsSinceEpoch() < untilMs) {
        const Entry e = w.act();
        out.write((journalLine(e) + u'\n').toUtf8());
        out.flush();
        // A moment between two actions, as at a desk.
        QThread::msleep(20 + QRandomGenerator::global()->bounded(60));
    }
    return 0;
}

} // namespace soak
