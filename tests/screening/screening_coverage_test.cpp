// The coverage overview on a small population whose counts are known by construction: its figures,
// its screen and what it prints and exports.
#include "data/settings.h"
#include "data/sql.h"
#include "reports/report_engine.h"
#include "screening/coverage_chart.h"
#include "screening/screening_coverage.h"
#include "screening/screening_coverage_sql.h"
#include "support/gui.h"
#include "support/test_db.h"

#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace pexa;
using namespace pexa::coverage;
using namespace pexa::test;

namespace {

// Fiscal year 2567 up to the end of January 2024: 2023-10-01 to 2024-01-31.
const Period january2567{QDate(2023, 10, 1), QDate(2024, 1, 31)};

// Gives the tests one population whose figures can be worked out by hand. Breast screening and
// child development use separate people, so a change to one group leaves the other's numbers
// alone. The expected tables, lists and CSV texts below all follow from these rows.
class CoverageFigures : public DbTest {
protected:
    // House 11 of village 1, moo 0, lies outside the area, so K08 must not appear in the figures.
    // A child's window opens on the day the age is reached and closes on the same day one month
    // later: K02, born 10 February 2023, is nine months old on 10 November and can be screened
    // until 10 December. The visits on 9 November and 11 December miss it by a day at each end.
    void SetUp() override {
        DbTest::SetUp();
        seed("INSERT INTO village (village_id, village_moo, village_name) VALUES "
             "(1, '0', 'นอกเขต'), (2, '1', 'บ้านหนึ่ง'), (3, '2', 'บ้านสอง');"
             "INSERT INTO house (house_id, address, village_id) VALUES (21, '11', 2), (22, '12', 2), (31, '5', 3), "
             "(11, '99', 1);"
             "INSERT INTO pp_special_type (pp_special_type_id, pp_special_code, pp_special_type_name) VALUES "
             "(30, '1B0030', 'ตรวจเต้านม ปกติ'), (31, '1B0031', 'ตรวจเต้านม พบก้อน'), (32, '1b0032', 'ตรวจเต้านม อื่นๆ'),"
             "(146, '1B200', 'GM สมวัย'), (147, '1B201', 'GM สงสัยล่าช้า'), (155, '1B211', 'FM สงสัยล่าช้า'),"
             "(200, '1b260', 'รวม สมวัย');"
             // Target women: A project only, B a visit only, C both ways (counted once), D just outside
             // the period both ways, E a visit of another programme; F (village 3) a visit on the last
             // day, G nothing. H is screened but not a target.
             "INSERT INTO person (person_id, patient_hn, pname, fname, lname, sex, birthdate, village_id, house_id, "
             "house_regist_type_id, person_discharge_id, death) VALUES "
             "(101, 'W01', 'นาง', 'เอ', 'หนึ่ง', '2', '1970-05-01', 2, 21, 1, 9, 'n'),"
             "(102, 'W02', 'นาง', 'บี', 'หนึ่ง', '2', '1971-05-01', 2, 21, 1, 9, 'n'),"
             "(103, 'W03', 'นาง', 'ซี', 'หนึ่ง', '2', '1972-05-01', 2, 22, 1, 9, 'n'),"
             "(104, 'W04', 'นาง', 'ดี', 'หนึ่ง', '2', '1973-05-01', 2, 22, 1, 9, 'n'),"
             "(105, 'W05', 'นาง', 'อี', 'หนึ่ง', '2', '1980-02-01', 2, 21, 1, 9, 'n'),"
             "(106, 'W06', 'นาง', 'เอฟ', 'สอง', '2', '1975-05-01', 3, 31, 1, 9, 'n'),"
             "(107, 'W07', 'นาง', 'จี', 'สอง', '2', '1976-05-01', 3, 31, 1, 9, 'n'),"
             "(108, 'W08', 'นาง', 'เอช', 'หนึ่ง', '2', '1977-05-01', 2, 21, 1, 9, 'n');"
             "INSERT INTO person_bc_target (person_id) VALUES (101), (102), (103), (104), (105), (106), (107);"
             "INSERT INTO person_bc_self_examination (person_bc_self_examination_id, person_id, examination_date) "
             "VALUES (1, 101, '2023-11-10'), (2, 103, '2023-10-01'), (3, 104, '2023-09-30'), (4, 108, '2023-11-10');"
             "INSERT INTO ovst (hos_guid, vn, hn, vstdate) VALUES "
             "('{B2}', '661201100000', 'W02', '2023-12-01'), ('{B3}', '661005100000', 'W03', '2023-10-05'),"
             "('{B4}', '670201100000', 'W04', '2024-02-01'), ('{B5}', '661105100000', 'W05', '2023-11-05'),"
             "('{B6}', '670131100000', 'W06', '2024-01-31');"
             "INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id, hn) VALUES "
             "(1, '661201100000', 31, 'W02'), (2, '661005100000', 30, 'W03'), (3, '670201100000', 30, 'W04'),"
             "(4, '661105100000', 146, 'W05'), (5, '670131100000', 32, 'W06');"
             // Children of the programme. Village 2: K1 aged 9 months screened in the window; K2 seen a
             // day before and a day after it; K3 aged 18 months with a delay seen again one month on
             // (day 31); K4 with a delay seen again one month on (day 30); K5 whose window ended on 30 September; K6
             // whose window ends on 1 October, not screened. Village 3: K7 aged 60 months screened on the window's last
             // day. K8 lives outside the area, K9 died, K10's window ends after January.
             "INSERT INTO person (person_id, patient_hn, pname, fname, lname, sex, birthdate, village_id, house_id, "
             "house_regist_type_id, person_discharge_id, death) VALUES "
             "(201, 'K01', 'ด.ช.', 'หนึ่ง', 'เด็ก', '1', '2023-01-15', 2, 21, 1, 9, 'n'),"
             "(202, 'K02', 'ด.ญ.', 'สอง', 'เด็ก', '2', '2023-02-10', 2, 22, 3, 9, 'n'),"
             "(203, 'K03', 'ด.ช.', 'สาม', 'เด็ก', '1', '2022-04-05', 2, 21, 1, 9, NULL),"
             "(204, 'K04', 'ด.ญ.', 'สี่', 'เด็ก', '2', '2022-05-20', 2, 21, 1, 9, 'n'),"
             "(205, 'K05', 'ด.ช.', 'ห้า', 'เด็ก', '1', '2022-11-30', 2, 21, 1, 9, 'n'),"
             "(206, 'K06', 'ด.ญ.', 'หก', 'เด็ก', '2', '2022-12-01', 2, 21, 1, 9, 'n'),"
             "(207, 'K07', 'ด.ช.', 'เจ็ด', 'เด็ก', '1', '2018-10-15', 3, 31, 1, 9, 'n'),"
             "(208, 'K08', 'ด.ช.', 'แปด', 'เด็ก', '1', '2023-01-15', 1, 11, 1, 9, 'n'),"
             "(209, 'K09', 'ด.ช.', 'เก้า', 'เด็ก', '1', '2023-01-15', 2, 21, 1, 9, 'y'),"
             "(210, 'K10', 'ด.ช.', 'สิบ', 'เด็ก', '1', '2023-04-15', 2, 21, 1, 9, 'n');"
             "INSERT INTO ovstdiag (ovst_diag_id, vn, icd10, hn, vstdate) VALUES "
             "(1, '661020090000', 'Z001', 'K01', '2023-10-20'), (2, '661109090000', 'Z001', 'K02', '2023-11-09'),"
             "(3, '661211090000', 'Z001', 'K02', '2023-12-11'), (4, '661010090000', 'Z001', 'K03', '2023-10-10'),"
             "(5, '661110090000', 'Z001', 'K03', '2023-11-10'), (6, '661125090000', 'Z001', 'K04', '2023-11-25'),"
             "(7, '661225090000', 'Z001', 'K04', '2023-12-25'), (8, '661115090000', 'Z001', 'K07', '2023-11-15'),"
             "(9, '661020090001', 'Z001', 'K08', '2023-10-20');"
             "INSERT INTO opdscreen (hos_guid, vn, hn, vstdate) VALUES "
             "('{C1}', '661020090000', 'K01', '2023-10-20'), ('{C3}', '661010090000', 'K03', '2023-10-10'),"
             "('{C4}', '661125090000', 'K04', '2023-11-25'), ('{C7}', '661115090000', 'K07', '2023-11-15');"
             "INSERT INTO pp_special (pp_special_id, vn, pp_special_type_id, hn) VALUES "
             "(11, '661020090000', 200, 'K01'), (12, '661109090000', 200, 'K02'), (13, '661211090000', 200, 'K02'),"
             "(14, '661010090000', 147, 'K03'), (15, '661110090000', 146, 'K03'), (16, '661125090000', 155, 'K04'),"
             "(17, '661225090000', 146, 'K04'), (18, '661115090000', 200, 'K07'), (19, '661020090001', 200, 'K08');");
    }

