#pragma once

#include <QDate>
#include <QStyledItemDelegate>

namespace pexa {

// A grid's date column shows day/month/year like the date boxes, not the platform's English form.
class DayMonthYear : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        if (value.typeId() == QMetaType::QDate) {
            const QDate d = value.toDate();
            return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
        }
        return QStyledItemDelegate::displayText(value, locale);
    }
};

} // namespace pexa
