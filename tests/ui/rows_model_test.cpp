/*
 * Checks the model behind the grids and the helper that sets their column widths. The model holds
 * a whole result but tells its views of only a part, which grows through fetchMore, while row()
 * reaches each held row and column at once. Rows come from numbered(), whose cells are computed
 * from the row's number, so a row anywhere in the list can be checked without a table of expected
 * values.
 */
#include "ui/rows_model.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

using namespace pexa;

namespace {
// `count` rows of an HN, a number (null on every tenth row) and a column no grid shows.
RowSet numbered(int count, int from = 0) {
    // Cells are appended without naming a column, so each row needs exactly three appends in this
    // order. A null must be appended as well; leaving it out would shift the cells after it by one
    // column.
    RowSet set(QSharedPointer<const Columns>::create(
        QList<ResultColumn>{{QStringLiteral("patient_hn"), QString(), QMetaType(QMetaType::QString)},
                            {QStringLiteral("n"), QString(), QMetaType(QMetaType::Int)},
                            {QStringLiteral("hidden"), QString(), QMetaType(QMetaType::QString)}}));
    for (int i = from; i < from + count; ++i) {
        // Nine digits with leading zeros: 42 becomes 000000042.
        const QByteArray hn = QByteArray::number(i).rightJustified(9, '0');
        set.appendCell(hn.constData(), hn.size());
        if (i % 10 == 0) {
            set.appendNull();
        } else {
            const QByteArray n = QByteArray::number(i);
            set.appendCell(n.constData(), n.size());
        }
        // size() counts bytes, not characters: the four Thai code points take 12 bytes in UTF-8,
        // so row 7 gives a cell of 13.
        const QByteArray h = "ซ่อน" + QByteArray::number(i);
        set.appendCell(h.constData(), h.size());
    }
    return set;
}

QList<GridColumn> gridColumns() {
    // A grid column without a field name shows the row number, counted from 1: the row at index
    // 4999 shows 5000.
    return {{QStringLiteral("ลำดับ"), QString()},
            {QStringLiteral("HN"), QStringLiteral("patient_hn")},
            {QStringLiteral("N"), QStringLiteral("n")}};
}
} // namespace

TEST(RowsModel, ShowsALongListAPartAtATimeAndKeepsEveryColumnReadable) {
    RowsModel m(gridColumns());
    // More rows than one chunk of the compact store holds.
    m.setRows(numbered(5000));
    // heldRows counts what is stored, rowCount only what the views have been told of; the two meet
    // once all rows are fetched.
    EXPECT_EQ(m.heldRows(), 5000);
    EXPECT_EQ(m.rowCount(), RowsModel::firstRows);
    EXPECT_TRUE(m.canFetchMore({}));
    // Rows not shown yet, and columns no grid shows, are still there for the screen.
    for (int r : {0, 4095, 4096, 4999}) {
        EXPECT_EQ(m.row(r).text("patient_hn"), QString::number(r).rightJustified(9, u'0'));
        EXPECT_EQ(m.row(r).text("hidden"), QStringLiteral("ซ่อน%1").arg(r));
    }
    EXPECT_TRUE(m.row(4090).isNull("n"));
    EXPECT_FALSE(m.row(4091).isNull("n"));
    // An unknown column throws instead of reading as null, so a misspelt name cannot pass for an
    // empty value.
    EXPECT_THROW(m.row(0).value("missing"), DbError);

    while (m.canFetchMore({}))
        m.fetchMore({});
    ASSERT_EQ(m.rowCount(), 5000);
    EXPECT_EQ(m.index(4999, 0).data().toInt(), 5000) << "row number";
    EXPECT_EQ(m.index(4999, 1).data().toString(), "000004999");
    EXPECT_EQ(m.index(4999, 2).data().toInt(), 4999);
    // The cell was appended as text, but the column is declared Int and the grid gets a number.
    EXPECT_EQ(m.index(4999, 2).data().metaType().id(), QMetaType::Int);
    EXPECT_TRUE(m.index(4990, 2).data().isNull()) << "a null shows as nothing, not as 0";
    EXPECT_FALSE(m.index(5000, 1).isValid());
}

TEST(RowsModel, RowsArrivingInPartsShowWhileTheListIsShort) {
    RowsModel m(gridColumns());
    m.setRows(numbered(10));
    // Ten rows starting at 10, so the numbering runs on from the rows already held.
    m.appendRows(numbered(10, 10));
    EXPECT_EQ(m.rowCount(), 20) << "everything held was shown: the new rows show at once";
    // Now 20 + 2000 = 2020 rows are held. All 20 were on show before, yet a part this long is not
    // shown whole.
    m.appendRows(numbered(2000, 20));
    EXPECT_EQ(m.heldRows(), 2020);
    EXPECT_LT(m.rowCount(), 2020);
    EXPECT_EQ(m.row(2019).text("patient_hn"), "000002019");

    // A result without a column the grid shows is refused, and the list is left empty.
    RowsModel wrong({{QStringLiteral("X"), QStringLiteral("no_such_column")}});
    EXPECT_THROW(wrong.setRows(numbered(3)), DbError);
    EXPECT_EQ(wrong.rowCount(), 0);
    m.clear();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.heldRows(), 0);
}

TEST(RowsModel, ColumnWidthsSetInOrderAndAZeroStretchesItsColumn) {
    // A width of 0 marks the column that takes the remaining space. With {40, 0, 60}, columns 0
    // and 2 are fixed at 40 and 60 and column 1 stretches; without a 0 the user can still drag the
    // columns.
    const struct {
        const char* what;
        std::initializer_list<int> widths;
        QList<int> fixed; // columns that keep their widths
        int stretched;    // -1: the last column stretches, as the grids do by default
    } cases[] = {
        {"widths only", {40, 60}, {}, -1},
        {"the second takes what the others leave", {40, 0, 60}, {0, 2}, 1},
        {"more widths than columns", {40, 0, 60, 70, 80}, {0, 2}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowsModel m(gridColumns());
        m.setRows(numbered(3));
        QTableView grid;
        grid.resize(600, 300);
        // The model goes in first, since the header has no columns to size until the grid has a
        // model.
        showRowsIn(&grid, &m);
        setColumnWidths(&grid, c.widths);
        grid.show();
        QCoreApplication::processEvents();
        QHeaderView* header = grid.horizontalHeader();
        // Stretching the last column has to be off when another one stretches, or the last would
        // not keep its 60.
        EXPECT_EQ(header->stretchLastSection(), c.stretched < 0);
        int column = 0;
        for (const int w : c.widths) {
            // The grid has three columns, so the 70 and 80 of the last case have nowhere to go and
            // must do no harm.
            if (column >= m.columnCount()) break;
            if (column == c.stretched) {
                EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Stretch);
                // The grid is 600 wide and the other two columns take 100, which leaves well over
                // 300 even after the frame and the row header.
                EXPECT_GT(grid.columnWidth(column), 300) << "the rest of the grid";
            } else if (column != m.columnCount() - 1 || c.stretched >= 0) {
                EXPECT_EQ(grid.columnWidth(column), w) << column;
                EXPECT_EQ(header->sectionResizeMode(column),
                          c.fixed.contains(column) ? QHeaderView::Fixed : QHeaderView::Interactive);
            }
            ++column;
        }
    }
}