    // Runs a statement with its own parameters on the health-centre connection, so the tests read
    // the same SQL that the screen's functions build.
    static RowSet run(const Statement& s) { return sql::selectRows(conn::healthCentre, s.text, s.params); }
};

// The month is an index from October, not a calendar number: 2567 with index 3 ends on 31 January
// 2024, and index 4 on 29 February because 2024 is a leap year. The start stays at 1 October
// whatever the month, so the figures are cumulative.
TEST(CoveragePeriod, RunsFromTheFirstOfOctoberToTheEndOfTheChosenMonth) {
    const struct {
        int year, month;
        QDate from, to;
    } cases[] = {
        {2567, 0, {2023, 10, 1}, {2023, 10, 31}}, {2567, 3, {2023, 10, 1}, {2024, 1, 31}},
        {2567, 4, {2023, 10, 1}, {2024, 2, 29}},  {2567, 11, {2023, 10, 1}, {2024, 9, 30}},
        {2568, 0, {2024, 10, 1}, {2024, 10, 31}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.month));
        const Period p = periodOf(c.year, c.month);
        EXPECT_EQ(p.from, c.from);
        EXPECT_EQ(p.to, c.to);
    }
    EXPECT_EQ(fiscalMonthIndexOf(QDate(2023, 10, 1)), 0);
    EXPECT_EQ(fiscalMonthIndexOf(QDate(2024, 1, 15)), 3);
    EXPECT_EQ(fiscalMonthIndexOf(QDate(2024, 9, 30)), 11);
    // Dates are shown with Thai month abbreviations and Buddhist Era years, so one period can show
    // two years: October 2023 is 2566 and January 2024 is 2567.
    EXPECT_EQ(periodText(january2567), QStringLiteral("1 ต.ค. 2566 - 31 ม.ค. 2567"));
}

