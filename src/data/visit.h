#pragma once

#include "data/sql.h"
#include "data/vn.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <stdexcept>

namespace pexa {

// The nine vital signs of a screening row, in the order the screening table lists them.
inline constexpr const char* vitalSignColumns[] = {"bw", "height", "bps", "bpd", "hr", "pulse", "temperature", "rr", "waist"};

struct VitalSigns {
    // column name -> value as read (may be null); a missing name counts as empty.
    QVariantMap values;
};

// A patient's newest screening row with the person's id, HN and right type.
struct ScreeningRow {
    qint64 person_id = 0;
    QString patient_hn;
    QString pttype;
    QVariant vstdate;
    VitalSigns signs;
};

std::optional<ScreeningRow> latestScreeningByHn(const QString& hn);
std::optional<ScreeningRow> latestScreeningByPersonId(qint64 personId);

// Everything one visit creation writes.
struct VisitParams {
    QString vn;          // made by makeVisitNumber
    qint64 person_id = 0;
    QString hn;
    QString vstdate;     // "yyyy-mm-dd"
    QString vsttime;     // "hh:nn:ss"
    QString stamp;       // "yyyy-mm-dd hh:nn:ss", the moment the rows are recorded
    QString doctor;
    QString spclty;      // written only with the specialty columns option
    QString cc;          // chief complaint
    VitalSigns signs;
    QString diagnosis;   // ICD-10 code without a dot
};

// How the screens that create visits differ. Each screen uses one of the named values below.
struct VisitOptions {
    bool withVisitList = false;      // also register the VN in dt_list
    bool zeroForEmptySigns = false;  // an empty vital sign is written as "0"
    bool specialtyColumns = false;   // write ovst.spclty and vn_stat.spclty
    bool doctorOnDiagnosis = false;  // write ovstdiag.doctor
    QString mainProvinceFlag = QStringLiteral("Y"); // vn_stat.pttype_in_chwpart

    static VisitOptions addVisit() { return {true, true, true, true, QStringLiteral("Y")}; }
    static VisitOptions breastSelfExamination() { return {true, false, true, false, QStringLiteral("Y")}; }
    static VisitOptions childDevelopment() { return {false, true, true, false, QStringLiteral("N")}; }
    static VisitOptions hospitalLabImport() { return {true, false, false, false, QStringLiteral("Y")}; }
};

// A visit that cannot be made from the data given (no person row for the id).
class VisitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes a new visit: dt_list (with the option), vn_insert, ovst_seq, opdscreen, ovst, ovstdiag,
// vn_stat, in that order, in one transaction on the health-centre connection (joining the caller's
// transaction when one is open), so an error leaves none of the visit's rows behind. A person id
// without a person row is refused with VisitError before anything is written; database errors
// arrive as DbError.
void createVisit(const VisitParams& p, const VisitOptions& o, const QString& connection = conn::healthCentre);

// No VN could be taken: the ones tried were used, or another workstation kept the VN lock too long.
// Its text is the message for the user.
class VisitNumberTaken : public std::runtime_error {
public:
    VisitNumberTaken();
};

// Whether the database refused a row because this VN is already stored (a duplicate key on it).
bool isDuplicateVisitNumber(const DbError& e, const QString& vn);

// Whether a VN is already used by any visit or held by a screen: in dt_list, vn_insert, ovst or
// vn_stat.
bool isVisitNumberUsed(const QString& vn, const QString& connection = conn::healthCentre);

// The one way a VN is taken. Under a server lock shared by every workstation (named after the
// database), the VN of `moment` is checked with isVisitNumberUsed and `write` runs with it in one
// transaction, committed before the lock is let go. A VN in use, one the database refuses as a
// duplicate, or `write` throwing VisitNumberTaken, moves on to the next second's VN, up to `attempts`
// VNs in all, then VisitNumberTaken is thrown; a lock conflict (deadlock, lock wait time-out) runs the
// same VN once more. The transaction is a CheckedTransaction: when the connection is lost, what was
// not stored is made again on a fresh connection (for up to half a minute while the server is away,
// then DbError with sql::notStoredCode), and a lost commit that was stored is never made again.
// Returns the VN that was stored. Inside a transaction already open on the connection nothing can be
// rolled back on its own: there the first refusal is thrown.
VisitNumber writeWithVisitNumber(const QDateTime& moment, const std::function<void(const VisitNumber&)>& write,
                                 const QString& connection = conn::healthCentre, int attempts = 5);

// Takes a VN for a screen that holds one while it is open (a working VN): only its dt_list row is written.
VisitNumber listWorkingVisitNumber(const QDateTime& moment, const QString& connection = conn::healthCentre);

// What addVisitWithDrugSet stored: the VN and the number of drug rows copied.
struct AddedVisit {
    VisitNumber number;
    int items = 0;
};

// The add-visit screen's write: under writeWithVisitNumber (the VN of `moment` or a later free one),
// the drug set's rows get fresh row identities, the visit is created with the add-visit options
// (p.vn is set) and the set is copied into opitemrece for it, all in one transaction. `pttype` is
// the right written on the items. A table that is not one of the six drug sets is refused.
AddedVisit addVisitWithDrugSet(const QDateTime& moment, VisitParams p, const QString& drugSetTable,
                               const QString& pttype, const QString& connection = conn::healthCentre);

// The name of a health facility by its code, as the screens show it (type and name); empty when
// the code is unknown.
QString facilityName(const QString& hospcode, const QString& connection = conn::healthCentre);

// "000000" followed by the id, right-most six characters.
QString pcuPersonId(qint64 personId);

} // namespace pexa
