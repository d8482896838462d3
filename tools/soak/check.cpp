#include "data/sql.h"
#include "soak.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <functional>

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
    if (kind == QLatin1String("labimport")) return {1, 1, 1, 1, 1, 1, 1, 0, 0};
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

namespace {
using Violation = std::function<void(const QString& rule, const QString& text)>;

bool isOk(const Entry& e) {
    return e.outcome == QLatin1String("ok");
}
bool isFailed(const Entry& e) {
    return e.outcome == QLatin1String("fail");
}

// How many rows an action aimed at `target` may have left: one when told stored, none when told it
// failed, either when its outcome is unknown. `found` is how many there are.
void holdToOutcome(const Entry& e, int found, const QString& what, const Violation& violation) {
    if (isOk(e) && found != 1)
        violation(QStringLiteral("stored once"),
                  QStringLiteral("%1 %2 was told stored and is in the database %3 times").arg(e.kind, what).arg(found));
    else if (isFailed(e) && found != 0)
        violation(QStringLiteral("unreported write"),
                  QStringLiteral("%1 %2 was told it failed, yet is stored %3 times").arg(e.kind, what).arg(found));
    else if (!isOk(e) && !isFailed(e) && found > 1)
        violation(QStringLiteral("stored once"),
                  QStringLiteral("%1 %2 is stored %3 times").arg(e.kind, what).arg(found));
}

// Thai medicine diagnoses: each action's own code is on its visit once when told added and not at
// all otherwise, copied from the visit; no other such row is there.
void checkThaiDiagnoses(const QString& connection, const QList<Entry>& entries, const Violation& violation) {
    QHash<QString, QList<Row>> byCode;
    for (const Row& r :
         sql::select(connection, QStringLiteral("SELECT d.vn, d.icd10, d.hn, o.hn AS visit_hn, "
                                                "o.vstdate AS visit_date, d.vstdate FROM ovstdiag d "
                                                "LEFT JOIN ovst o ON o.vn = d.vn WHERE d.diagtype = '4'")))
        byCode[r.text(QStringLiteral("icd10"))] << r;
    QSet<QString> aimed;
    for (const Entry& e : entries) {
        const QString vn = e.target.section(u' ', 0, 0), code = e.target.section(u' ', 1);
        if (code.isEmpty()) continue;
        aimed << code;
        const QList<Row> rows = byCode.value(code);
        holdToOutcome(e, int(rows.size()), QStringLiteral("%1 on VN %2").arg(code, vn), violation);
        for (const Row& r : rows)
            if (r.text(QStringLiteral("vn")) != vn)
                violation(QStringLiteral("stored once"),
                          QStringLiteral("diagnosis %1 aimed at VN %2 is on VN %3").arg(code, vn, r.text("vn")));
    }
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it)
        for (const Row& r : it.value()) {
            if (r.isNull(QStringLiteral("visit_hn")))
                violation(QStringLiteral("orphan rows"),
                          QStringLiteral("diagnosis %1 is on VN %2, which has no visit").arg(it.key(), r.text("vn")));
            else if (r.text(QStringLiteral("hn")) != r.text(QStringLiteral("visit_hn")) ||
                     r.value(QStringLiteral("vstdate")).toDate() != r.value(QStringLiteral("visit_date")).toDate())
                violation(
                    QStringLiteral("whole write"),
                    QStringLiteral("diagnosis %1 on VN %2 is not a copy of the visit's").arg(it.key(), r.text("vn")));
            if (!aimed.contains(it.key()))
                violation(QStringLiteral("unreported write"),
                          QStringLiteral("diagnosis %1 on VN %2 is stored, and no workstation added it")
                              .arg(it.key(), r.text("vn")));
        }
}