// Village 2 has the targets A to E and village 3 has F and G. A woman counts as screened through a
// project examination or a visit with a breast code, and "either" is the union of the two: 2 + 2 -
// 1 = 3 in village 2, because C is in both.
TEST_F(CoverageFigures, BreastScreeningCountsEachTargetWomanOnceEitherWay) {
    const RowSet f = run(breastFigures(january2567));
    ASSERT_EQ(f.size(), 2);
    // Finds columns by name, so the order of the SELECT list may change without breaking these
    // checks.
    auto n = [&](int row, const char* column) { return f.value(row, f.columnIndex(column)).toLongLong(); };
    EXPECT_EQ(f.text(0, f.columnIndex("village_name")), QStringLiteral("บ้านหนึ่ง"));
    EXPECT_EQ(n(0, "target"), 5);
    EXPECT_EQ(n(0, "project"), 2) << "A, and C on 1 October; not D on 30 September nor H outside the target";
    EXPECT_EQ(n(0, "visit"), 2) << "B and C; not D in February nor E's other programme";
    EXPECT_EQ(n(0, "either"), 3) << "C screened both ways counts once";
    EXPECT_EQ(n(1, "target"), 2);
    EXPECT_EQ(n(1, "project"), 0);
    EXPECT_EQ(n(1, "visit"), 1) << "a lower-case code on the period's last day";
    EXPECT_EQ(n(1, "either"), 1);

    // Columns are village number, name, targets, project, visit, either and per cent. The total's
    // share comes from the summed counts, 4 of 7 = 57.1, and not from the mean of 60.0 and 50.0,
    // which would be 55.0.
    const Table t = breastTable(f);
    ASSERT_EQ(t.rows.size(), 3);
    EXPECT_EQ(t.rows[0], QStringList({"1", "บ้านหนึ่ง", "5", "2", "2", "3", "60.0"}));
    EXPECT_EQ(t.rows[1], QStringList({"2", "บ้านสอง", "2", "0", "1", "1", "50.0"}));
    EXPECT_EQ(t.rows[2], QStringList({"รวม", "", "7", "2", "3", "4", "57.1"}));
    const QList<Bar> bars = breastBars(f);
    // One bar for each village; the total row of the table has none.
    ASSERT_EQ(bars.size(), 2);
    EXPECT_DOUBLE_EQ(bars[0].percent, 60.0);
    EXPECT_EQ(bars[1].label, QStringLiteral("ม.2 บ้านสอง"));
}

