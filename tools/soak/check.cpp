/*
 * Compares what the workstations were told, as their journals record it, with what the database
 * holds once a soak run is over, and prints the differences as violations. `check` reads the
 * journals first, because the later comparisons look for the entries' VNs, codes, markers and keys
 * in the tables. It settles visits and lab registrations itself and passes the other kinds to a
 * checker each, which reports through the shared `violation` callback. The comparisons run both
 * ways: from an entry to its rows, and from a row back to an entry that explains it. A write that
 * lands after the journals were read would show up as unreported, so the workstations have to be
 * finished by then.
 */
#include "data/sql.h"
#include "soak.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <cmath>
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
    // The numbers stand in the order of visitTables, and check reads single places of a shape by
    // index (4 is ovst, 7 is opitemrece), so a table added or moved there changes these lists and
    // those indexes too. A visit with 3 items is {1, 1, 1, 1, 1, 1, 1, 3, 0}.
    if (kind == QLatin1String("visit")) return {1, 1, 1, 1, 1, 1, 1, extra, 0};
    if (kind == QLatin1String("breast")) return {1, 1, 1, 1, 1, 1, 1, 0, extra};
    // Unlike the other visits, this one leaves no dt_list row, so one found there counts as a row
    // too many.
    if (kind == QLatin1String("childdev")) return {0, 1, 1, 1, 1, 1, 1, 0, extra};
    // `extra` is left out: an import's detail is a list of order numbers, not a count.
    if (kind == QLatin1String("labimport")) return {1, 1, 1, 1, 1, 1, 1, 0, 0};
    // Other kinds, "workingvn" among them, hold a VN in dt_list and have nothing else stored for
    // it.
    return {1, 0, 0, 0, 0, 0, 0, 0, 0};
}

// Tables without rows are left out, so {1, 0, 0, 0, 0, 0, 0, 0, 0} reads "dt_list 1". A shape may
// not be longer than visitTables, whose names are taken by the same index.
QString shapeText(const Shape& s) {
    QStringList parts;
    for (int i = 0; i < s.size(); ++i)
        if (s[i]) parts << QStringLiteral("%1 %2").arg(visitTables[i]).arg(s[i]);
    return parts.isEmpty() ? QStringLiteral("no rows") : parts.join(QStringLiteral(", "));
}

