#pragma once

#include <QDateTime>
#include <QString>

namespace pexa {

// The two texts behind a visit number: "yymmddHHnnss" of the moment (vn_eng_) and the VN itself
// (vn_thai_), that number plus 430000000000, so its first two digits are the Buddhist-era year.
struct VisitNumber {
    QString vn_eng_;
    QString vn_thai_;
};

VisitNumber makeVisitNumber(const QDateTime& moment);

} // namespace pexa
