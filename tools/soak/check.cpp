#include "data/sql.h"
#include "soak.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

using namespace pexa;

namespace soak {

namespace {
// The tables a visit has rows in, in the order of the shapes below.
const QStringList visitTables = {"dt_list",  "vn_insert", "ovst_seq",   "opdscreen", "ovst",
                                 "ovstdiag", "vn_stat",   "opitemrece", "pp_special"};
using Shape = QList<int>;

// The child-development code set the run seeds.
constexpr int childCodes = 2;

// The rows each kind of action stores for its VN; `extra` is the item or special-service count.
Shape expectedShape(const QString& kind, int extra) {
    if (kind == QLatin1String("visit")) return {1, 1, 1, 1, 1, 1, 1, extra, 0};
    if (kind == QLatin1String("breast")) return {1, 1, 1, 1, 1, 1, 1, 0, extra};
    if (kind == QLatin1String("childdev")) return {0, 1, 1, 1, 1, 1, 1, 0, extra};
    return {1, 0, 0, 0, 0, 0, 0, 0, 0};
}

QString shapeText(const Shape& s) {
    QStringList parts;
    for (int i = 0; i < s.size(); ++i)
        if (s[i]) parts << QStringLiteral("%1 %2").arg(visitTables[i]).arg(s[i]);
    return parts.isEmpty() ? QStringLiteral("no rows") : parts.join(QStringLiteral(", "));
}

void print(const QString& text) {
    std::fputs((text + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}
} // namespace

int check(const QString& connection, const QStringList& journals, Figures figures) {
    QStringList violations;
    auto violation = [&](const QString& rule, const QString& text) {
        violations << rule + QStringLiteral(": ") + text;
    };

    // What the workstations were told.
    QHash<QString, Entry> stored, labs;
    QMap<QString, int> failureTexts;
    QList<qint64> doneAt;
    for (const QString& path : journals) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
            violation(QStringLiteral("journal"), QStringLiteral("cannot read %1").arg(path));
            continue;
        }
        QTextStream in(&f);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            Entry e;
            if (!parseJournalLine(line, &e)) {
                violation(QStringLiteral("journal"), QStringLiteral("unreadable line in %1: %2").arg(path, line));
                continue;
            }
            if (e.outcome == QLatin1String("ok")) {
                ++figures.done;
                doneAt << e.atMs;
                if (e.kind == QLatin1String("lab")) {
                    if (labs.contains(e.vn))
                        violation(QStringLiteral("stored once"),
                                  QStringLiteral("lab order %1 was told stored to two actions").arg(e.vn));
                    labs.insert(e.vn, e);
                } else if (stored.contains(e.vn))
                    violation(QStringLiteral("unique VN"),
                              QStringLiteral("VN %1 was told stored to two actions (%2 and %3)")
                                  .arg(e.vn, stored.value(e.vn).kind, e.kind));
                else
                    stored.insert(e.vn, e);
            } else {
                ++(e.outcome == QLatin1String("unknown") ? figures.unknown : figures.failed);
                if (e.message.trimmed().isEmpty())
                    violation(QStringLiteral("message"),
                              QStringLiteral("a failed %1 showed the user no message").arg(e.kind));
                else
                    ++failureTexts[e.message.section(u'\n', 0, 0).left(100)];
            }
        }
    }

