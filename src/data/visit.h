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

// The VN is already used: another workstation made a visit in the same second.
class VisitNumberTaken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the database refused a row because this VN is already stored (a duplicate key on it).
bool isDuplicateVisitNumber(const DbError& e, const QString& vn);

// Runs `write` in one transaction with the VN of `moment`. When that VN turns out to be taken (the
// database refuses it as a duplicate, or `write` throws VisitNumberTaken), everything written is
// rolled back and `write` runs again with the next second's VN, up to `attempts` VNs in all; then
// the last refusal is thrown. Returns the VN that was stored. Inside a transaction already open on
// the connection nothing can be rolled back on its own: there the first refusal is thrown.
VisitNumber writeWithVisitNumber(const QDateTime& moment, const std::function<void(const VisitNumber&)>& write,
                                 const QString& connection = conn::healthCentre, int attempts = 5);

// "000000" followed by the id, right-most six characters.
QString pcuPersonId(qint64 personId);

} // namespace pexa
