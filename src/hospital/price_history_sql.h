#pragma once

#include "data/sql.h"
#include "hospital/price_matching.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace pexa::price_history {

// Every price a match or an undo writes into the HIS tables is kept in price_change_pexa with the
// values before and after, the time, the Pexa user and the workstation. A change's kind is the name of
// the table it wrote: drugitems, or the table of one of the non-drug kinds.
inline const QString drugKind = QStringLiteral("drugitems");
QString kindName(price_matching::Kind kind);

// What a match found when it came to record its change.
enum class Recorded {
    Recorded,  // the change is recorded; the match goes on and writes it
    Unchanged, // the item already has these values: nothing is to be written
    Missing,   // the item is not in its table (any more)
};

struct Recording {
    Recorded status = Recorded::Missing;
    QVariant changeId; // the history row, for Recorded
};

// Record the change a match is about to make, inside the match's transaction: the item's row is locked
// and its values are compared with the staged ones (the staging row of the given key).
Recording recordDrugMatch(const QString& connection, const QString& icode, const QVariant& stagingKey);
Recording recordNonDrugMatch(const QString& connection, price_matching::Kind kind, const QVariant& code,
                             const QString& codeName, const QVariant& stagingKey);

// Once the match has written the item (in the same transaction): the change keeps as its new values
// those the item holds now, which its columns may have rounded (a price column with three decimals
// holds 1.235 of a staged 1.2345), so an undo finds them again. False when the item holds its old
// values still: the match changed nothing.
bool keepWritten(const QString& connection, const QVariant& changeId);

// The changes whose item name contains the text, made from the from-date to the to-date (whole days;
// an empty date leaves that end open), newest first. Each row carries the old_ and new_ values,
// changed_at, pexa_user, workstation, undo_of and undone_by.
QList<Row> list(const QString& nameText, const QDate& from, const QDate& to,
                const QString& connection = conn::healthCentre);

struct UndoResult {
    enum Status {
        Done,          // the old values are back, and the undo is itself in the history
        AlreadyUndone, // this change was undone before
        LaterChange,   // a later change of the item stands (laterChange): undo that one first
        ChangedSince,  // the item's values are no longer those this change wrote
        Missing,       // the item is not in its table any more
        NotFound,      // no such change
    } status = NotFound;
    QVariant laterChange; // the newest change of the item that stands, for LaterChange
    QVariant undoRow;     // the history row of the undo, for Done
};

// Puts the change's old values back in one transaction, unless the item was changed again since: its
// row is locked while its values are compared, so two workstations cannot interleave. Database errors
// throw DbError and change nothing.
UndoResult undo(const QVariant& changeId, const QString& connection = conn::healthCentre);

// The Thai message that tells the user the result of an undo.
QString describe(const UndoResult& result);

} // namespace pexa::price_history
