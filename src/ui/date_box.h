#pragma once

#include <QDateEdit>

namespace pexa {

// A date box that can be empty (shown blank), with a drop-down calendar. Empty until a date is set.
class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);
    bool isEmpty() const;
    void clearDate();
    // "yyyy-mm-dd", or an empty text while empty.
    QString isoText() const;
};

} // namespace pexa
