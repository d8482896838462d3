// The child development screen and the coverage overview take the same key-age windows and the same
// follow-up days: children born on awkward days of the month, each in a village of its own, listed
// by the screen in the months their windows touch and counted by the overview once their windows end.
#include "data/sql.h"
#include "screening/develop_9183042.h"
#include "screening/screening_coverage_sql.h"
#include "support/gui.h"
#include "support/test_db.h"
#include "ui/rows_model.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::test;

namespace {

// One row of the table below, with the expected results worked out by hand. Its index in the table
// also fixes the child's HN, village, person id and visit numbers, so rows can be added at the end
// without touching the seeding.
struct Child {
    const char* what;
    const char* birthdate;
    int fiscalYear;
    int keyAge;
    // Both ends are counted from the birth date, not the end from the start. Born on 29 February
    // 2020, the child is 60 months old on 28 February 2025 and 61 on 29 March; a month added to
    // the start would give 28 March.
    const char* window;   // as the screen shows it
    // A window of 28 November to 28 December touches months 1 and 2. It must not be empty for a
    // child with delayOn, because the follow-up test opens the first month in it.
    QList<int> listedIn;  // the months (0 for October) the screen lists the child
    // The month in which the window ends: 31 March gives 5. A window ending on 31 October 2024
    // lies beyond fiscal year 2567, so that child has -1 although the screen lists it in
    // September.
    int countedFrom;      // the first month whose period the overview counts the child in; -1 never
    const char* delayOn;  // a screening with a suspected delay, or nullptr
    const char* seenOn;   // a screening visit after it, or nullptr
    // From the day after the screening to the same day a month later, or the month's last day if
    // it is shorter: 31 January 2024 gives 1 to 29 February. Read only when delayOn is set.
    const char* followUp; // the follow-up days the screen shows
    bool followed;        // seen again within them
};

// clang-format off
const Child children[] = {
    {"born on the 31st, due from a leap day", "2023-05-31", 2567, 9, "2024-02-29  -  2024-03-31", {4, 5}, 5,
     "2024-02-29", "2024-03-29", "2024-03-01 - 2024-03-29", true},
    {"born on the 31st, due from the 31st", "2023-01-31", 2567, 9, "2023-10-31  -  2023-11-30", {0, 1}, 1,
     nullptr, nullptr, nullptr, false},
    {"born at the end of February", "2023-02-28", 2567, 9, "2023-11-28  -  2023-12-28", {1, 2}, 2,
     nullptr, nullptr, nullptr, false},
    {"born on a leap day", "2020-02-29", 2568, 60, "2025-02-28  -  2025-03-29", {4, 5}, 5,
     nullptr, nullptr, nullptr, false},
    {"born on the first, a day into the next month", "2023-01-01", 2567, 9, "2023-10-01  -  2023-11-01", {0, 1}, 1,
     "2023-10-01", "2023-11-01", "2023-10-02 - 2023-11-01", true},
    {"due from the last day of September", "2022-12-30", 2567, 9, "2023-09-30  -  2023-10-30", {0}, 0,
     nullptr, nullptr, nullptr, false},
    {"due up to the last day of September", "2022-11-30", 2567, 9, "", {}, -1, nullptr, nullptr, nullptr, false},
    {"due from the last day of the year", "2023-12-31", 2567, 9, "2024-09-30  -  2024-10-31", {11}, -1,
     nullptr, nullptr, nullptr, false},
    {"born on the 30th, due up to a leap day, seen again the day after", "2023-04-30", 2567, 9,
     "2024-01-30  -  2024-02-29", {3, 4}, 4, "2024-01-31", "2024-03-01", "2024-02-01 - 2024-02-29", false},
};
// clang-format on

QString hnOf(int i) {
    // Pads to two digits, so index 0 gives D00.
    return QStringLiteral("D%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Gives each child its own village because the overview's rows are matched to children by village,
// as they are read here without an HN.
class DevelopmentWindows : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        QString sql = QStringLiteral("INSERT INTO village (village_id, village_moo, village_name) VALUES (1, '0', "
                                     "'นอกเขต');"
                                     "INSERT INTO pp_special_type (pp_special_type_id, pp_special_code, "
                                     "pp_special_type_name) VALUES (146, '1B200', 'GM สมวัย'), "
                                     "(147, '1B201', 'GM สงสัยล่าช้า');");
        // Index i becomes village i + 2, since village 1 is the one outside the area, and person
        // 300 + i. figures() takes the 2 off again, so the two must change together.
        for (int i = 0; i < int(std::size(children)); ++i) {
            const Child& c = children[i];
            const QString hn = hnOf(i);
            sql += QStringLiteral("INSERT INTO village (village_id, village_moo, village_name) VALUES (%1, '%2', "
                                  "'บ้าน%2');"
                                  "INSERT INTO person (person_id, patient_hn, pname, fname, lname, sex, birthdate, "
                                  "village_id, house_regist_type_id, person_discharge_id, death) VALUES "
                                  "(%3, '%4', 'ด.ช.', 'เด็ก', '%4', '1', '%5', %1, 1, 9, 'n');")
                       .arg(i + 2)
                       .arg(i + 1)
                       .arg(300 + i)
                       .arg(hn, QLatin1String(c.birthdate));
            // Ids are 10 * i + 1 for the delay and 10 * i + 2 for the later visit, so they can't
            // clash between children: index 4 gets 41 and 42, with VNs 700000000041 and
            // 700000000042.
            if (c.delayOn)
                sql += QStringLiteral("INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate) VALUES "
                                      "(%1, '%2', 'Z001', '%3', '%4');"
                                      "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate) VALUES ('{D%1}', '%2', '%3', "
                                      "'%4');"
                                      "INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id, hn) VALUES "
                                      "(%1, '%2', 147, '%3');")
                           .arg(10 * i + 1)
                           .arg(700000000000LL + 10 * i + 1)
                           .arg(hn, QLatin1String(c.delayOn));
            // The later visit carries the normal code 146 and has no opdscreen row, so a follow-up
            // has to be found without one.
            if (c.seenOn)
                sql += QStringLiteral("INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate) VALUES "
                                      "(%1, '%2', 'Z001', '%3', '%4');"
                                      "INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id, hn) VALUES "
                                      "(%1, '%2', 146, '%3');")
                           .arg(10 * i + 2)
                           .arg(700000000000LL + 10 * i + 2)
                           .arg(hn, QLatin1String(c.seenOn));
        }
        seed(sql);
    }

    static RowsModel* grid(QWidget& f, const char* name) {
        return static_cast<RowsModel*>(f.findChild<QTableView*>(QLatin1String(name))->model());
    }
    // A child stands in the list and in the overview once for each key age it is due at.
    static QString key(const QString& who, const QString& keyAge) { return who + u'/' + keyAge; }
    // Index 0 at 9 months gives D00/9, the same text that the rows of the screen and of the
    // overview are turned into.
    static QString key(int i, int keyAge) { return key(hnOf(i), QString::number(keyAge)); }
    // The listed rows, by HN and key age.
    static QMap<QString, Row> listed(QWidget& f) {
        QMap<QString, Row> rows;
        RowsModel* m = grid(f, "cxGrid3");
        for (int r = 0; r < m->rowCount(); ++r)
            rows.insert(key(m->row(r).text(QStringLiteral("patient_hn")), m->row(r).text(QStringLiteral("ageKPI"))),
                        m->row(r));
        return rows;
    }
    // The overview's figures for the period up to a month, by the HN of the village's one child and key age.
    static QMap<QString, Row> figures(int fiscalYear, int month) {
        const coverage::Statement s = coverage::childFigures(coverage::periodOf(fiscalYear, month));
        QMap<QString, Row> rows;
        for (const Row& r : sql::select(conn::healthCentre, s.text, s.params))
            rows.insert(key(hnOf(r.value(QStringLiteral("village_id")).toInt() - 2), r.text(QStringLiteral("key_age"))),
                        r);
        return rows;
    }
};

// Walks through every month of both years and checks each child for absence as well as presence,
// so a window that opens too early or closes too late fails in the month concerned.
TEST_F(DevelopmentWindows, TheScreenListsAChildInEveryMonthItsWindowTouchesAndTheOverviewCountsItWhenTheWindowEnds) {
    TDevelop9183042Frm f;
    f.show();
    for (const int year : {2567, 2568}) {
        f.findChild<QSpinBox*>(QStringLiteral("fiscalYearBox"))->setValue(year);
        for (int month = 0; month < 12; ++month) {
            f.findChild<QComboBox*>(QStringLiteral("cxComboBox1"))->setCurrentIndex(month);
            const QMap<QString, Row> list = listed(f);
            const QMap<QString, Row> counted = figures(year, month);
            for (int i = 0; i < int(std::size(children)); ++i) {
                const Child& c = children[i];
                // A child may be due at another key age in the other year, which the table says
                // nothing about: the one born on 31 May 2023 is 18 months old on 30 November 2024.
                if (c.fiscalYear != year) continue;
                SCOPED_TRACE(std::string(c.what) + ", month " + std::to_string(month));
                const QString k = key(i, c.keyAge);
                const bool due = c.listedIn.contains(month);
                // Fatal, so that the row is read below only when it is there.
                ASSERT_EQ(list.contains(k), due);
                if (due) {
                    EXPECT_EQ(list[k].text(QStringLiteral("aa")), QLatin1String(c.window));
                }
                // The overview's period grows month by month, so a child once counted stays
                // counted to the end of the year. The test for 0 is needed because every month is
                // greater than -1.
                const bool ended = c.countedFrom >= 0 && month >= c.countedFrom;
                ASSERT_EQ(counted.contains(k), ended);
                if (ended) {
                    EXPECT_EQ(counted[k].text(QStringLiteral("target")), QStringLiteral("1"));
                }
            }
        }
    }
}

// Takes only the children with a delay. Two are seen again on the last follow-up day and must
// count; the third comes one day late and must not.
TEST_F(DevelopmentWindows, TheScreenAndTheOverviewFollowAScreeningUpOverTheSameDays) {
    TDevelop9183042Frm f;
    f.show();
    for (int i = 0; i < int(std::size(children)); ++i) {
        const Child& c = children[i];
        if (!c.delayOn) continue;
        SCOPED_TRACE(c.what);
        f.findChild<QSpinBox*>(QStringLiteral("fiscalYearBox"))->setValue(c.fiscalYear);
        f.findChild<QComboBox*>(QStringLiteral("cxComboBox1"))->setCurrentIndex(c.listedIn.first());
        auto* view = f.findChild<QTableView*>(QStringLiteral("cxGrid3"));
        // Stays -1 if the child is not listed, which the check after the loop turns into a failure
        // before the row is used.
        int row = -1;
        for (int r = 0; r < grid(f, "cxGrid3")->rowCount(); ++r)
            if (key(grid(f, "cxGrid3")->row(r).text(QStringLiteral("patient_hn")),
                    grid(f, "cxGrid3")->row(r).text(QStringLiteral("ageKPI"))) == key(i, c.keyAge))
                row = r;
        ASSERT_GE(row, 0);
        // For two of the children the screening is on the very first day of the window, so this
        // also shows that the first day belongs to it.
        EXPECT_EQ(grid(f, "cxGrid3")->row(row).text(QStringLiteral("nn")), QLatin1String(c.delayOn));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 2)).center());
        EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("cxLabel2"))->text(), QLatin1String(c.followUp));
        RowsModel* again = grid(f, "cxGrid4");
        // The child screened on 31 January was seen again on 1 March, after the days had ended on
        // 29 February, so the grid is empty.
        EXPECT_EQ(again->rowCount(), c.followed ? 1 : 0);
        if (c.followed && again->rowCount() == 1) {
            EXPECT_EQ(again->row(0).text(QStringLiteral("again")), QLatin1String(c.seenOn));
        }

        // Month 11 is September, so the period covers the whole year and the windows of these
        // children have ended. If the key were missing, value() would give an empty row and the
        // checks below would fail.
        const Row overview = figures(c.fiscalYear, 11).value(key(i, c.keyAge));
        EXPECT_EQ(overview.text(QStringLiteral("delays")), QStringLiteral("1"));
        EXPECT_EQ(overview.text(QStringLiteral("followed")), c.followed ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

} // namespace