// Price matches: each match's own price is in the history once when told matched and not at all
// otherwise; each item's history runs without a gap from its first price to the price it has now
// (a change and its history stored together), and the staging table keeps only rows of matches stored.
void checkPriceMatches(const QString& connection, const QList<Entry>& entries, const Violation& violation) {
    QHash<QString, int> changes; // "code price" -> history rows
    QHash<QString, QList<Row>> history;
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT item_code, old_price, new_price, "
                                                               "new_last_update FROM price_change_pexa "
                                                               "ORDER BY price_change_pexa_id"))) {
        const QString key = r.text(QStringLiteral("item_code")) + u' ' +
                            QString::number(qint64(r.value(QStringLiteral("new_price")).toDouble()));
        ++changes[key];
        history[r.text(QStringLiteral("item_code"))] << r;
    }
    QSet<QString> aimed, stored;
    for (const Entry& e : entries) {
        aimed << e.target;
        if (!isFailed(e)) stored << e.target.section(u' ', 1);
        holdToOutcome(e, changes.value(e.target), QStringLiteral("at %1").arg(e.target), violation);
    }
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        if (!aimed.contains(it.key()))
            violation(QStringLiteral("unreported write"),
                      QStringLiteral("price change %1 is stored, and no workstation made it").arg(it.key()));

    struct Item {
        QString code, sql;
        double seed;
    };
    QList<Item> items;
    for (const QString& code : soakDrugs)
        items << Item{code,
                      QStringLiteral("SELECT unitprice AS price, unitcost, did, last_update, NULL AS checked "
                                     "FROM drugitems WHERE icode = ?"),
                      2};
    for (const QString& code : soakNonDrugs)
        items << Item{code,
                      QStringLiteral("SELECT t.price, t.price / 2 AS unitcost, NULL AS did, c.last_update AS checked "
                                     "FROM nondrugitems t LEFT JOIN check_update_d_nd_dttm_tovo c ON c.code_name = ? "
                                     "WHERE t.icode = ?"),
                      10};
    for (const Item& item : items) {
        const bool drug = soakDrugs.contains(item.code);
        const auto now =
            sql::first(connection, item.sql, drug ? Params{item.code} : Params{nonDrugCodeName(item.code), item.code});
        if (!now) {
            violation(QStringLiteral("whole write"), QStringLiteral("item %1 is gone").arg(item.code));
            continue;
        }
        double last = item.seed;
        for (const Row& r : history.value(item.code)) {
            if (r.value(QStringLiteral("old_price")).toDouble() != last)
                violation(QStringLiteral("whole write"),
                          QStringLiteral("item %1 changed from %2 in its history, but had %3 then")
                              .arg(item.code, r.text("old_price"))
                              .arg(last, 0, 'f', 0));
            last = r.value(QStringLiteral("new_price")).toDouble();
        }
        const double price = now->value(QStringLiteral("price")).toDouble();
        if (price != last)
            violation(
                QStringLiteral("whole write"),
                QStringLiteral("item %1 has the price %2, its history ends at %3")
                          .arg(item.code)
                          .arg(price, 0, 'f', 0)
                          .arg(last, 0, 'f', 0));
        if (!history.value(item.code).isEmpty()) {
            const Row& latest = history.value(item.code).last();
            if (drug && (now->value(QStringLiteral("unitcost")).toDouble() != price / 2 ||
                         now->text(QStringLiteral("did")) != QStringLiteral("SOAK%1").arg(qint64(price))))
                violation(
                    QStringLiteral("whole write"),
                    QStringLiteral("drug %1 has the price %2 without its cost and code")
                              .arg(item.code)
                              .arg(price, 0, 'f', 0));
            if (!drug && now->value(QStringLiteral("checked")).toDateTime() !=
                             latest.value(QStringLiteral("new_last_update")).toDateTime())
                violation(QStringLiteral("whole write"),
                          QStringLiteral("item %1's check time is not its last match's").arg(item.code));
        }
    }
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT unit_price FROM mapping_drug_cup_vardola_tovo")))
        if (!stored.contains(QString::number(qint64(r.value(QStringLiteral("unit_price")).toDouble()))))
            violation(QStringLiteral("orphan rows"), QStringLiteral("a staging row at %1 belongs to no match stored")
                                                         .arg(r.text(QStringLiteral("unit_price"))));
}