// Flushed line by line, so what was printed is out even when stdout is a pipe or the process ends
// early.
void print(const QString& text) {
    std::fputs((text + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}
} // namespace

namespace {
using Violation = std::function<void(const QString& rule, const QString& text)>;

// An entry for which both isOk and isFailed are false has an unknown outcome; the checkers rely on
// these three cases and accept more from the third.
bool isOk(const Entry& e) {
    return e.outcome == QLatin1String("ok");
}
bool isFailed(const Entry& e) {
    return e.outcome == QLatin1String("fail");
}

// How many rows an action aimed at `target` may have left: one when told stored, none when told it
// failed, either when its outcome is unknown. `found` is how many there are.
void holdToOutcome(const Entry& e, int found, const QString& what, const Violation& violation) {
    // Told ok with 0 or 2 rows breaks "stored once"; told fail with 1 row is an "unreported
    // write"; an unknown outcome passes with 0 or 1 row and is reported from 2 on.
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
    // Grouped by code and not by VN, because an action's code is its own: a diagnosis that landed
    // on a wrong visit is still found under the code it was sent with.
    QHash<QString, QList<Row>> byCode;
    // The LEFT JOIN keeps a diagnosis whose VN has no ovst row; its visit_hn is then NULL, which
    // is how the loop further down recognises an orphan.
    for (const Row& r :
         sql::select(connection, QStringLiteral("SELECT d.vn, d.icd10, d.hn, o.hn AS visit_hn, "
                                                "o.vstdate AS visit_date, d.vstdate FROM ovstdiag d "
                                                "LEFT JOIN ovst o ON o.vn = d.vn WHERE d.diagtype = '4'")))
        byCode[r.text(QStringLiteral("icd10"))] << r;
    // Codes of failed and unknown actions go in as well. Their rows are judged by holdToOutcome,
    // so the last check here reports just the codes that no entry names.
    QSet<QString> aimed;
    for (const Entry& e : entries) {
        // The target is the VN, a space and the code; the second section takes everything after
        // the first space.
        const QString vn = e.target.section(u' ', 0, 0), code = e.target.section(u' ', 1);
        // A target with no code part aimed at no diagnosis, so there is nothing to look for.
        if (code.isEmpty()) continue;
        aimed << code;
        const QList<Row> rows = byCode.value(code);
        // The count says nothing about where the row is: one row on the wrong VN passes here and
        // is reported by the loop after it.
        holdToOutcome(e, int(rows.size()), QStringLiteral("%1 on VN %2").arg(code, vn), violation);
        for (const Row& r : rows)
            if (r.text(QStringLiteral("vn")) != vn)
                violation(QStringLiteral("stored once"),
                          QStringLiteral("diagnosis %1 aimed at VN %2 is on VN %3").arg(code, vn, r.text("vn")));
    }
    // The other direction, from the rows back to the entries. It looks at the rows themselves, so
    // it also judges those of actions with an unknown outcome.
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it)
        for (const Row& r : it.value()) {
            // The copy is compared only when there is a visit to compare with. The dates are
            // compared as dates, so a time of day or a text form of the same day makes no
            // difference.
            if (r.isNull(QStringLiteral("visit_hn")))
                violation(QStringLiteral("orphan rows"),
                          QStringLiteral("diagnosis %1 is on VN %2, which has no visit").arg(it.key(), r.text("vn")));
            else if (r.text(QStringLiteral("hn")) != r.text(QStringLiteral("visit_hn")) ||
                     r.value(QStringLiteral("vstdate")).toDate() != r.value(QStringLiteral("visit_date")).toDate())
                violation(
                    QStringLiteral("whole write"),
                    QStringLiteral("diagnosis %1 on VN %2 is not a copy of the visit's").arg(it.key(), r.text("vn")));
            // Checked apart from the tests above, so one row can be reported both as a bad copy
            // and as unreported.
            if (!aimed.contains(it.key()))
                violation(QStringLiteral("unreported write"),
                          QStringLiteral("diagnosis %1 on VN %2 is stored, and no workstation added it")
                              .arg(it.key(), r.text("vn")));
        }
}

// Prices are numbers of a scale of 3 (double(22,3) in a real HIS): compared by value to that scale,
// never through their text ("2.000" is 2).
bool sameNumber(const Row& a, const QString& columnA, const Row& b, const QString& columnB) {
    if (a.isNull(columnA) || b.isNull(columnB)) return a.isNull(columnA) == b.isNull(columnB);
    // 12.345 becomes 12345 on both sides, and a double that carries 12.34499999 still rounds to
    // the same number, where == on the doubles would not hold.
    return std::llround(a.value(columnA).toDouble() * 1000) == std::llround(b.value(columnB).toDouble() * 1000);
}
bool sameValue(const Row& a, const QString& columnA, const Row& b, const QString& columnB) {
    // As in sameNumber, a NULL is told apart from an empty text, which toString would make equal.
    if (a.isNull(columnA) || b.isNull(columnB)) return a.isNull(columnA) == b.isNull(columnB);
    const QVariant x = a.value(columnA), y = b.value(columnB);
    // One date-time is enough to compare both sides as date-times, so a column that arrives as ISO
    // text is not held to be different for its spelling.
    if (x.typeId() == QMetaType::QDateTime || y.typeId() == QMetaType::QDateTime)
        return x.toDateTime() == y.toDateTime();
    return x.toString() == y.toString();
}
// Gives the form in which the journal writes a matched price: 125.000 becomes 125. Prices of one
// item that round to the same whole number cannot be told apart by it.
qint64 wholePrice(const Row& r, const QString& column) {
    return std::llround(r.value(column).toDouble());
}
// Three decimals, the scale sameNumber compares to, so two prices reported as different also look
// different in the message.
QString priceText(const Row& r, const QString& column) {
    return r.isNull(column) ? QStringLiteral("NULL") : QString::number(r.value(column).toDouble(), 'f', 3);
}

// A value pair a price change keeps: the item's column as read below, the history's old_/new_ name,
// and whether it is a number.
struct Kept {
    // `item` has to be a column or alias of the item's query; `history` is put after old_ and
    // new_, so "unitcost" leads to old_unitcost and new_unitcost.
    QString item, history;
    bool number;
};

// Price matches and their undos: each match's own price is in the history once when told matched and
// not at all otherwise, each undo's row (found by the user it carries) likewise; each item's history
// runs without a gap from its seeded values to the values it has now: every change starts from the
// values the one before it left, an undo gives back the old values of the change it undid, and that
// change names it. The staging table keeps only rows of matches stored.
void checkPriceMatches(const QString& connection, const QList<Entry>& entries, const QList<Entry>& undos,
                       const Violation& violation) {
    QHash<QString, int> changes; // "code price" of a match -> history rows
    QHash<QString, QList<Row>> history;
    // Finds the other end of a link by its id, for both undo_of and undone_by.
    QHash<qint64, Row> byId;
    QHash<QString, QList<Row>> undoRowsByUser;
    // The order by id matters: the lists in `history` are taken as the sequence of changes, with
    // front() as the first change of an item and last() as the one that must match its present
    // values.
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT * FROM price_change_pexa "
                                                               "ORDER BY price_change_pexa_id"))) {
        const QString code = r.text(QStringLiteral("item_code"));
        history[code] << r;
        byId.insert(r.value(QStringLiteral("price_change_pexa_id")).toLongLong(), r);
        // Undo rows are kept out of the match counts. After matches at 125 and then 130, undoing
        // the second writes a new_price of 125 again, and counting it would make the match at 125
        // look stored twice.
        if (r.isNull(QStringLiteral("undo_of")))
            ++changes[code + u' ' + QString::number(wholePrice(r, QStringLiteral("new_price")))];
        else
            undoRowsByUser[r.text(QStringLiteral("pexa_user"))] << r;
    }
    QSet<QString> aimed, stored;
    for (const Entry& e : entries) {
        // Targets of failed matches count as aimed at, since holdToOutcome has already judged
        // their rows; the loop over `changes` is left with prices nobody tried.
        aimed << e.target;
        // Holds the price part of the target. Matches with an unknown outcome are included,
        // because they may have left their staging row behind.
        if (!isFailed(e)) stored << e.target.section(u' ', 1);
        // The target has the same "code price" form as the keys of `changes`; a target with no row
        // gives a count of 0.
        holdToOutcome(e, changes.value(e.target), QStringLiteral("at %1").arg(e.target), violation);
    }
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        if (!aimed.contains(it.key()))
            violation(QStringLiteral("unreported write"),
                      QStringLiteral("price change %1 is stored, and no workstation made it").arg(it.key()));

    QSet<QString> undoUsers;
    for (const Entry& e : undos) {
        // An undo's target is the id of the change, a space and the user the undo was made under.
        const QString change = e.target.section(u' ', 0, 0), user = e.target.section(u' ', 1);
        if (user.isEmpty()) continue; // nothing to undo was found
        undoUsers << user;
        const QList<Row> rows = undoRowsByUser.value(user);
        holdToOutcome(e, int(rows.size()), QStringLiteral("of change %1").arg(change), violation);
        // The row found by its user must undo the change that was aimed at. When the undo was told
        // done, e.vn is the row id it was told, and that must match too; for other outcomes there
        // is no id to hold it to.
        for (const Row& r : rows)
            if (r.text(QStringLiteral("undo_of")) != change ||
                (isOk(e) && r.text(QStringLiteral("price_change_pexa_id")) != e.vn))
                violation(QStringLiteral("whole write"),
                          QStringLiteral("the undo of change %1 told row %2 is row %3, undoing %4")
                              .arg(change, e.vn, r.text("price_change_pexa_id"), r.text("undo_of")));
    }
    // Undo rows whose user appears in no undo entry.
    for (auto it = undoRowsByUser.cbegin(); it != undoRowsByUser.cend(); ++it)
        if (!undoUsers.contains(it.key()))
            for (const Row& r : it.value())
                violation(QStringLiteral("unreported write"),
                          QStringLiteral("undo row %1 of change %2 is stored, and no workstation made it")
                              .arg(r.text("price_change_pexa_id"), r.text("undo_of")));
    // An undone change names its undo, and the undo names it.
    for (const Row& r : byId) {
        // The links are followed from both ends. If change 5 has undone_by 9, row 9 must exist and
        // have undo_of 5; an id that leads to no row fails as well.
        const qint64 id = r.value(QStringLiteral("price_change_pexa_id")).toLongLong();
        if (!r.isNull(QStringLiteral("undone_by"))) {
            const auto undo = byId.constFind(r.value(QStringLiteral("undone_by")).toLongLong());
            if (undo == byId.constEnd() || undo->value(QStringLiteral("undo_of")).toLongLong() != id)
                violation(QStringLiteral("whole write"),
                          QStringLiteral("change %1 is undone by row %2, which does not undo it")
                              .arg(id)
                              .arg(r.text("undone_by")));
        }
        // This direction also catches a second undo of one change: the change names a single row
        // in undone_by, so the other undo is not named by it.
        if (!r.isNull(QStringLiteral("undo_of"))) {
            const auto undone = byId.constFind(r.value(QStringLiteral("undo_of")).toLongLong());
            if (undone == byId.constEnd() || undone->value(QStringLiteral("undone_by")).toLongLong() != id)
                violation(QStringLiteral("whole write"),
                          QStringLiteral("undo row %1 of change %2 is not named by it").arg(id).arg(r.text("undo_of")));
        }
    }

    struct Item {
        // `sql` reads the item's present values under the names that `kept` uses, and `params` are
        // its placeholders in order.
        QString code, sql;
        Params params;
        QList<Kept> kept;
    };
    // The columns of a drug that the history records and an undo gives back.
    const QList<Kept> drugKept = {{QStringLiteral("price"), QStringLiteral("price"), true},
                                  {QStringLiteral("unitcost"), QStringLiteral("unitcost"), true},
                                  {QStringLiteral("did"), QStringLiteral("did"), false},
                                  {QStringLiteral("drugaccount"), QStringLiteral("drugaccount"), false},
                                  {QStringLiteral("last_update"), QStringLiteral("last_update"), false}};
    const QList<Kept> nonDrugKept = {{QStringLiteral("price"), QStringLiteral("price"), true},
                                     {QStringLiteral("last_update"), QStringLiteral("last_update"), false}};
    QList<Item> items;
    // unitprice is read as `price`, so drugs and non-drugs share the name that the code below asks
    // for.
    for (const QString& code : soakDrugs)
        items << Item{code,
                      QStringLiteral("SELECT unitprice AS price, unitcost, did, drugaccount, last_update "
                                     "FROM drugitems WHERE icode = ?"),
                      {code},
                      drugKept};
    // The time comes from a row found by code-name, not by icode. The LEFT JOIN still returns the
    // item when that row does not exist, with a NULL last_update, which then has to be NULL in the
    // history as well.
    for (const QString& code : soakNonDrugs)
        items << Item{code,
                      QStringLiteral("SELECT t.price, c.last_update FROM nondrugitems t "
                                     "LEFT JOIN check_update_d_nd_dttm_tovo c ON c.code_name = ? WHERE t.icode = ?"),
                      {nonDrugCodeName(code), code},
                      nonDrugKept};
    for (const Item& item : items) {
        const bool drug = soakDrugs.contains(item.code);
        const auto now = sql::first(connection, item.sql, item.params);
        // A missing item is one violation; there are no present values to hold its history
        // against.
        if (!now) {
            violation(QStringLiteral("whole write"), QStringLiteral("item %1 is gone").arg(item.code));
            continue;
        }
        // Oldest first, as the query ordered them; empty for an item that was not changed.
        const QList<Row> rows = history.value(item.code);
        // The seeded price and cost (the rest of the seeded values is taken from the first change).
        const double seedPrice = drug ? drugSeedPrice : nonDrugSeedPrice;
        // With no change there is no first row to look at; the present price is compared with the
        // seeded one further down instead.
        if (!rows.isEmpty() && std::llround(rows.front().value(QStringLiteral("old_price")).toDouble() * 1000) !=
                                   std::llround(seedPrice * 1000))
            violation(QStringLiteral("whole write"), QStringLiteral("item %1's first change starts from %2, not %3")
                                                         .arg(item.code, priceText(rows.front(), "old_price"))
                                                         .arg(seedPrice, 0, 'f', 3));
        // For a drug the seeded cost and code are known as well. Its account and time are accepted
        // as the first change found them.
        if (drug && !rows.isEmpty() &&
            (std::llround(rows.front().value(QStringLiteral("old_unitcost")).toDouble() * 1000) !=
                 std::llround(drugSeedCost * 1000) ||
             rows.front().text(QStringLiteral("old_did")) != drugSeedCode))
            violation(
                QStringLiteral("whole write"),
                QStringLiteral("drug %1's first change does not start from its seeded cost and code").arg(item.code));
        // Walks the item's changes from the oldest to the newest. A drug's match is also held to
        // its own values: at a price of 125 the cost must be 62.5, since 62.5 * 2000 and 125 *
        // 1000 are both 125000, and the code must be SOAK125.
        for (int i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            const QString id = r.text(QStringLiteral("price_change_pexa_id"));
            // Take 100 to 120 as change 1, 120 to 150 as change 2, and its undo from 150 to 120 as
            // row 3. Row 3 passes the gap test because its old price 150 is what change 2 left,
            // and the undo test because its new price 120 is what change 2 found.
            for (const Kept& k : item.kept) {
                const QString oldName = QStringLiteral("old_") + k.history,
                              newName = QStringLiteral("new_") + k.history;
                // Each change starts from what the one before it left.
                if (i > 0 && !(k.number ? sameNumber(r, oldName, rows[i - 1], newName)
                                        : sameValue(r, oldName, rows[i - 1], newName)))
                    violation(QStringLiteral("whole write"),
                              QStringLiteral("item %1's change %2 starts from %3 %4, but change %5 left %6")
                                  .arg(item.code, id, k.history, k.number ? priceText(r, oldName) : r.text(oldName),
                                       rows[i - 1].text(QStringLiteral("price_change_pexa_id")),
                                       k.number ? priceText(rows[i - 1], newName) : rows[i - 1].text(newName)));
                // An undo gives back what the change it undid found. A non-drug's time lives in a check row
                // shared by code-name, given back only while it still holds the undone change's time.
                if (!r.isNull(QStringLiteral("undo_of")) && (drug || k.history != QLatin1String("last_update"))) {
                    // An undo whose change does not exist was reported by the loop over `byId`, so
                    // it is passed over here.
                    const auto undone = byId.constFind(r.value(QStringLiteral("undo_of")).toLongLong());
                    if (undone != byId.constEnd() && !(k.number ? sameNumber(r, newName, *undone, oldName)
                                                                : sameValue(r, newName, *undone, oldName)))
                        violation(QStringLiteral("whole write"),
                                  QStringLiteral("undo row %1 of item %2 gives %3 %4, the undone change %5 found %6")
                                      .arg(id, item.code, k.history, k.number ? priceText(r, newName) : r.text(newName),
                                           undone->text(QStringLiteral("price_change_pexa_id")),
                                           k.number ? priceText(*undone, oldName) : undone->text(oldName)));
                }
            }
            // A match writes its staged values: the cost half the price and a code of the price.
            if (drug && r.isNull(QStringLiteral("undo_of")) &&
                (std::llround(r.value(QStringLiteral("new_unitcost")).toDouble() * 2000) !=
                     std::llround(r.value(QStringLiteral("new_price")).toDouble() * 1000) ||
                 r.text(QStringLiteral("new_did")) != QStringLiteral("SOAK%1").arg(wholePrice(r, "new_price"))))
                violation(QStringLiteral("whole write"),
                          QStringLiteral("drug %1's change %2 to %3 is not the match's values")
                              .arg(item.code, id, priceText(r, "new_price")));
        }
        // The item has what its last change left; without a change, its seeded price.
        if (rows.isEmpty()) {
            // Without history the price is the one column with a known value to compare; the
            // others are left alone.
            if (std::llround(now->value(QStringLiteral("price")).toDouble() * 1000) != std::llround(seedPrice * 1000))
                violation(QStringLiteral("whole write"), QStringLiteral("item %1 has the price %2 without a change")
                                                             .arg(item.code, priceText(*now, "price")));
            // Needed before rows.last(), which may not be called on an empty list.
            continue;
        }
        const Row& latest = rows.last();
        // A write to the item that left no history row shows up here, as does a history row whose
        // write never reached the item.
        for (const Kept& k : item.kept) {
            const QString newName = QStringLiteral("new_") + k.history;
            if (!(k.number ? sameNumber(*now, k.item, latest, newName) : sameValue(*now, k.item, latest, newName)))
                violation(QStringLiteral("whole write"),
                          QStringLiteral("item %1 has %2 %3, its history ends at %4")
                              .arg(item.code, k.history, k.number ? priceText(*now, k.item) : now->text(k.item),
                                   k.number ? priceText(latest, newName) : latest.text(newName)));
        }
    }
    // The staging rows are matched by whole price alone, as the text the targets carry: 125.000
    // looks for "125" in `stored`.
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT unit_price FROM mapping_drug_cup_vardola_tovo")))
        if (!stored.contains(QString::number(wholePrice(r, QStringLiteral("unit_price")))))
            violation(QStringLiteral("orphan rows"), QStringLiteral("a staging row at %1 belongs to no match stored")
                                                         .arg(priceText(r, QStringLiteral("unit_price"))));
}

