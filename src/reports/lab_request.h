#pragma once

#include "reports/report.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace pexa::reports {

// The person's name column of the lab request rows: the rows carry it under the text of the
// expression that makes it, as the register's grids do.
inline const QString labPersonName = QStringLiteral("concat(person.pname,person.fname,' ',person.lname)");

// The lab request register of one day: A4 landscape, one ruled row per registration with empty
// result columns for the lab to fill in by hand, and the signatures at the end. Each row holds
// number_in_date, the person's name (labPersonName), age_y, cid, addr, vstdate, clinic_ncd,
// other_clinic, fbs, bw_ and height_. `healthCentreLine` is the health centre's name with its
// district and province, printed under the title.
Report labDayRegister(const QList<QVariantMap>& rows, const QString& healthCentreLine);

// The tube stickers: for each row two identical stickers, one above the other, on the label roll.
// Each row holds the person's name (labPersonName), addr and number_in_date.
Report labTubeStickers(const QList<QVariantMap>& rows);

// Where the day register's ruled columns start, in mm from the band's left edge (the last entry is
// the right edge of the ruling).
namespace lab_register {
inline constexpr double number = 0;
inline constexpr double name = 10.15;
inline constexpr double age = 51.93;
inline constexpr double hn = 63.31;
inline constexpr double cid = 76.00;
inline constexpr double address = 102.02;
inline constexpr double collected = 143.62;
inline constexpr double sent = 163.72;
inline constexpr double bun = 184.09;
inline constexpr double cre = 193.08;
inline constexpr double chol = 203.40;
inline constexpr double tg = 212.93;
inline constexpr double hdl = 221.92;
inline constexpr double ldl = 231.71;
inline constexpr double hba1c = 241.28;
inline constexpr double clinic = 251.02;
inline constexpr double fbs = 283.36;
inline constexpr double right = 290.37;
} // namespace lab_register

} // namespace pexa::reports