// Lab imports: each import told done has its lab orders, each with its order and service row, in the
// visit it was told; no lab row is there that no import was told of, and none without its head or
// its visit.
void checkLabImports(const QString& connection, const QList<Entry>& entries, const Violation& violation) {
    QHash<int, QString> heads;
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT h.lab_order_number, h.vn, o.vn AS visit "
                                                               "FROM lab_head h LEFT JOIN ovst o ON o.vn = h.vn"))) {
        const int n = r.value(QStringLiteral("lab_order_number")).toInt();
        heads.insert(n, r.text(QStringLiteral("vn")));
        if (r.isNull(QStringLiteral("visit")))
            violation(QStringLiteral("orphan rows"),
                      QStringLiteral("lab order %1 is on VN %2, which has no visit").arg(n).arg(r.text("vn")));
    }
    QHash<int, int> orders, services;
    QHash<int, QString> serviceVn;
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT lab_order_number, count(*) AS n FROM lab_order "
                                                               "GROUP BY lab_order_number")))
        orders.insert(r.value(QStringLiteral("lab_order_number")).toInt(), r.value(QStringLiteral("n")).toInt());
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT lab_order_number, max(vn) AS vn, count(*) AS n "
                                                               "FROM lab_order_service GROUP BY lab_order_number"))) {
        const int n = r.value(QStringLiteral("lab_order_number")).toInt();
        services.insert(n, r.value(QStringLiteral("n")).toInt());
        serviceVn.insert(n, r.text(QStringLiteral("vn")));
    }
    for (const QHash<int, int>* rows : {&orders, &services})
        for (auto it = rows->cbegin(); it != rows->cend(); ++it)
            if (!heads.contains(it.key()))
                violation(QStringLiteral("orphan rows"),
                          QStringLiteral("lab rows of order %1, which has no lab head").arg(it.key()));

    QHash<int, int> claimed;
    int unknown = 0;
    for (const Entry& e : entries) {
        if (!isOk(e)) {
            unknown += isFailed(e) ? 0 : 1;
            continue;
        }
        const QStringList numbers = e.detail.section(u':', 1).split(u',', Qt::SkipEmptyParts);
        if (numbers.size() != soakLabMapping.size())
            violation(QStringLiteral("whole write"), QStringLiteral("the lab import into VN %1 wrote %2 orders of %3")
                                                         .arg(e.vn)
                                                         .arg(numbers.size())
                                                         .arg(soakLabMapping.size()));
        for (const QString& text : numbers) {
            const int n = text.toInt();
            if (++claimed[n] > 1)
                violation(QStringLiteral("stored once"), QStringLiteral("lab order %1 was told to two imports").arg(n));
            if (!heads.contains(n))
                violation(QStringLiteral("stored once"),
                          QStringLiteral("lab order %1 into VN %2 was told stored but is not").arg(n).arg(e.vn));
            else if (heads.value(n) != e.vn || orders.value(n) != 1 || services.value(n) != 1 ||
                     serviceVn.value(n) != e.vn)
                violation(QStringLiteral("whole write"),
                          QStringLiteral("lab order %1 told into VN %2 is on VN %3 with %4 orders and %5 services")
                              .arg(n)
                              .arg(e.vn, heads.value(n))
                              .arg(orders.value(n))
                              .arg(services.value(n)));
        }
    }
    int unclaimed = 0;
    for (auto it = heads.cbegin(); it != heads.cend(); ++it)
        if (!claimed.contains(it.key())) ++unclaimed;
    // An import whose outcome could not be learned may have stored its orders.
    if (unclaimed > unknown * int(soakLabMapping.size()))
        violation(QStringLiteral("unreported write"),
                  QStringLiteral("%1 lab orders are stored, and no import was told of them").arg(unclaimed));
}

