#pragma once

#include "data/sql.h"
#include "data/table_import.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace pexa::price_matching {

// Where the standard price lists of a CUP live in the central database: the Vardola CUP's own
// tables, or the shared tables of the province's other CUPs, whose rows name their CUP.
struct Standard {
    QString drugTable;    // drugitems_vardola or drugitems_ORVANE
    QString nonDrugTable; // nondrugitems_dttm_vardola or nondrugitems_dttm_ORVANE
    QString cup;          // the CUP whose rows are read; empty for the Vardola tables

    static Standard vardola();
    static Standard ofCup(const QString& cup);
    bool byCup() const { return drugTable != vardola().drugTable; }
};

// The health centre's four kinds of chargeable items other than drugs.
enum class Kind { ServiceCharge, ThaiMedicine, Dental, Procedure };

struct KindTable {
    QString table, codeColumn, nameColumn, priceColumn;
    QString extraFilter;  // SQL over the table's alias t; empty for none
    QString standardType; // the kind's type name in the standard non-drug list
};
const KindTable& kindTable(Kind kind);

// The SQL text of an item's code-name (its code, a space, its name) over the alias t of a kind's table.
QString codeNameSql(Kind kind);

// The values a drug takes from a standard row.
struct DrugPrice {
    QVariant drugaccount, unit_cost, unit_price, did;
};

// What a match tells the user when the item already has the standard values.
inline const QString alreadyThePrice =
    QStringLiteral("รายการนี้มีราคาตรงกับตารางมาตรฐานอยู่แล้ว จึงไม่มีการเปลี่ยนแปลง");

// How a match ended: done, or stopped before anything changed with the reason for the user (for one
// that would change nothing, `unchanged` and alreadyThePrice).
struct Outcome {
    bool done = false;
    bool unchanged = false;
    QString problem;
    QDateTime stamp; // the workstation time written into the staging file
};

// A drug match: the standard row goes into the staging file, from there into the staging table, and
// its values into the drug. The load and the copy run in one transaction that copies only the staging
// row this match inserted (by its generated key), so matches of several workstations at once never
// take each other's row, and a failure changes nothing. Rows of earlier matches are removed from the
// staging table afterwards. Nothing changes when the staging file cannot be written (no folder): the
// outcome says why. Each change is kept with its old values in the price history (price_change_pexa,
// which must exist), in the same transaction. Database errors throw DbError.
Outcome matchDrug(const QString& icode, const DrugPrice& price, const QString& stagingFile,
                  const ImportProgress& progress = {}, const QString& connection = conn::healthCentre);

// A non-drug match: the standard unit price goes the same way into the price of the item of the given
// kind, and the time of the match into the item's check row (made at its first match).
Outcome matchNonDrug(Kind kind, const QVariant& code, const QString& codeName, const QVariant& unitPrice,
                     const QString& stagingFile, const ImportProgress& progress = {},
                     const QString& connection = conn::healthCentre);

} // namespace pexa::price_matching
