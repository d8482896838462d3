#include "ui/date_box.h"

namespace pexa {

namespace {
const QDate emptyMarker(1900, 1, 1);
}

DateBox::DateBox(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setMinimumDate(emptyMarker);
    setSpecialValueText(QStringLiteral(" "));
    clearDate();
}

bool DateBox::isEmpty() const { return date() == emptyMarker; }

void DateBox::clearDate() { setDate(emptyMarker); }

QString DateBox::isoText() const { return isEmpty() ? QString() : date().toString(Qt::ISODate); }

} // namespace pexa