// Finance registers: each new row is there once with its key and amount when told saved and not at
// all otherwise; each shared row ends with the amount of an edit told saved (or its first amount
// when none was), never with one told it failed.
void checkFinance(const QString& connection, const QList<Entry>& rows, const QList<Entry>& edits,
                  const Violation& violation) {
    QHash<QString, QList<Row>> byMarker;
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT chor_11_person_id, fname, money_bill FROM "
                                                               "chor_11_person_tovo WHERE fname LIKE 'soak-%'")))
        byMarker[r.text(QStringLiteral("fname"))] << r;
    QSet<QString> aimed;
    for (const Entry& e : rows) {
        const QString marker = e.target.section(u' ', 0, 0);
        const double money = e.target.section(u' ', 1).toDouble();
        aimed << marker;
        const QList<Row> found = byMarker.value(marker);
        holdToOutcome(e, int(found.size()), marker, violation);
        for (const Row& r : found)
            if (r.value(QStringLiteral("money_bill")).toDouble() != money ||
                (isOk(e) && r.text(QStringLiteral("chor_11_person_id")) != e.vn))
                violation(QStringLiteral("whole write"),
                          QStringLiteral("finance row %1 told key %2 holds key %3 and %4")
                              .arg(marker, e.vn, r.text("chor_11_person_id"), r.text("money_bill")));
    }
    for (auto it = byMarker.cbegin(); it != byMarker.cend(); ++it)
        if (!aimed.contains(it.key()))
            violation(QStringLiteral("unreported write"),
                      QStringLiteral("finance row %1 is stored, and no workstation saved it").arg(it.key()));

    for (int key : soakClaimRows) {
        QSet<qint64> saved, failed, maybe;
        for (const Entry& e : edits) {
            if (e.target.section(u' ', 0, 0).toInt() != key) continue;
            const qint64 money = e.target.section(u' ', 1).toLongLong();
            (isOk(e) ? saved : isFailed(e) ? failed : maybe) << money;
        }
        const qint64 now = qint64(
            sql::scalar(connection,
                        QStringLiteral("SELECT money_bill FROM chor_11_person_tovo WHERE chor_11_person_id = ?"), {key})
                .toDouble());
        if (failed.contains(now))
            violation(QStringLiteral("unreported write"),
                      QStringLiteral("claim row %1 holds %2, from an edit told it failed").arg(key).arg(now));
        else if (!saved.contains(now) && !maybe.contains(now) && !(saved.isEmpty() && now == qint64(claimSeedMoney)))
            violation(QStringLiteral("stored once"),
                      QStringLiteral("claim row %1 holds %2, which no edit told saved wrote").arg(key).arg(now));
    }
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
    // The actions whose rows are found by what they aimed at, whatever they were told.
    QHash<QString, QList<Entry>> byKind;
    QMap<QString, QPair<int, int>> perKind; // done, not done
    static const QStringList visitKinds = {QStringLiteral("visit"), QStringLiteral("breast"),
                                           QStringLiteral("childdev"), QStringLiteral("workingvn")};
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
            byKind[e.kind] << e;
            ++(e.outcome == QLatin1String("ok") ? perKind[e.kind].first : perKind[e.kind].second);
            if (e.outcome == QLatin1String("ok")) {
                ++figures.done;
                doneAt << e.atMs;
                const bool madeVisit = visitKinds.contains(e.kind) ||
                                       (e.kind == QLatin1String("labimport") && e.detail.startsWith(u"new:"));
                if (!madeVisit && e.kind != QLatin1String("lab")) {
                    // Checked below, kind by kind.
                } else if (e.kind == QLatin1String("lab")) {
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
        // A Thai medicine diagnosis added later (diagtype 4) is not one of the visit's own rows.
        const QString own =
            visitTables[i] == QLatin1String("ovstdiag") ? QStringLiteral(" AND diagtype <> '4'") : QString();
        const QList<Row> rows =
            sql::select(connection, QStringLiteral("SELECT vn, count(*) AS n FROM %1 WHERE vn LIKE '69%'%2 GROUP BY vn")
                                        .arg(visitTables[i], own));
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
                                    QStringLiteral("workingvn"), QStringLiteral("labimport")})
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

    checkThaiDiagnoses(connection, byKind.value(QStringLiteral("thaidx")), violation);
    checkPriceMatches(connection,
                      byKind.value(QStringLiteral("drugprice")) + byKind.value(QStringLiteral("nondrugprice")),
                      violation);
    checkLabImports(connection, byKind.value(QStringLiteral("labimport")), violation);
    checkFinance(connection, byKind.value(QStringLiteral("finance")), byKind.value(QStringLiteral("financeedit")),
                 violation);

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
    QStringList kinds;
    for (auto it = perKind.cbegin(); it != perKind.cend(); ++it)
        kinds
            << QStringLiteral("%1 %2/%3").arg(it.key()).arg(it.value().first).arg(it.value().first + it.value().second);
    print(QStringLiteral("  done per kind: ") + kinds.join(QStringLiteral(", ")));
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
