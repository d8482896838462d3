#pragma once

#include <QDateEdit>

class QSpinBox;
class QToolButton;

namespace pexa {

// A date box that can be empty (shown blank), with a drop-down calendar. It shows and takes dates
// the Thai way, day/month/Buddhist-era year ("15/08/2567"); a typed year of 2400 or more is read as
// Buddhist era, a smaller one as Christian era, and years outside 1900-2200 CE are refused. Its
// value (date(), setDate(), dateChanged) stays Christian era, like every date of the program.
// Empty until a date is set; typing into an empty box starts from today's date, and the calendar
// of an empty box opens at today. The calendar's year is shown and edited in the Buddhist era too.
class DateBox : public QDateEdit {
    Q_OBJECT
public:
    explicit DateBox(QWidget* parent = nullptr);
    bool isEmpty() const;
    void clearDate();
    // "yyyy-mm-dd", or an empty text while empty.
    QString isoText() const;

protected:
    QString textFromDateTime(const QDateTime& dateTime) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;
    void fixup(QString& input) const override;
    void keyPressEvent(QKeyEvent* e) override;
    void stepBy(int steps) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool inRange(const QDate& date);
    void watchCalendar();
    void showBuddhistYear();
    void editYear(QToolButton* yearButton);

    QSpinBox* yearEdit_ = nullptr;
};

} // namespace pexa