// A child belongs to the period in which the screening window ends, not the one in which it opens.
// K6's window opened on 1 September but ends on 1 October, so it counts here, while K10's opens on
// 15 January and ends in February, so it does not.
TEST_F(CoverageFigures, ChildDevelopmentCountsWindowsEndingInThePeriod) {
    const RowSet f = run(childFigures(january2567));
    const Table t = childTable(f);
    // Village 2 at 9 months: K1 screened, K2 just outside both ends of her window, K6 whose window
    // ends on 1 October; K5's ended on 30 September. At 18 months both delays, both seen again one
    // month on, as the child development screen follows up: on day 30 (K4) and on day 31 (K3).
    // Village 3: K7 screened on the window's last day.
    ASSERT_EQ(t.rows.size(), 7);
    // Columns are village number, name, age in months, targets, screened, per cent, delays found
    // and delays seen again. K1 is the one screened of K1, K2 and K6, which gives 1 of 3 = 33.3.
    EXPECT_EQ(t.rows[0], QStringList({"1", "บ้านหนึ่ง", "9", "3", "1", "33.3", "0", "0"}));
    EXPECT_EQ(t.rows[1], QStringList({"1", "บ้านหนึ่ง", "18", "2", "2", "100.0", "2", "2"}));
    EXPECT_EQ(t.rows[2], QStringList({"2", "บ้านสอง", "60", "1", "1", "100.0", "0", "0"}));
    EXPECT_EQ(t.rows[3], QStringList({"รวม", "", "9", "3", "1", "33.3", "0", "0"}));
    EXPECT_EQ(t.rows[4], QStringList({"รวม", "", "18", "2", "2", "100.0", "2", "2"}));
    EXPECT_EQ(t.rows[5], QStringList({"รวม", "", "60", "1", "1", "100.0", "0", "0"}));
    // After a total for each age comes one over all ages: 3 + 2 + 1 = 6 targets and 1 + 2 + 1 = 4
    // screened, or 66.7 per cent.
    EXPECT_EQ(t.rows[6], QStringList({"รวม", "", "ทุกช่วงอายุ", "6", "4", "66.7", "2", "2"}));
    const QList<Bar> bars = childBars(f);
    ASSERT_EQ(bars.size(), 2);
    // A bar joins the ages of its village: 3 + 2 = 5 targets with 1 + 2 = 3 screened, hence 60 per
    // cent.
    EXPECT_EQ(bars[0].target, 5);
    EXPECT_DOUBLE_EQ(bars[0].percent, 60.0);
    EXPECT_DOUBLE_EQ(bars[1].percent, 100.0);

    // K5's window ended on 30 September: the September before counts it, K6's (1 October) it does not.
    const RowSet september = run(childFigures({QDate(2023, 9, 1), QDate(2023, 9, 30)}));
    ASSERT_EQ(september.size(), 1);
    EXPECT_EQ(september.text(0, september.columnIndex("key_age")), "9");
    EXPECT_EQ(september.text(0, september.columnIndex("target")), "1");
}