// Lab imports: each import told done has its lab orders, each with its order and service row, in the
// visit it was told; no lab row is there that no import was told of, and none without its head or
// its visit.
void checkLabImports(const QString& connection, const QList<Entry>& entries, const Violation& violation) {
    // Order number to the VN its head is on; the entries are held against this map.
    QHash<int, QString> heads;
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT h.lab_order_number, h.vn, o.vn AS visit "
                                                               "FROM lab_head h LEFT JOIN ovst o ON o.vn = h.vn"))) {
        const int n = r.value(QStringLiteral("lab_order_number")).toInt();
        heads.insert(n, r.text(QStringLiteral("vn")));
        // The LEFT JOIN leaves `visit` NULL when the head's VN has no ovst row.
        if (r.isNull(QStringLiteral("visit")))
            violation(QStringLiteral("orphan rows"),
                      QStringLiteral("lab order %1 is on VN %2, which has no visit").arg(n).arg(r.text("vn")));
    }
    QHash<int, int> orders, services;
    QHash<int, QString> serviceVn;
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT lab_order_number, count(*) AS n FROM lab_order "
                                                               "GROUP BY lab_order_number")))
        orders.insert(r.value(QStringLiteral("lab_order_number")).toInt(), r.value(QStringLiteral("n")).toInt());
    // max(vn) is there because the rows are grouped. An order passes further down only with a
    // service count of 1, and then it is the VN of that one row.
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT lab_order_number, max(vn) AS vn, count(*) AS n "
                                                               "FROM lab_order_service GROUP BY lab_order_number"))) {
        const int n = r.value(QStringLiteral("lab_order_number")).toInt();
        services.insert(n, r.value(QStringLiteral("n")).toInt());
        serviceVn.insert(n, r.text(QStringLiteral("vn")));
    }
    // One report for an order number in each table, however many rows it has there.
    for (const QHash<int, int>* rows : {&orders, &services})
        for (auto it = rows->cbegin(); it != rows->cend(); ++it)
            if (!heads.contains(it.key()))
                violation(QStringLiteral("orphan rows"),
                          QStringLiteral("lab rows of order %1, which has no lab head").arg(it.key()));

    // Order number to the number of imports that were told it.
    QHash<int, int> claimed;
    int unknown = 0;
    for (const Entry& e : entries) {
        // A failed import claims nothing, so orders it left behind stay unclaimed and are counted
        // at the end. An unknown one is counted, to allow for what it may have stored.
        if (!isOk(e)) {
            unknown += isFailed(e) ? 0 : 1;
            continue;
        }
        // The numbers follow the first colon: "new:101,102" gives 101 and 102. Skipping empty
        // parts makes a detail with nothing after the colon count as 0 orders, not as 1.
        const QStringList numbers = e.detail.section(u':', 1).split(u',', Qt::SkipEmptyParts);
        // An import writes one order for each entry of soakLabMapping; fewer or more means it was
        // not written whole.
        if (numbers.size() != soakLabMapping.size())
            violation(QStringLiteral("whole write"), QStringLiteral("the lab import into VN %1 wrote %2 orders of %3")
                                                         .arg(e.vn)
                                                         .arg(numbers.size())
                                                         .arg(soakLabMapping.size()));
        for (const QString& text : numbers) {
            const int n = text.toInt();
            // A number starts at 0 in the map, so the first import to claim it makes it 1 and a
            // second one is reported.
            if (++claimed[n] > 1)
                violation(QStringLiteral("stored once"), QStringLiteral("lab order %1 was told to two imports").arg(n));
            // With its head present, the order must also be on the VN that was told, with one
            // order row and one service row, and that service row on the same VN.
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
    // Judged as a total, since an import without an answer has no numbers to compare. With a
    // mapping of 3 tests and 1 unknown import, 3 unclaimed orders pass and a 4th is reported.
    int unclaimed = 0;
    for (auto it = heads.cbegin(); it != heads.cend(); ++it)
        if (!claimed.contains(it.key())) ++unclaimed;
    // An import whose outcome could not be learned may have stored its orders.
    if (unclaimed > unknown * int(soakLabMapping.size()))
        violation(QStringLiteral("unreported write"),
                  QStringLiteral("%1 lab orders are stored, and no import was told of them").arg(unclaimed));
}

// A register of the finance screens as the checker reads it.
struct Register {
    // Table and column names go into the SQL text as they are, so they must be constants of the
    // program. The shared rows' keys are bound as parameters.
    QString table, key;
    QString valueColumn; // the value a new row is written with (the target's second part)
    bool numeric;        // compared as a whole number
    QString editColumn;  // the column the edits of the shared rows write
    QList<int> sharedRows;
    // Written the way registerValue gives it, because the two are compared as text.
    QString seedValue; // of the shared rows
};

// A numeric 1500.00 becomes "1500", the form a target carries it in, so differences in decimals do
// not matter.
QString registerValue(const Row& r, const QString& column, bool numeric) {
    return numeric ? QString::number(std::llround(r.value(column).toDouble())) : r.text(column);
}

// Finance registers: each new row is there once with its key and value when told saved and not at
// all otherwise, unless a delete told done took it (either, when the delete's outcome is unknown); a
// delete told failed took nothing. No row of the run is there that no workstation saved, and no
// delete found a row that no workstation saved. Each shared row ends with the value of an edit told
// saved (or its first value when none was), never with one told it failed.
void checkRegister(const QString& connection, const Register& reg, const QList<Entry>& rows, const QList<Entry>& edits,
                   const QList<Entry>& deletes, const Violation& violation) {
    // The marker in fname is what ties a row to its entry. The shared rows are read by key further
    // down and need no marker.
    QHash<QString, QList<Row>> byMarker;
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT %1, fname, %2 FROM %3 WHERE fname LIKE 'soak-%'")
                                                    .arg(reg.key, reg.valueColumn, reg.table)))
        byMarker[r.text(QStringLiteral("fname"))] << r;
    // The deletes are sorted out before the rows, because how many rows a saved marker may have
    // depends on them.
    QSet<QString> deleted, maybeDeleted;
    QHash<QString, QString> deletedKey;
    for (const Entry& e : deletes) {
        // A delete's target is the key, then the marker; the new rows' targets begin with the
        // marker.
        const QString key = e.target.section(u' ', 0, 0), marker = e.target.section(u' ', 1);
        if (marker.isEmpty()) continue; // nothing to delete was found
        if (isOk(e)) deleted << marker;
        // A delete told failed goes into neither set, so its row is still expected to be there.
        if (!isOk(e) && !isFailed(e)) maybeDeleted << marker;
        // Kept for whatever outcome: that a delete found the row shows that it was stored, and
        // under which key.
        deletedKey.insert(marker, key);
    }
    // The pointers lead into `rows`, which is not changed while they are in use. A marker is
    // entered whatever its outcome, so a marker missing here means no workstation tried to save
    // it.
    QHash<QString, const Entry*> saved;
    for (const Entry& e : rows) {
        const QString marker = e.target.section(u' ', 0, 0);
        const QString value = e.target.section(u' ', 1);
        saved.insert(marker, &e);
        const QList<Row> found = byMarker.value(marker);
        // Tested first: once a delete was told done, no row may remain, whatever the save was told
        // and even if another delete of the same marker ended unknown.
        if (deleted.contains(marker)) {
            if (!found.isEmpty())
                violation(QStringLiteral("stored once"),
                          QStringLiteral("%1 row %2 was told deleted and is stored %3 times")
                              .arg(reg.table, marker)
                              .arg(found.size()));
        } else if (maybeDeleted.contains(marker) && isOk(e)) {
            // The save is certain and the delete is not, so 0 and 1 row are both right.
            if (found.size() > 1)
                violation(QStringLiteral("stored once"),
                          QStringLiteral("%1 row %2 is stored %3 times").arg(reg.table, marker).arg(found.size()));
        } else {
            // No delete changes the expectation here. This also takes an uncertain delete of a
            // save that failed or is unknown, where holdToOutcome already allows the right counts.
            holdToOutcome(e, int(found.size()), reg.table + u' ' + marker, violation);
        }
        // The row may be gone by now, but a delete found it, so the save did write it although it
        // was told failed.
        if (isFailed(e) && deletedKey.contains(marker))
            violation(QStringLiteral("unreported write"),
                      QStringLiteral("%1 row %2 was told it failed, yet a delete found it").arg(reg.table, marker));
        // e.vn is the key a save told done was given, and the delete must have seen the same one.
        if (isOk(e) && deletedKey.contains(marker) && deletedKey.value(marker) != e.vn)
            violation(QStringLiteral("whole write"), QStringLiteral("%1 row %2 told key %3 was deleted with key %4")
                                                         .arg(reg.table, marker, e.vn, deletedKey.value(marker)));
        // The value is known from the target and is checked for whatever outcome. The key is
        // compared only after an ok, when the workstation was told one.
        for (const Row& r : found)
            if (registerValue(r, reg.valueColumn, reg.numeric) != value || (isOk(e) && r.text(reg.key) != e.vn))
                violation(QStringLiteral("whole write"),
                          QStringLiteral("%1 row %2 told key %3 holds key %4 and %5")
                              .arg(reg.table, marker, e.vn, r.text(reg.key), r.text(reg.valueColumn)));
    }
    // From the rows back to the entries: a marker in the table that no save used.
    for (auto it = byMarker.cbegin(); it != byMarker.cend(); ++it)
        if (!saved.contains(it.key()))
            violation(QStringLiteral("unreported write"),
                      QStringLiteral("%1 row %2 is stored, and no workstation saved it").arg(reg.table, it.key()));
    // The same for rows that are gone again and are known just from the delete that found them.
    for (auto it = deletedKey.cbegin(); it != deletedKey.cend(); ++it)
        if (!saved.contains(it.key()))
            violation(QStringLiteral("unreported write"),
                      QStringLiteral("a delete found %1 row %2, and no workstation saved it").arg(reg.table, it.key()));

    for (int key : reg.sharedRows) {
        // The values aimed at this row, sorted by what the edit was told; edits of other rows are
        // passed over.
        QSet<QString> told, failed, maybe;
        for (const Entry& e : edits) {
            if (e.target.section(u' ', 0, 0).toInt() != key) continue;
            const QString value = e.target.section(u' ', 1);
            (isOk(e) ? told : isFailed(e) ? failed : maybe) << value;
        }
        const auto row =
            sql::first(connection,
                       QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(reg.editColumn, reg.table, reg.key), {key});
        // The run's deletes aim at marked rows, so a shared row that is missing was lost.
        if (!row) {
            violation(QStringLiteral("whole write"), QStringLiteral("%1 row %2 is gone").arg(reg.table).arg(key));
            continue;
        }
        // Any value told saved is accepted, not just the latest. If A was told saved, B failed and
        // C is unknown, A and C pass, B is an unreported write, and the seeded value is reported
        // because A was lost. With no edit told saved, the seeded value passes too. The failed
        // values are tested first, so an edit's value must be its own: one shared with a failed
        // edit would be reported.
        const QString now = registerValue(*row, reg.editColumn, reg.numeric);
        if (failed.contains(now))
            violation(
                QStringLiteral("unreported write"),
                QStringLiteral("%1 row %2 holds %3, from an edit told it failed").arg(reg.table).arg(key).arg(now));
        else if (!told.contains(now) && !maybe.contains(now) && !(told.isEmpty() && now == reg.seedValue))
            violation(
                QStringLiteral("stored once"),
                QStringLiteral("%1 row %2 holds %3, which no edit told saved wrote").arg(reg.table).arg(key).arg(now));
    }
}
} // namespace

