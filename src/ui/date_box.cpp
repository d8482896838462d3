#include "ui/date_box.h"

#include "ui/thai_date.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

namespace pexa {

namespace {
const QDate emptyMarker(thai_date::firstYear, 1, 1);

// The box's text with a Buddhist-era year turned Christian, for Qt's own parsing of "dd/MM/yyyy".
QString christianText(const QString& text) {
    static const QRegularExpression year(QStringLiteral("^(\\s*\\d{1,2}/\\d{1,2}/)(\\d{4})(\\s*)$"));
    const QRegularExpressionMatch m = year.match(text);
    if (!m.hasMatch()) return text;
    const int typed = m.captured(2).toInt();
    return m.captured(1) + QStringLiteral("%1").arg(thai_date::christianYear(typed), 4, 10, QChar(u'0')) +
           m.captured(3);
}
} // namespace

DateBox::DateBox(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // Qt's own range check refuses a year as soon as its first digits cannot lead into the range,
    // so it must let Buddhist-era years be typed; the box's own check keeps dates within the years.
    setDateRange(emptyMarker, QDate(thai_date::lastYear + thai_date::buddhistEraOffset, 12, 31));
    setSpecialValueText(QStringLiteral(" "));
    clearDate();
    watchCalendar();
}

bool DateBox::isEmpty() const {
    return date() == emptyMarker;
}

void DateBox::clearDate() {
    setDate(emptyMarker);
}

QString DateBox::isoText() const {
    return isEmpty() ? QString() : date().toString(Qt::ISODate);
}

QString DateBox::textFromDateTime(const QDateTime& dateTime) const {
    return thai_date::text(dateTime.date());
}

QDateTime DateBox::dateTimeFromText(const QString& text) const {
    return QDateEdit::dateTimeFromText(christianText(text));
}

QValidator::State DateBox::validate(QString& text, int& pos) const {
    // Qt checks the Christian-era form; the box keeps what the user typed.
    QString christian = christianText(text);
    const QValidator::State state = QDateEdit::validate(christian, pos);
    if (state != QValidator::Acceptable || christian == specialValueText()) return state;
    return inRange(QDateEdit::dateTimeFromText(christian).date()) ? state : QValidator::Invalid;
}

bool DateBox::inRange(const QDate& date) {
    return date.isValid() && date.year() >= thai_date::firstYear && date.year() <= thai_date::lastYear;
}

void DateBox::stepBy(int steps) {
    const QDate before = date();
    QDateEdit::stepBy(steps);
    if (!inRange(date())) setDate(before);
}

void DateBox::fixup(QString& input) const {
    QString christian = christianText(input);
    QDateEdit::fixup(christian);
    if (christian != christianText(input)) input = textFromDateTime(QDateEdit::dateTimeFromText(christian));
}

void DateBox::keyPressEvent(QKeyEvent* e) {
    // An empty box holds no day, month or year to type over: a digit starts from today's date,
    // with the day selected, so "15082567" gives 15/08/2567.
    if (isEmpty() && !e->text().isEmpty() && e->text().at(0).isDigit()) {
        setDate(QDate::currentDate());
        setCurrentSection(QDateTimeEdit::DaySection);
        setSelectedSection(QDateTimeEdit::DaySection);
    }
    QLineEdit* edit = lineEdit();
    // The whole date selected (Ctrl+A, or a click that selected it) is replaced by what is typed: a
    // digit starts a new date from its day, Delete or Backspace empties the box.
    const bool allSelected = !isEmpty() && edit->hasSelectedText() && edit->selectedText() == edit->text();
    if (allSelected && (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)) {
        clearDate();
        e->accept();
        return;
    }
    if (allSelected && !e->text().isEmpty() && e->text().at(0).isDigit()) {
        setCurrentSection(QDateTimeEdit::DaySection);
        setSelectedSection(QDateTimeEdit::DaySection);
    }
    const QString text = edit->text();
    const int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    const bool atPartStart = at == 0 || text.at(at - 1) == u'/';
    // Selects the part (day, month or year) the cursor is at, so what is typed replaces it. A single
    // digit month ("1/8/...") is written out first, so the parts are where Qt expects them.
    const auto selectPart = [this, edit](int part) {
        QString shown = edit->text();
        int unused = 0;
        if (QString copy = shown; validate(copy, unused) == QValidator::Acceptable) {
            shown = textFromDateTime(dateTimeFromText(copy));
            if (shown != edit->text()) edit->setText(shown);
        }
        qsizetype from = 0;
        for (int i = 0; i < part && from >= 0; ++i)
            from = shown.indexOf(u'/', from) + 1;
        const qsizetype to = shown.indexOf(u'/', from);
        edit->setSelection(int(from), int((to < 0 ? shown.size() : to) - from));
    };
    const int part = int(text.left(at).count(u'/'));
    // "/" ends the day or the month and goes to the next part (Qt does that), so "1/8/2567" and
    // "15/08/2567" both type as they read. A full day or month has moved on by itself: its "/"
    // only confirms that and must not skip the next part.
    if (e->text() == QLatin1String("/") && atPartStart) {
        if (!edit->hasSelectedText()) selectPart(part);
        e->accept();
        return;
    }
    // A digit at the start of a part replaces the part, as it does when the part is selected.
    if (!e->text().isEmpty() && e->text().at(0).isDigit() && atPartStart && !edit->hasSelectedText()) selectPart(part);
    QDateEdit::keyPressEvent(e);
}

void DateBox::watchCalendar() {
    QCalendarWidget* calendar = calendarWidget();
    if (!calendar) return;
    calendar->setLocale(QLocale(QLocale::Thai, QLocale::Thailand));
    calendar->window()->installEventFilter(this);
    connect(calendar, &QCalendarWidget::currentPageChanged, this, &DateBox::showBuddhistYear);
    // Qt's own year editor takes Christian years: a click on the year opens ours, in Buddhist years.
    if (auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")))
        year->installEventFilter(this);
    showBuddhistYear();
}

void DateBox::editYear(QToolButton* yearButton) {
    QCalendarWidget* calendar = calendarWidget();
    if (!yearEdit_) {
        yearEdit_ = new QSpinBox(yearButton->parentWidget());
        yearEdit_->setObjectName(QStringLiteral("buddhistYearEdit"));
        yearEdit_->setFrame(false);
        yearEdit_->setButtonSymbols(QAbstractSpinBox::NoButtons);
        yearEdit_->setAlignment(Qt::AlignCenter);
        yearEdit_->setRange(thai_date::firstYear + thai_date::buddhistEraOffset,
                            thai_date::lastYear + thai_date::buddhistEraOffset);
        connect(yearEdit_, &QSpinBox::editingFinished, this, [this, calendar] {
            if (!yearEdit_->isVisible()) return;
            yearEdit_->hide();
            calendar->setCurrentPage(yearEdit_->value() - thai_date::buddhistEraOffset, calendar->monthShown());
            showBuddhistYear();
        });
    }
    yearEdit_->setValue(calendar->yearShown() + thai_date::buddhistEraOffset);
    yearEdit_->setGeometry(yearButton->geometry());
    yearEdit_->show();
    yearEdit_->raise();
    yearEdit_->setFocus();
    yearEdit_->selectAll();
}

void DateBox::showBuddhistYear() {
    QCalendarWidget* calendar = calendarWidget();
    if (!calendar) return;
    // The calendar's year button reads the Christian year: relabel it like the box.
    if (auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton")))
        year->setText(QString::number(calendar->yearShown() + thai_date::buddhistEraOffset));
}

bool DateBox::eventFilter(QObject* watched, QEvent* event) {
    QCalendarWidget* calendar = calendarWidget();
    if (auto* year = qobject_cast<QToolButton*>(watched);
        year && year->objectName() == QLatin1String("qt_calendar_yearbutton") &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        if (event->type() == QEvent::MouseButtonRelease) editYear(year);
        return true;
    }
    if (event->type() == QEvent::Show && calendar && watched == calendar->window()) {
        // An empty box would open the calendar at January 1900.
        calendar->setMaximumDate(QDate(thai_date::lastYear, 12, 31));
        if (isEmpty()) {
            // Today is marked, but only a click or Enter chooses it: the box stays empty till then.
            const QSignalBlocker quiet(calendar);
            calendar->setSelectedDate(QDate::currentDate());
        }
        showBuddhistYear();
    }
    return QDateEdit::eventFilter(watched, event);
}

} // namespace pexa
