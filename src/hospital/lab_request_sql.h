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
// Stores a new registration: `values` are vstdate, DM, HT, lopid, gout, elyte, other and fbs. Gives
// its order number.
QString insertRegistration(const Params& values, int numberInDate, const QString& personId);

// A row of a result as a report reads it: column name -> value.
QVariantMap toReportRow(const Row& row);
QList<QVariantMap> toReportRows(const QList<Row>& rows);

} // namespace pexa::lab_request