// Returns the number of violations, 0 when database and journals agree. `figures` is a copy: the
// counts from the journals are added to what the caller passed in and go no further than the
// printed summary.
int check(const QString& connection, const QStringList& journals, Figures figures) {
    QStringList violations;
    // Collects in place of printing, so the violations come out together ahead of the summary and
    // can be counted. The checkers receive this same callback.
    auto violation = [&](const QString& rule, const QString& text) {
        violations << rule + QStringLiteral(": ") + text;
    };

    // What the workstations were told.
    QHash<QString, Entry> stored, labs;
    QMap<QString, int> failureTexts;
    // Times of the actions told done, in milliseconds, for the lowest rate at the end.
    QList<qint64> doneAt;
    // The actions whose rows are found by what they aimed at, whatever they were told.
    QHash<QString, QList<Entry>> byKind;
    QMap<QString, QPair<int, int>> perKind; // done, not done
    // Kinds whose VN, when told ok, belongs to a visit or working VN of their own. An import is
    // one of these only when its detail says so.
    static const QStringList visitKinds = {QStringLiteral("visit"), QStringLiteral("breast"),
                                           QStringLiteral("childdev"), QStringLiteral("workingvn")};
    for (const QString& path : journals) {
        QFile f(path);
        // The run is still judged without this journal, but rows written by its workstation then
        // have no entry and are likely to be reported as well.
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
            // Entries of whatever outcome are kept, since the checkers need the failed and unknown
            // ones too.
            byKind[e.kind] << e;
            ++(e.outcome == QLatin1String("ok") ? perKind[e.kind].first : perKind[e.kind].second);
            if (e.outcome == QLatin1String("ok")) {
                ++figures.done;
                doneAt << e.atMs;
                // An import whose detail does not start with "new:" went into a visit that was
                // there before. Its VN may rightly appear in another entry, so it must not enter
                // the unique VN test.
                const bool madeVisit = visitKinds.contains(e.kind) ||
                                       (e.kind == QLatin1String("labimport") && e.detail.startsWith(u"new:"));
                if (!madeVisit && e.kind != QLatin1String("lab")) {
                    // Checked below, kind by kind.
                } else if (e.kind == QLatin1String("lab")) {
                    // For a "lab" entry e.vn is the lab order number, so these entries have a map
                    // of their own, apart from the VNs.
                    if (labs.contains(e.vn))
                        violation(QStringLiteral("stored once"),
                                  QStringLiteral("lab order %1 was told stored to two actions").arg(e.vn));
                    // After a duplicate the later entry stays, and its detail is the one compared
                    // with the database; for VNs the first entry stays.
                    labs.insert(e.vn, e);
                } else if (stored.contains(e.vn))
                    violation(QStringLiteral("unique VN"),
                              QStringLiteral("VN %1 was told stored to two actions (%2 and %3)")
                                  .arg(e.vn, stored.value(e.vn).kind, e.kind));
                else
                    stored.insert(e.vn, e);
            } else {
                ++(e.outcome == QLatin1String("unknown") ? figures.unknown : figures.failed);
                // Unknown outcomes must show a message too. The texts are grouped by their first
                // line, cut to 100 characters, so failures that differ only further on are counted
                // together.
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
    // One query for each table fills one place of the shape, so `i` is both the table and the
    // index.
    for (int i = 0; i < visitTables.size(); ++i) {
        // A Thai medicine diagnosis added later (diagtype 4) is not one of the visit's own rows.
        const QString own =
            visitTables[i] == QLatin1String("ovstdiag") ? QStringLiteral(" AND diagtype <> '4'") : QString();
        // arg fills %1 and %2 in one go; the % after 69 is left as it is because no digit follows
        // it.
        const QList<Row> rows =
            sql::select(connection, QStringLiteral("SELECT vn, count(*) AS n FROM %1 WHERE vn LIKE '69%'%2 GROUP BY vn")
                                        .arg(visitTables[i], own));
        for (const Row& r : rows) {
            Shape& s = held[r.text(QStringLiteral("vn"))];
            // Filled with zeros when a VN is first met. A table without rows for it returns no
            // group at all, and its place has to read 0.
            if (s.isEmpty()) s = Shape(visitTables.size(), 0);
            s[i] = r.value(QStringLiteral("n")).toInt();
        }
    }

    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        const Entry& e = it.value();
        // For visits, "breast" and "childdev" the detail is the number of items or special
        // services; a detail of "3" on a visit expects 3 opitemrece rows. A detail that is not a
        // number gives 0.
        const Shape want = expectedShape(e.kind, e.detail.toInt());
        if (!held.contains(e.vn)) {
            violation(QStringLiteral("stored once"),
                      QStringLiteral("%1 %2 was told stored but is not in the database").arg(e.kind, e.vn));
            // Nothing is held, so there is no shape to compare.
            continue;
        }
        const Shape got = held.value(e.vn);
        if (got == want) continue;
        // One table with more rows than wanted is enough to call it stored twice, even when other
        // tables have too few; with rows missing only, the visit is not whole.
        bool doubled = false;
        for (int i = 0; i < got.size(); ++i)
            doubled = doubled || got[i] > want[i];
        violation(doubled ? QStringLiteral("stored once") : QStringLiteral("whole visit"),
                  QStringLiteral("%1 %2 holds %3 instead of %4").arg(e.kind, e.vn, shapeText(got), shapeText(want)));
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        // `stored` has just the actions told ok, so a VN whose action failed or ended unknown is
        // reported here when it has rows.
        if (stored.contains(it.key())) continue;
        const Shape& s = it.value();
        // Rows of a visit without its ovst row are orphans; a visit with only some of its rows is not whole.
        const bool orphan = s[4] == 0 && (s[2] || s[3] || s[5] || s[6] || s[7] || s[8]);
        // No entry tells the kind or the count, so the shape is tried against the kinds that hold
        // rows by VN. For a visit, clamp returns s[7] itself from 1 to 6, so such a count matches;
        // 8 items become 6 and do not.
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
    // Builds "day/number", such as 2026-01-05/12, which is the text the entry's detail is compared
    // with.
    for (const Row& r : sql::select(connection, QStringLiteral("SELECT order_number, vstdate, number_in_date "
                                                               "FROM lab_ncd_corvelin"))) {
        const QString day = r.value(QStringLiteral("vstdate")).toDate().toString(Qt::ISODate);
        registered.insert(r.text(QStringLiteral("order_number")),
                          day + u'/' + r.text(QStringLiteral("number_in_date")));
    }
    for (auto it = labs.cbegin(); it != labs.cend(); ++it) {
        // The order number must be there, and then with the same day and number that the
        // workstation showed.
        if (!registered.contains(it.key()))
            violation(QStringLiteral("stored once"),
                      QStringLiteral("lab order %1 was told stored but is not in the database").arg(it.key()));
        else if (registered.value(it.key()) != it.value().detail)
            violation(QStringLiteral("stored once"), QStringLiteral("lab order %1 holds %2 instead of %3")
                                                         .arg(it.key(), registered.value(it.key()), it.value().detail));
    }
    // The reverse map, from day and number to the order holding it. An entry already present means
    // the number was given out twice that day.
    QHash<QString, QString> byDayNumber;
    for (auto it = registered.cbegin(); it != registered.cend(); ++it) {
        // Only registrations told ok are in `labs`, so a stored one with an unknown outcome is
        // reported too.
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
    // Both kinds of price match write to the same history table and must be checked together;
    // checked alone, the rows of one kind would look unreported to the other.
    checkPriceMatches(connection,
                      byKind.value(QStringLiteral("drugprice")) + byKind.value(QStringLiteral("nondrugprice")),
                      byKind.value(QStringLiteral("priceundo")), violation);
    checkLabImports(connection, byKind.value(QStringLiteral("labimport")), violation);
    // New rows and edits write the same numeric column here. The seeded amount is rounded as
    // registerValue rounds, so an untouched row compares equal.
    checkRegister(connection,
                  {QStringLiteral("chor_11_person_tovo"), QStringLiteral("chor_11_person_id"),
                   QStringLiteral("money_bill"), true, QStringLiteral("money_bill"), soakClaimRows,
                   QString::number(std::llround(claimSeedMoney))},
                  byKind.value(QStringLiteral("finance")), byKind.value(QStringLiteral("financeedit")),
                  byKind.value(QStringLiteral("financedelete")), violation);
    // New rows are checked by signature_position, edits by position. No deletes are passed, so a
    // row told saved must still be there.
    checkRegister(connection,
                  {signerTable, QStringLiteral("chor_11_person_signature_id"), QStringLiteral("signature_position"),
                   false, QStringLiteral("position"), soakSignerRows, signerSeedPosition},
                  byKind.value(QStringLiteral("signer")), byKind.value(QStringLiteral("signeredit")), {}, violation);

    // The lowest rate over any ten seconds of the run, beside the overall one.
    std::sort(doneAt.begin(), doneAt.end());
    // -1 means that no window was measured, and the summary then leaves the figure out.
    double lowest = -1;
    if (!doneAt.isEmpty() && figures.seconds >= 20) {
        // Windows of 10 s, moved on by 1 s from the first action done. The last one ends at least
        // 1 s before the run's length is up: with 60 s they start at 0 to 49 s, which makes 50
        // windows.
        const qint64 first = doneAt.front(), window = 10000;
        for (qint64 from = first; from + window <= first + qint64(figures.seconds * 1000) - 1000; from += 1000) {
            // lower_bound needs the times sorted, and they were gathered journal by journal. The
            // window takes in `from` and leaves out its end; 45 actions in it are a rate of 4.5
            // per second.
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
    // Done out of tried: 95 done and 5 not done read "95/100".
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
    // Unreadable journals and journal lines are part of this count, so a run that could not be
    // judged in full does not return 0.
    return int(violations.size());
}

} // namespace soak
