#pragma once

// The statement pieces the lab request register and its registration screen share.

#include "data/sql.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariantMap>

namespace pexa::lab_request {

// The person's name, selected under the name the printed layouts and grids bind.
QString personNameColumn();
// concat(addrpart, ' หมู่ ', moopart, ' ', thaiaddress.full_name) AS addr
QString addressColumn();
// "DM, HT, ไขมัน, Gout " of the registration's flags AS clinic_ncd.
QString clinicColumn();
// The registration's other disease AS other_clinic; with ",Elyte" after it when asked.
QString otherClinicColumn(bool withElyte);
// person joined to its patient and address rows.
QString personAddressJoins();

// A flag as the registration table stores it, and back.
QString flagText(bool on);
bool isFlagOn(const QVariant& stored);

// The next number of a day's registrations: one past the highest of the day's others (all but
// `orderNumber`; empty for a new registration), 1 for the first. With `lockDay` the day's rows stay
// locked until the transaction ends, so that two workstations saving at once cannot give one number.
int nextNumberInDate(const QDate& date, const QString& orderNumber, bool lockDay);
// A registration as the registration screen saves it.
struct Registration {
    QString orderNumber; // the stored registration it changes; empty for a new one
    QString personId;    // whose registration a new one is
    QDate vstdate;
    bool dm = false, ht = false, lopid = false, gout = false, elyte = false;
    QString other; // empty: NULL
    QVariant fbs;  // null when not given
    int numberInDate = 0;
    // The number was chosen for this date on the screen (a new registration, or a changed date): it
    // is raised past the day's others at the save, as another workstation may have taken it since.
    bool numberChosen = false;
};

struct Saved {
    QString orderNumber;
    int numberInDate = 0;
};

// Stores a registration, a new one or the changes of a stored one, in a transaction that settles a
// lost commit; two workstations numbering the same day at once never give one number twice. Throws
// DbError (nothing stored).
Saved saveRegistration(const Registration& r);

// A row of a result as a report reads it: column name -> value.
QVariantMap toReportRow(const Row& row);
QList<QVariantMap> toReportRows(const QList<Row>& rows);

} // namespace pexa::lab_request