// The list is the other side of the figures: targets minus screened gives its length, 5 - 3 = 2
// women in village 2 and 2 - 1 = 1 in village 3. Village 3's one child was screened, so that list
// is empty.
TEST_F(CoverageFigures, PeopleToReachAreTheTargetsNotYetScreened) {
    // Women's ages are in years at the end of the period: E, born 1 February 1980, is still 43 on
    // 31 January 2024. Children's ages are the screening age in months. The order is not that of
    // person_id, since E (105, house 11) comes before D (104, house 12).
    struct Case {
        Programme programme;
        qlonglong village;
        QStringList names;
        QStringList ages;
        QStringList lastDays;
    } cases[] = {
        {Programme::Breast, 2, {"นางอี หนึ่ง", "นางดี หนึ่ง"}, {"43", "50"}, {"", ""}},
        {Programme::Breast, 3, {"นางจี สอง"}, {"47"}, {""}},
        {Programme::Child, 2, {"ด.ญ.หก เด็ก", "ด.ญ.สอง เด็ก"}, {"9", "9"}, {"2023-10-01", "2023-12-10"}},
        {Programme::Child, 3, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.village);
        const RowSet people = run(toReach(c.programme, january2567, c.village));
        QStringList names, ages, lastDays;
        for (int r = 0; r < people.size(); ++r) {
            names << people.text(r, people.columnIndex("name"));
            ages << people.text(r, people.columnIndex("age"));
            // The women have no last day. Their value gives an invalid date, which toString turns
            // into an empty text, so one comparison serves both programmes.
            lastDays << people.value(r, people.columnIndex("last_day")).toDate().toString(Qt::ISODate);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(ages, c.ages);
        EXPECT_EQ(lastDays, c.lastDays);
    }
    const Table t = toReachTable(Programme::Child, run(toReach(Programme::Child, january2567, 2)));
    EXPECT_EQ(t.headers.last(), QStringLiteral("ตรวจได้ถึงวันที่"));
    // The table adds a running number in front, and the house number and last day at the end, the
    // day in Thai form: 1 October 2023 becomes 1 ต.ค. 2566.
    EXPECT_EQ(t.rows[0], QStringList({"1", "ด.ญ.หก เด็ก", "9", "11", "1 ต.ค. 2566"}));
}

// The first name holds both a quote and a comma, so the field is put in quotes and its inner
// quotes are doubled. 57.1 needs none and stays bare. Lines end in CR LF, the last one included.
TEST(CoverageCsv, IsUtf8WithAByteOrderMarkAndQuotesWhatItMust) {
    const Table t{{QStringLiteral("หมู่บ้าน"), QStringLiteral("ร้อยละ")},
                  {{QStringLiteral("บ้าน\"ใหม่\", ใต้"), QStringLiteral("57.1")}}};
    const QByteArray csv = csvBytes(t);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // The mark is three bytes long in UTF-8, so the text starts at offset 3.
    EXPECT_EQ(QString::fromUtf8(csv.mid(3)), QStringLiteral("หมู่บ้าน,ร้อยละ\r\n\"บ้าน\"\"ใหม่\"\", ใต้\",57.1\r\n"));
}

// The texts of a grid, row by row.
QList<QStringList> gridRows(QWidget& f, const char* name) {
    auto* grid = f.findChild<QTableView*>(QLatin1String(name));
    // A missing grid is recorded as a failure here. Otherwise the empty list returned below would
    // satisfy the tests that expect an empty grid.
    EXPECT_TRUE(grid) << name;
    QList<QStringList> rows;
    if (!grid) return rows;
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList line;
        // data() without a role reads the display text, which is what the user sees in the cell.
        for (int c = 0; c < m->columnCount(); ++c)
            line << m->index(r, c).data().toString();
        rows << line;
    }
    return rows;
}

// Chooses the fiscal year and month through the controls and waits for every table.
void choose(TScreening_coverageFrm& f, int year, int month) {
    f.findChild<QSpinBox*>(QStringLiteral("fiscalYearBox"))->setValue(year);
    f.findChild<QComboBox*>(QStringLiteral("monthBox"))->setCurrentIndex(month);
    // The figures are read in the background, so the widgets may be checked only after isFilling
    // has gone back to false.
    ASSERT_TRUE(waitUntil([&] { return !f.isFilling(); }, 20000));
}

