// Dates the Thai way: the date box, the dates of the grids and the rule for typed years.
#include "support/gui.h"
#include "ui/date_box.h"
#include "ui/rows_model.h"
#include "ui/thai_date.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QSqlField>
#include <QSpinBox>
#include <QSqlRecord>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// A date box on a window of its own, shown and focused, as on a screen.
struct ShownBox {
    QWidget window;
    DateBox* box = new DateBox(&window);
    ShownBox() {
        box->setGeometry(10, 10, 200, 34);
        window.resize(400, 320);
        window.show();
        box->setFocus();
        waitUntil([&] { return box->isVisible(); });
    }
    QString shown() const { return box->findChild<QLineEdit*>()->text(); }
    // Types into the empty box and ends the edit with Enter.
    void type(const char* keys) {
        box->clearDate();
        QTest::keyClicks(box, QLatin1String(keys));
        QTest::keyClick(box, Qt::Key_Return);
    }
};

TEST(DateBox, ShowsBuddhistEraAndKeepsChristianEraDates) {
    ShownBox b;
    b.box->setDate(QDate(2024, 8, 15));
    EXPECT_EQ(b.shown(), "15/08/2567");
    EXPECT_EQ(b.box->isoText(), "2024-08-15");

    struct Case {
        const char* typed;
        QDate stored;
        const char* shown;
    } cases[] = {
        {"15082567", QDate(2024, 8, 15), "15/08/2567"},   // Buddhist era, as Thai staff type it
        {"15082024", QDate(2024, 8, 15), "15/08/2567"},   // a Christian-era year is taken as one
        {"15/08/2567", QDate(2024, 8, 15), "15/08/2567"}, // with the separators typed
        {"15/08/2024", QDate(2024, 8, 15), "15/08/2567"}, {"1/8/2567", QDate(2024, 8, 1), "01/08/2567"},
        {"31122743", QDate(2200, 12, 31), "31/12/2743"}, // the last year, Buddhist era
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        b.type(c.typed);
        EXPECT_EQ(b.box->date(), c.stored);
        EXPECT_EQ(b.shown(), c.shown);
    }
}

TEST(DateBox, RefusesYearsOutsideNineteenHundredToTwentyTwoHundred) {
    ShownBox b;
    // 2800 BE is 2257 CE, 2300 is too late either way, 2442 BE is 1899 CE: the last digit is refused
    // and the box keeps the date it had.
    for (const char* typed : {"15082800", "15082300", "15082442"}) {
        SCOPED_TRACE(typed);
        b.box->clearDate();
        QTest::keyClicks(b.box, QLatin1String(typed));
        EXPECT_GE(b.box->date().year(), thai_date::firstYear);
        EXPECT_LE(b.box->date().year(), thai_date::lastYear);
        EXPECT_NE(b.shown(), QStringLiteral("15/08/") + QLatin1String(typed + 4));
    }
    // The arrows stop at the last year too.
    b.box->setDate(QDate(2200, 6, 1));
    b.box->setCurrentSection(QDateTimeEdit::YearSection);
    QTest::keyClick(b.box, Qt::Key_Up);
    EXPECT_EQ(b.box->date(), QDate(2200, 6, 1));
}

TEST(DateBox, AnEmptyBoxIsBlankAndOpensItsCalendarAtToday) {
    ShownBox b;
    b.box->clearDate();
    EXPECT_TRUE(b.box->isEmpty());
    EXPECT_EQ(b.shown().trimmed(), "");
    EXPECT_EQ(b.box->isoText(), "");

    QTest::mouseClick(b.box, Qt::LeftButton, {}, QPoint(b.box->width() - 8, b.box->height() / 2));
    QCalendarWidget* calendar = b.box->calendarWidget();
    ASSERT_TRUE(waitUntil([&] { return calendar->isVisible(); }));
    EXPECT_EQ(calendar->yearShown(), QDate::currentDate().year());
    EXPECT_EQ(calendar->monthShown(), QDate::currentDate().month());
    EXPECT_TRUE(b.box->isEmpty()) << "opening the calendar chooses nothing";
    calendar->window()->hide();
    EXPECT_TRUE(b.box->isEmpty()) << "closing it chooses nothing either";
}

TEST(DateBox, TypingOverTheWholeSelectedDateReplacesIt) {
    ShownBox b;
    b.box->setDate(QDate(2024, 8, 15));
    QTest::keyClick(b.box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(b.box, QLatin1String("01022568"));
    QTest::keyClick(b.box, Qt::Key_Return);
    EXPECT_EQ(b.box->date(), QDate(2025, 2, 1));
    EXPECT_EQ(b.shown(), "01/02/2568");

    QTest::keyClick(b.box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(b.box, Qt::Key_Delete);
    EXPECT_TRUE(b.box->isEmpty()) << "Delete over the whole date empties the box";
}

TEST(DateBox, TheCalendarsYearIsEditedInTheBuddhistEra) {
    ShownBox b;
    b.box->setDate(QDate(2024, 8, 15));
    QTest::mouseClick(b.box, Qt::LeftButton, {}, QPoint(b.box->width() - 8, b.box->height() / 2));
    QCalendarWidget* calendar = b.box->calendarWidget();
    ASSERT_TRUE(waitUntil([&] { return calendar->isVisible(); }));
    auto* yearButton = calendar->findChild<QToolButton*>("qt_calendar_yearbutton");
    ASSERT_NE(yearButton, nullptr);
    EXPECT_EQ(yearButton->text(), "2567");
    QTest::mouseClick(yearButton, Qt::LeftButton);
    // Whatever editor opens, the year it shows is the Buddhist one.
    QSpinBox* editor = nullptr;
    for (QSpinBox* s : calendar->findChildren<QSpinBox*>())
        if (s->isVisible()) editor = s;
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "2567");
    editor->selectAll();
    QTest::keyClicks(editor, QLatin1String("2570"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(calendar->yearShown(), 2027);
    EXPECT_EQ(yearButton->text(), "2570");
    calendar->window()->hide();
}

TEST(ThaiDate, GridsShowDatesTheThaiWay) {
    QSqlRecord rec;
    rec.append(QSqlField(QStringLiteral("vstdate"), QMetaType(QMetaType::QDate)));
    rec.append(QSqlField(QStringLiteral("stamp"), QMetaType(QMetaType::QDateTime)));
    rec.append(QSqlField(QStringLiteral("zero"), QMetaType(QMetaType::QDate)));
    rec.append(QSqlField(QStringLiteral("hn"), QMetaType(QMetaType::QString)));
    rec.setValue(0, QDate(2026, 12, 15));
    rec.setValue(1, QDateTime(QDate(2024, 8, 15), QTime(13, 30, 5)));
    rec.setValue(2, QDate()); // a '0000-00-00' of the database
    rec.setValue(3, QStringLiteral("000000101"));
    RowsModel model({{"วันที่", "vstdate"}, {"เวลา", "stamp"}, {"ว่าง", "zero"}, {"HN", "hn"}});
    model.setRows({Row(rec)});
    EXPECT_EQ(model.index(0, 0).data().toString(), "15/12/2569");
    EXPECT_EQ(model.index(0, 1).data().toString(), "15/08/2567 13:30:05");
    EXPECT_EQ(model.index(0, 2).data().toString(), "");
    EXPECT_EQ(model.index(0, 3).data().toString(), "000000101");
    EXPECT_EQ(model.index(0, 0).data(Qt::ToolTipRole).toString(), "15/12/2569");
}

} // namespace