    // What the database holds, per VN of the run.
    QHash<QString, Shape> held;
    for (int i = 0; i < visitTables.size(); ++i) {
        const QList<Row> rows = sql::select(
            connection,
            QStringLiteral("SELECT vn, count(*) AS n FROM %1 WHERE vn LIKE '69%' GROUP BY vn").arg(visitTables[i]));
        for (const Row& r : rows) {
            Shape& s = held[r.text(QStringLiteral("vn"))];
            if (s.isEmpty()) s = Shape(visitTables.size(), 0);
            s[i] = r.value(QStringLiteral("n")).toInt();
        }
    }

    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const Entry& e = it.value();
        const Shape want = expectedShape(e.kind, e.detail.toInt());
        if (!held.contains(e.vn)) {
            violation(QStringLiteral("stored once"),
                      QStringLiteral("%1 %2 was told stored but is not in the database").arg(e.kind, e.vn));
            continue;
        }
        const Shape got = held.value(e.vn);
        if (got == want) continue;
        bool doubled = false;
        for (int i = 0; i < got.size(); ++i)
            doubled = doubled || got[i] > want[i];
        violation(doubled ? QStringLiteral("stored once") : QStringLiteral("whole visit"),
                  QStringLiteral("%1 %2 holds %3 instead of %4").arg(e.kind, e.vn, shapeText(got), shapeText(want)));
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (stored.contains(it.key())) continue;
        const Shape& s = it.value();
        // Rows of a visit without its ovst row are orphans; a visit with only some of its rows is not whole.
        const bool orphan = s[4] == 0 && (s[2] || s[3] || s[5] || s[6] || s[7] || s[8]);
        bool whole = false;
        for (const QString& kind : {QStringLiteral("visit"), QStringLiteral("breast"), QStringLiteral("childdev"),
                                    QStringLiteral("workingvn")})
            whole = whole || s == expectedShape(kind, kind == QLatin1String("visit")    ? std::clamp(s[7], 1, 6)
                                                      : kind == QLatin1String("breast") ? 1
                                                                                        : childCodes);
        violation(
            orphan  ? QStringLiteral("orphan rows")
            : whole ? QStringLiteral("unreported write")
                    : QStringLiteral("whole visit"),
            QStringLiteral("VN %1 holds %2, and no workstation was told it was stored").arg(it.key(), shapeText(s)));
    }
    // Lab registrations: each told stored is there once with its number of the day, nothing else is,
    // and no day gives a number twice.
    QHash<QString, QString> registered;
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT order_number, vstdate, number_in_date "
                                                               "FROM lab_ncd_corvelin"))) {
        const QString day = r.value(QStringLiteral("vstdate")).toDate().toString(Qt::ISODate);
        registered.insert(r.text(QStringLiteral("order_number")),
                          day + u'/' + r.text(QStringLiteral("number_in_date")));
    }
    for (auto it = labs.cbegin(); it != labs.cend(); ++it) {
        if (!registered.contains(it.key()))
            violation(QStringLiteral("stored once"),
                      QStringLiteral("lab order %1 was told stored but is not in the database").arg(it.key()));
        else if (registered.value(it.key()) != it.value().detail)
            violation(QStringLiteral("stored once"), QStringLiteral("lab order %1 holds %2 instead of %3")
                                                         .arg(it.key(), registered.value(it.key()), it.value().detail));
    }
    QHash<QString, QString> byDayNumber;
    for (auto it = registered.cbegin(); it != registered.cend(); ++it) {
        if (!labs.contains(it.key()))
            violation(QStringLiteral("unreported write"),
                      QStringLiteral("lab order %1 (%2) is stored, and no workstation was told it was")
                          .arg(it.key(), it.value()));
        if (byDayNumber.contains(it.value()))
            violation(QStringLiteral("unique day number"),
                      QStringLiteral("%1 given to lab orders %2 and %3")
                          .arg(it.value(), byDayNumber.value(it.value()), it.key()));
        byDayNumber.insert(it.value(), it.key());
    }

    // The lowest rate over any ten seconds of the run, beside the overall one.
    std::sort(doneAt.begin(), doneAt.end());
    double lowest = -1;
    if (!doneAt.isEmpty() && figures.seconds >= 20) {
        const qint64 first = doneAt.front(), window = 10000;
        for (qint64 from = first; from + window <= first + qint64(figures.seconds * 1000) - 1000; from += 1000) {
            const auto a = std::lower_bound(doneAt.cbegin(), doneAt.cend(), from);
            const auto b = std::lower_bound(doneAt.cbegin(), doneAt.cend(), from + window);
            const double rate = double(b - a) / (window / 1000.0);
            if (lowest < 0 || rate < lowest) lowest = rate;
        }
    }

    for (const QString& v : violations)
        print(QStringLiteral("VIOLATION ") + v);
    print(QStringLiteral("soak: %1 s, %2 actions done (%3/s held%4), %5 failures shown, %6 unknown outcomes")
              .arg(figures.seconds, 0, 'f', 1)
              .arg(figures.done)
              .arg(figures.seconds > 0 ? figures.done / figures.seconds : 0.0, 0, 'f', 1)
              .arg(lowest >= 0 ? QStringLiteral(", lowest 10 s: %1/s").arg(lowest, 0, 'f', 1) : QString())
              .arg(figures.failed)
              .arg(figures.unknown));
    for (auto it = failureTexts.cbegin(); it != failureTexts.cend(); ++it)
        print(QStringLiteral("  shown %1x: %2").arg(it.value()).arg(it.key()));
    print(QStringLiteral("faults: %1 connections killed, %2 row-lock holds (%3 with workstations waiting), %4 restarts")
              .arg(figures.kills)
              .arg(figures.lockHolds)
              .arg(figures.lockWaits)
              .arg(figures.restarts));
    print(QStringLiteral("violations: %1").arg(violations.size()));
    return int(violations.size());
}

} // namespace soak