// Walks through the screen in one go, so later steps depend on earlier ones: the period chosen
// first, then the programme and the village, decide what the report holds.
TEST_F(CoverageFigures, TheScreenFillsItsTablesChartsAndListForTheChosenMonth) {
    // Set before the form is built. 55 lies between the two villages' shares of 60 and 50, so
    // exactly one bar falls below the target.
    site::setValue(QStringLiteral("coverage"), QStringLiteral("target_percent"), QStringLiteral("55"));
    TScreening_coverageFrm f;
    // A fixed size gives the chart the same room to draw in on every run, which matters for the
    // pixel check below.
    f.resize(1366, 768);
    f.show();
    choose(f, 2567, 3);
    EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("periodLabel"))->text(),
              QStringLiteral("ช่วงเวลา 1 ต.ค. 2566 - 31 ม.ค. 2567"));
    const QList<QStringList> breast = gridRows(f, "breastGrid");
    ASSERT_EQ(breast.size(), 3);
    EXPECT_EQ(breast[0], QStringList({"1", "บ้านหนึ่ง", "5", "2", "2", "3", "60.0"}));
    EXPECT_EQ(breast[2], QStringList({"รวม", "", "7", "2", "3", "4", "57.1"}));
    const QList<QStringList> child = gridRows(f, "childGrid");
    ASSERT_EQ(child.size(), 7);
    EXPECT_EQ(child[6], QStringList({"รวม", "", "ทุกช่วงอายุ", "6", "4", "66.7", "2", "2"}));

    // Bars per village; the one under the target of the site setting stands out.
    auto* breastChart = f.findChild<CoverageChart*>(QStringLiteral("breastChart"));
    ASSERT_TRUE(breastChart);
    ASSERT_EQ(breastChart->bars().size(), 2);
    EXPECT_DOUBLE_EQ(breastChart->bars()[0].percent, 60.0);
    EXPECT_FALSE(breastChart->isBelowTarget(0));
    EXPECT_TRUE(breastChart->isBelowTarget(1)) << "50 % is under the 55 % target";
    EXPECT_DOUBLE_EQ(breastChart->target(), 55.0);
    auto* childChart = f.findChild<CoverageChart*>(QStringLiteral("childChart"));
    ASSERT_TRUE(childChart);
    EXPECT_EQ(childChart->bars().size(), 2);
    // The bar under the target is drawn in the warning colour.
    const QImage picture = breastChart->grab().toImage();
    bool warned = false;
    // Looking at every second pixel in both directions is enough to hit a filled bar, and the
    // search stops at the first match.
    for (int x = 0; x < picture.width() && !warned; x += 2)
        for (int y = 0; y < picture.height() && !warned; y += 2)
            warned = picture.pixelColor(x, y) == CoverageChart::belowColour;
    EXPECT_TRUE(warned);

    // The people still to reach, for the chosen village and programme.
    auto* villages = f.findChild<QComboBox*>(QStringLiteral("villageBox"));
    // The village outside the area is not offered, so index 0 is village number 1 and index 1 is
    // village number 2.
    ASSERT_EQ(villages->count(), 2);
    EXPECT_EQ(villages->itemText(0), QStringLiteral("หมู่ 1 บ้านหนึ่ง"));
    QList<QStringList> list = gridRows(f, "listGrid");
    ASSERT_EQ(list.size(), 2);
    // The women's list has four columns; the children's list below has a fifth for the last day.
    EXPECT_EQ(list[0], QStringList({"1", "นางอี หนึ่ง", "43", "11"}));
    f.findChild<QComboBox*>(QStringLiteral("programmeBox"))->setCurrentIndex(1);
    // Changing the programme or the village reads the list again in the background, so each change
    // is followed by a wait before the grid is read.
    ASSERT_TRUE(waitUntil([&] { return !f.isFilling(); }, 20000));
    list = gridRows(f, "listGrid");
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], QStringList({"1", "ด.ญ.หก เด็ก", "9", "11", "1 ต.ค. 2566"}));
    villages->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return !f.isFilling(); }, 20000));
    EXPECT_TRUE(gridRows(f, "listGrid").isEmpty()) << "village 2's only child was screened";

    // The printed list carries the village and the period in its heading.
    villages->setCurrentIndex(0);
    ASSERT_TRUE(waitUntil([&] { return !f.isFilling(); }, 20000));
    const std::vector<reports::PlacedPage> pages = reports::layoutReport(f.toReachReport());
    ASSERT_EQ(pages.size(), 1u);
    // find() gives a pointer, so the three headings must be there before their texts are read.
    ASSERT_TRUE(pages[0].find("title") && pages[0].find("village") && pages[0].find("period"));
    EXPECT_EQ(pages[0].find("title")->text, QStringLiteral("รายชื่อกลุ่มเป้าหมายที่ยังไม่ได้ตรวจพัฒนาการเด็ก"));
    EXPECT_TRUE(pages[0].find("village")->text.startsWith(QStringLiteral("หมู่ 1 บ้านหนึ่ง")));
    EXPECT_EQ(pages[0].find("period")->text, QStringLiteral("ช่วงเวลา 1 ต.ค. 2566 - 31 ม.ค. 2567"));
    // The two children still to reach, K6 and K2.
    EXPECT_EQ(pages[0].findAll("name").size(), 2u);

    // The shown tab's table goes to CSV with a byte-order mark and its Thai intact.
    const QTemporaryDir dir;
    // The export follows the shown tab, not programmeBox, which is still on the children's
    // programme at this point.
    f.findChild<QTabWidget*>(QStringLiteral("programmeTabs"))->setCurrentIndex(0);
    ASSERT_TRUE(f.exportCsv(dir.filePath(QStringLiteral("breast.csv"))));
    QFile csv(dir.filePath(QStringLiteral("breast.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    // value() gives an empty text for a line that is not there, so a short file fails the
    // comparison instead of stopping the test run.
    EXPECT_EQ(lines.value(0), QStringLiteral("หมู่ที่,หมู่บ้าน,สตรีเป้าหมาย,มีผลโครงการ,ตรวจเต้านม,"
                                             "คัดกรองแล้ว (ไม่นับซ้ำ),ร้อยละ"));
    EXPECT_EQ(lines.value(1), QStringLiteral("1,บ้านหนึ่ง,5,2,2,3,60.0"));
}

// Surrounding spaces are ignored. A value that is not a number, or is out of range such as 0 or
// 150, gives the default of 80.
TEST_F(CoverageFigures, TheTargetShareIsASiteSettingOfEightyPerCentByDefault) {
    // The case without a setting must stay first: a stored value lasts for the rest of the test,
    // and nothing removes it again.
    const struct {
        const char* setting;
        double target;
    } cases[] = {{nullptr, 80}, {"90", 90}, {" 72.5 ", 72.5}, {"abc", 80}, {"0", 80}, {"150", 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        if (c.setting)
            site::setValue(QStringLiteral("coverage"), QStringLiteral("target_percent"), QLatin1String(c.setting));
        // A new form in each round, built after the setting has been written.
        TScreening_coverageFrm f;
        EXPECT_DOUBLE_EQ(f.targetPercent(), c.target);
    }
}

// October is loaded first so that its total can be told from January's: 1 against 4. While the
// tables are locked, the old figure must still stand and the status must say that reading is going
// on.
TEST_F(CoverageFigures, ChoosingNeverWaitsForTheDatabase) {
    TScreening_coverageFrm f;
    f.show();
    choose(f, 2567, 0);
    // Another workstation holds the tables: the choice returns at once and the figures follow.
    BackgroundSql holder(hcDb, QStringLiteral("LOCK TABLES person WRITE; DO SLEEP(2); UNLOCK TABLES;"));
    // Once DO SLEEP shows in the process list, the LOCK TABLES before it has been carried out.
    // Changing the month earlier could let the read through before the lock is there. This query
    // does not find itself, since its own text starts with SELECT.
    ASSERT_TRUE(waitUntil([] {
        return sql::scalar(conn::healthCentre, QStringLiteral("SELECT COUNT(*) FROM information_schema.processlist "
                                                              "WHERE info LIKE 'DO SLEEP%'"))
                   .toInt() > 0;
    }));
    // Row 2 is the total and column 5 the women screened either way. C was examined on 1 October
    // and seen on 5 October; the others came later.
    ASSERT_EQ(f.breastTable().rows.value(2).value(5), QStringLiteral("1")) << "October: C alone";
    f.findChild<QComboBox*>(QStringLiteral("monthBox"))->setCurrentIndex(3);
    // Read straight after the change, with no waiting in between, so the old value shows that the
    // choice itself did not wait for the database.
    EXPECT_EQ(f.breastTable().rows.value(2).value(5), QStringLiteral("1")) << "January's figures are still being read";
    EXPECT_TRUE(f.isFilling());
    EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("statusLabel"))->text(), QStringLiteral("กำลังอ่านข้อมูล..."));
    ASSERT_TRUE(waitUntil([&] { return !f.isFilling(); }, 20000));
    // An empty text means that the holding session ran through without an error, so the lock was
    // really held and released.
    EXPECT_EQ(holder.wait(), QString());
    // The same total as in the figures test: A, B, C and F.
    EXPECT_EQ(f.breastTable().rows.value(2).value(5), QStringLiteral("4"));
    EXPECT_EQ(f.findChild<QLabel*>(QStringLiteral("statusLabel"))->text(), QString());
}

// Both cases spoil only the women's figures. Their table, chart, village box and list must be
// emptied, while the children's figures must still arrive.
TEST_F(CoverageFigures, AFailedReadClearsItsTableAndChartAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void()> spoil;     // before the month is chosen again
        std::function<void()> meanwhile; // while the figures are read
        QString told;                    // part of the error box's text
    };
    // Declared outside the cases because one lambda starts the session and the loop below waits
    // for it. It stays null in the case that drops the table.
    std::unique_ptr<BackgroundSql> holder;
    // Finds the session by the opening words of the women's statement, so a change to the start of
    // that SELECT has to be made here too. It gives 0 while no such statement is running.
    auto breastReading = [] {
        return sql::scalar(conn::healthCentre, QStringLiteral("SELECT id FROM information_schema.processlist "
                                                              "WHERE info LIKE 'SELECT b.village_id%'"))
            .toLongLong();
    };
    const Case cases[] = {
        {"the women's figures' session killed twice while they wait for a table",
         [&] {
             // The lock is on the target table, which holds the women's read in place long enough
             // to be found and killed.
             holder = std::make_unique<BackgroundSql>(
                 hcDb, QStringLiteral("LOCK TABLES person_bc_target WRITE; DO SLEEP(3); UNLOCK TABLES;"));
             ASSERT_TRUE(waitUntil([] {
                 return sql::scalar(conn::healthCentre, QStringLiteral("SELECT COUNT(*) FROM "
                                                                       "information_schema.processlist "
                                                                       "WHERE info LIKE 'DO SLEEP%'"))
                            .toInt() > 0;
             }));
         },
         [&] {
             // A read is tried once more on a fresh connection: both go.
             qlonglong killed = 0;
             for (int i = 0; i < 2; ++i) {
                 // The id is read once: read again, it may be gone the moment the read moves on.
                 qlonglong reading = 0;
                 ASSERT_TRUE(waitUntil([&] {
                     reading = breastReading();
                     // Requiring a new id makes the second KILL hit the repeated read. The first
                     // session may still be in the process list for a moment after it was killed.
                     return reading > 0 && reading != killed;
                 }));
                 killed = reading;
                 runSqlText(hcDb, QStringLiteral("KILL %1;").arg(killed));
             }
         },
         QStringLiteral("การเชื่อมต่อกับฐานข้อมูลขาดหายหรือเชื่อมต่อไม่ได้")},
        {"a table gone", [&] { seed(QStringLiteral("DROP TABLE person_bc_target;")); }, [] {},
         QStringLiteral("person_bc_target")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TScreening_coverageFrm f;
        f.show();
        // January is loaded before anything is spoiled, so there are old figures on the screen
        // that the failure has to clear away.
        choose(f, 2567, 3);
        ASSERT_EQ(f.breastTable().rows.size(), 3);
        c.spoil();
        QString told;
        // Armed before the month changes, because the error box comes from the background read at
        // a time the test does not control.
        closeNextMessage(&told);
        f.findChild<QComboBox*>(QStringLiteral("monthBox"))->setCurrentIndex(2);
        c.meanwhile();
        // Waits for both the end of the reading and the message, since either may come first.
        ASSERT_TRUE(waitUntil([&] { return !f.isFilling() && !told.isEmpty(); }, 20000));
        if (holder) {
            EXPECT_EQ(holder->wait(), QString());
        }
        // Ends the locking session before the next case starts, so that its lock cannot disturb
        // the next form.
        holder.reset();

        EXPECT_TRUE(told.contains(c.told)) << told.toStdString();
        // Neither January's figures nor a total of nothing stand under December's period.
        EXPECT_TRUE(f.breastTable().rows.isEmpty());
        EXPECT_TRUE(gridRows(f, "breastGrid").isEmpty());
        EXPECT_TRUE(f.findChild<CoverageChart*>(QStringLiteral("breastChart"))->bars().isEmpty());
        // programmeBox is still on the women's programme, so the villages and the list go with the
        // failed figures.
        EXPECT_EQ(f.findChild<QComboBox*>(QStringLiteral("villageBox"))->count(), 0);
        EXPECT_TRUE(gridRows(f, "listGrid").isEmpty());
        // The children's figures were read well and stand.
        EXPECT_EQ(f.childTable().rows, childTable(run(childFigures(periodOf(2567, 2)))).rows);
        EXPECT_EQ(f.findChild<CoverageChart*>(QStringLiteral("childChart"))->bars().size(), 2);
    }
}

TEST_F(CoverageFigures, TheSavedCsvFileHoldsTheBytesItAlwaysHad) {
    // A village name that needs every kind of quoting.
    seed("UPDATE village SET village_name = 'บ้าน\"สอง\", ใต้\nล่าง' WHERE village_id = 3;");
    TScreening_coverageFrm f;
    f.show();
    choose(f, 2567, 3);
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("breast.csv"));
    {
        // The file already exists and is longer than the new CSV, so bytes left over from it would
        // show at the end if the export did not replace the whole content. The block closes the
        // file before the export opens it.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(4096, 'x'));
    }
    f.findChild<QTabWidget*>(QStringLiteral("programmeTabs"))->setCurrentIndex(0);
    ASSERT_TRUE(f.exportCsv(path));
    QFile csv(path);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Compares the complete file, byte for byte. The line break inside the quoted name stays a
    // bare LF, and the total row has an empty field in place of the village name.
    EXPECT_EQ(csv.readAll(), QByteArray("\xEF\xBB\xBF") +
                                 QStringLiteral("หมู่ที่,หมู่บ้าน,สตรีเป้าหมาย,มีผลโครงการ,ตรวจเต้านม,คัดกรองแล้ว (ไม่นับซ้ำ),ร้อยละ\r\n"
                                                "1,บ้านหนึ่ง,5,2,2,3,60.0\r\n"
                                                "2,\"บ้าน\"\"สอง\"\", ใต้\nล่าง\",2,0,1,1,50.0\r\n"
                                                "รวม,,7,2,3,4,57.1\r\n")
                                     .toUtf8());
}

} // namespace
