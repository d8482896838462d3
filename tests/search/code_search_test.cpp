/*
 * Drives the ICD-10 and PP special code searches through their widgets, against a test database.
 * The helpers type into the search box, wait until the search is over, read grid columns and
 * double-click a row. The tests then compare the grid with the database itself, and read the
 * form's public result field to see what a caller would get. Modal cases register their clicks
 * before exec(), which does not return until the dialog closes.
 */
#include "data/sql.h"
#include "search/code_search.h"
#include "support/gui.h"
#include "support/test_db.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace pexa;

namespace {

// The tests look for codes such as J00, Z123 and 1B0030 without inserting them, so these files
// have to supply them.
class CodeSearch : public test::DbTest {
protected:
    QStringList healthCentreFiles() const override {
        return {QStringLiteral("db/health_centre.sql"), QStringLiteral("db/demo/health_centre.sql")};
    }
};

QTableView* grid(QWidget* form) {
    return form->findChild<QTableView*>(QStringLiteral("cxGrid1"));
}

// Replaces the search text as a user would: clear the box, then type; waits for the list.
void search(QWidget* form, const QString& text) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
    // with whatever the grid holds. Waiting for isSearching() to turn false keeps callers from
    // reading the rows of an earlier text.
    auto* box = form->findChild<QLineEdit*>(QStringLiteral("cxTextEdit12"));
    ASSERT_NE(box, nullptr);
    box->clear();
    test::typeText(box, text);
    auto* screen = qobject_cast<CodeSearchScreen*>(form);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isSearching(); }));
}

// Values come in the model's row order, so the same index in two columns read one after the other
// means the same row.
QStringList column(QWidget* form, int col) {
    QStringList out;
    const QAbstractItemModel* m = grid(form)->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, col).data().toString();
    return out;
}

void doubleClickRow(QWidget* form, int row) {
    QTableView* view = grid(form);
    const QModelIndex index = view->model()->index(row, 0);
    // A row outside the viewport has no usable visual rectangle, so it is scrolled into view
    // before the click point is taken.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    // A real double-click: the view only takes it for the row the first press landed on.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

// The caller supplies the percent signs: "%J00%" counts each row with J00 in its code or name. The
// count has no limit, so it can exceed what the grid lists.
int matchesInDatabase(const QString& like) {
    return sql::scalar(conn::healthCentre,
                       QStringLiteral("SELECT COUNT(*) FROM icd10_sss WHERE CONCAT(code, ' ', name) LIKE ?"), {like})
        .toInt();
}

} // namespace

TEST_F(CodeSearch, Icd10SearchIgnoresSpacesAroundTheTextAndMatchesCodeOrName) {
    TIcd10_SearchFrm form;
    form.show();
    EXPECT_EQ(grid(&form)->model()->rowCount(), 0) << "nothing is listed before the user types";

    struct Case {
        QString typed, mustShow;
    } cases[] = {
        {"J00", "J00"},
        {"   J00", "J00"},
        {"J00   ", "J00"},
        {"  J00  ", "J00"},
        {" nasopharyngitis ", "J00"},
        {"  neoplasm of breast", "Z123"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        search(&form, c.typed);
        const QStringList codes = column(&form, 0), names = column(&form, 1);
        EXPECT_TRUE(codes.contains(c.mustShow));
        for (int i = 0; i < codes.size(); ++i)
            EXPECT_TRUE((codes[i] + u' ' + names[i]).contains(c.typed.trimmed(), Qt::CaseInsensitive));
        // The grid stops at 30 rows: 12 matches in the database must give 12 rows, 45 must give
        // 30. The trimmed text is counted because the spaces must not affect the search.
        EXPECT_EQ(codes.size(), std::min(30, matchesInDatabase(u'%' + c.typed.trimmed() + u'%')));
    }
}

TEST_F(CodeSearch, Icd10SearchShowsAtMostThirtyRows) {
    // With 30 matches or fewer, a list of 30 rows would not prove that the search has a limit.
    ASSERT_GT(matchesInDatabase(QStringLiteral("%a%")), 30);
    TIcd10_SearchFrm form;
    form.show();
    search(&form, QStringLiteral("a"));
    EXPECT_EQ(grid(&form)->model()->rowCount(), 30);
}

TEST_F(CodeSearch, Icd10RowWithoutCodeKeepsTheSearchOpenAndARealCodeClosesIt) {
    // Both names share a made-up word, so one search lists exactly these two rows, one without a
    // code and one with.
    seed("INSERT INTO icd10_sss (code, name) VALUES ('', 'Qqzz placeholder'), ('Q999', 'Qqzz chosen');");
    TIcd10_SearchFrm form;
    form.show();
    search(&form, QStringLiteral("Qqzz"));
    const QStringList codes = column(&form, 0);
    ASSERT_EQ(codes.size(), 2);

    // indexOf compares whole strings, so the empty string finds the row whose code is empty,
    // wherever the search sorted it.
    doubleClickRow(&form, int(codes.indexOf(QString(""))));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.icd10_code_, "");

    doubleClickRow(&form, int(codes.indexOf(QStringLiteral("Q999"))));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.icd10_code_, "Q999");
}

