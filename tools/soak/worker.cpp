#include "data/helper_tables.h"
#include "data/sql.h"
#include "data/visit.h"
#include "hospital/lab_request_sql.h"
#include "soak.h"
#include "ui/guard.h"

#include <QFile>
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

QString journalLine(const Entry& e) {
    return QStringList{QString::number(e.atMs), e.kind, e.outcome, e.vn, escaped(e.detail), escaped(e.message)}.join(
        u'\t');
}

bool parseJournalLine(const QString& line, Entry* e) {
    const QStringList f = line.split(u'\t');
    if (f.size() != 6) return false;
    e->atMs = f[0].toLongLong();
    e->kind = f[1];
    e->outcome = f[2];
    e->vn = f[3];
    e->detail = unescaped(f[4]);
    e->message = unescaped(f[5]);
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
        Entry e;
        const int pick = int(random_.bounded(100));
        if (pick < 45)
            e.kind = QStringLiteral("visit");
        else if (pick < 57)
            e.kind = QStringLiteral("breast");
        else if (pick < 69)
            e.kind = QStringLiteral("childdev");
        else if (pick < 80)
            e.kind = QStringLiteral("workingvn");
        else
            e.kind = QStringLiteral("lab");
        try {
            if (e.kind == QLatin1String("visit"))
                addVisit(e);
            else if (e.kind == QLatin1String("breast"))
                screeningVisit(e, true);
            else if (e.kind == QLatin1String("childdev"))
                screeningVisit(e, false);
            else if (e.kind == QLatin1String("lab"))
                labRegistration(e);
            else
                e.vn = listWorkingVisitNumber(moment()).vn_thai_;
            e.outcome = QStringLiteral("ok");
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

    // The breast self-examination and child development screens' writes: a visit with their
    // options and their special-service rows, in one transaction under the VN lock.
    void screeningVisit(Entry& e, bool breast) {
        const qint64 id = personId();
        const auto s = latestScreeningByPersonId(id);
        if (!s) throw std::runtime_error("no screening row");
        const QDateTime t = moment();
        VisitParams p = params(t, *s);
        p.cc = breast ? QStringLiteral("ตรวจเต้านม") : QStringLiteral("ตรวจพัฒนาการ");
        p.diagnosis = breast ? QStringLiteral("Z123") : QStringLiteral("Z001");
        const QString& c = conn::healthCentre;
        const QString insertSpecial = QStringLiteral(
            "INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id, doctor, pp_special_service_place_type_id, "
            "entry_datetime, dest_hospcode, hn) VALUES (get_serialnumber('pp_special_id'), ?, ?, ?, '1', ?, ?, ?)");
        int specials = 0;
        const VisitNumber n = writeWithVisitNumber(t, [&](const VisitNumber& n) {
            p.vn = n.vn_thai_;
            specials = 0;
            if (breast) {
                createVisit(p, VisitOptions::breastSelfExamination());
                sql::exec(c, insertSpecial, {n.vn_thai_, 1430101, p.doctor, p.stamp, QStringLiteral("10001"), p.hn});
                specials = 1;
            } else {
                createVisit(p, VisitOptions::childDevelopment());
                const QList<Row> set =
                    sql::select(c, QStringLiteral("SELECT pp_special_type_id FROM pp_special_type_colect_sphosxp"));
                for (const Row& r : set) {
                    sql::exec(c, insertSpecial,
                              {n.vn_thai_, r.value(QStringLiteral("pp_special_type_id")), p.doctor, p.stamp,
                               QStringLiteral("10001"), p.hn});
                    ++specials;
                }
            }
        });
        e.vn = n.vn_thai_;
        e.detail = QString::number(specials);
    }

    // The lab request screen's save of a new registration: numbered within its day. Two days only, so
    // that workstations number the same day at once.
    void labRegistration(Entry& e) {
        const QDate day = baseMoment().date().addDays(int(random_.bounded(2)));
        const Params values = {sql::dateValue(day),
                               lab_request::flagText(true),
                               lab_request::flagText(random_.bounded(2) == 1),
                               lab_request::flagText(false),
                               lab_request::flagText(false),
                               lab_request::flagText(false),
                               sql::nullIfEmpty(QString()),
                               QVariant()};
        const QString person = QString::number(personId());
        QString order;
        int number = 0;
        runInTransaction(conn::healthCentre, [&] {
            number = lab_request::nextNumberInDate(day, QString(), true);
            order = lab_request::insertRegistration(values, number, person);
        });
        e.vn = order;
        e.detail = QStringLiteral("%1/%2").arg(day.toString(Qt::ISODate)).arg(number);
    }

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