TEST_F(CodeSearch, Icd10SearchOpenedModallyHandsTheChosenCodeToItsCaller) {
    TIcd10_SearchFrm form;
    test::onNextModal([](QWidget* w) {
        search(w, QStringLiteral(" J00 "));
        const int row = int(column(w, 0).indexOf(QStringLiteral("J00")));
        ASSERT_GE(row, 0);
        doubleClickRow(w, row);
    });
    form.exec();
    EXPECT_EQ(form.icd10_code_, "J00");
}

TEST_F(CodeSearch, PPSpecialSearchLooksInTheNameOnlyAndHandsBackTheCode) {
    // The name is read from the database, so the test does not depend on its wording, only on the
    // code being there.
    const QString name =
        sql::scalar(conn::healthCentre, QStringLiteral("SELECT pp_special_type_name FROM pp_special_type "
                                                       "WHERE pp_special_code = '1B0030'"))
            .toString();
    ASSERT_FALSE(name.isEmpty());
    TPPspecial_SearchFrm form;
    form.show();

    // The code is not searched, although the box's label names it.
    search(&form, QStringLiteral("1B0030"));
    EXPECT_EQ(grid(&form)->model()->rowCount(), 0);

    search(&form, QStringLiteral("  ") + name + QStringLiteral("  "));
    ASSERT_EQ(column(&form, 0), QStringList{"1B0030"});
    EXPECT_EQ(column(&form, 1), QStringList{name});
    doubleClickRow(&form, 0);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.PPspecial_code_, "1B0030");
}

// The close image leaves the list without a choice, also after typing a search.
template <class Form> void expectCloseImageLeavesNoChoice(QString Form::*result) {
    // Form is deduced from the member pointer, so a caller names just the result field to pick the
    // dialog under test.
    Form form;
    test::onNextModal([](QWidget* w) {
        search(w, QStringLiteral("a"));
        test::clickNamed(w, QStringLiteral("Image1"));
    });
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_EQ(form.*result, "");
}

TEST_F(CodeSearch, CloseImageClosesEitherSearchWithAnEmptyResult) {
    expectCloseImageLeavesNoChoice(&TIcd10_SearchFrm::icd10_code_);
    expectCloseImageLeavesNoChoice(&TPPspecial_SearchFrm::PPspecial_code_);
}

TEST_F(CodeSearch, KeepsItsDesignedColoursOverAStyledScreen) {
    // Opened over a screen whose style sheet styles every widget, as the add-visit screen does.
    QDialog owner;
    owner.setStyleSheet(QStringLiteral("QWidget { font-family: \"Segoe UI Light\"; font-size: 16px; } "
                                       "QLabel { color: white; }"));
    QRgb form = 0, panel = 0;
    test::onNextModal([&](QWidget* w) {
        search(w, QStringLiteral("J0"));
        w->resize(1366, 768); // the offscreen display is smaller than the screens
        test::waitUntil([&] { return w->size() == QSize(1366, 768); });
        const QImage shot = w->grab().toImage();
        auto* p = w->findChild<QWidget*>(QStringLiteral("Panel1"));
        // The mask drops the alpha byte, so only red, green and blue are compared.
        form = shot.pixel(2, 2) & 0xFFFFFF;
        panel = shot.pixel(p->mapTo(w, QPoint(4, p->height() - 4))) & 0xFFFFFF;
        test::clickNamed(w, QStringLiteral("Image1"));
    });
    // From here on this name means the dialog and hides the helper; the handler above comes before
    // it and so still calls the helper.
    TIcd10_SearchFrm search(&owner);
    search.exec();
    EXPECT_EQ(form, winColor(8454016).rgb() & 0xFFFFFF);
    EXPECT_EQ(panel, winColor(50688).rgb() & 0xFFFFFF);
}
