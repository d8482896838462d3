/*
 * Lists the recorded price changes by name text and date range, and undoes the one in the grid's
 * current row. The queries and the undo rules live in price_history; this screen turns their
 * results into rows, questions and messages. The first show prepares the table, sets the dates and
 * loads the list, and later edits of a filter load it again. An undo runs from undoChosen through
 * undoChange, after which the list is reloaded, whether the undo was done or refused.
 */
#include "hospital/price_history.h"

#include "data/helper_tables.h"
#include "hospital/price_history_sql.h"
#include "ui/date_box.h"
#include "ui/guard.h"
#include "ui/message.h"
#include "ui/rows_model.h"
#include "ui_price_history.h"

#include <QLineEdit>
#include <QTableView>

namespace pexa {

namespace {
const QString chooseFirst = QStringLiteral("กรุณาเลือกรายการที่ต้องการย้อนกลับก่อน");
const QString confirmUndo = QStringLiteral("ยืนยัน ย้อนกลับราคาเป็นค่าเดิม");
const QString undoLaterFirst = QStringLiteral("ต้องการย้อนกลับการปรับครั้งล่าสุดของรายการนี้ก่อนหรือไม่?");
} // namespace

TPrice_historyFrm::TPrice_historyFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TPrice_historyFrm>()),
      changes_(new RowsModel({{QStringLiteral("ลำดับ"), QString()},
                              {QStringLiteral("วันเวลาที่ปรับ"), QStringLiteral("changed_at")},
                              {QStringLiteral("ประเภท"), QStringLiteral("kind_")},
                              {QStringLiteral("รหัส"), QStringLiteral("item_code")},
                              {QStringLiteral("รายการ"), QStringLiteral("item_name")},
                              {QStringLiteral("ราคาเดิม"), QStringLiteral("old_price")},
                              {QStringLiteral("ราคาใหม่"), QStringLiteral("new_price")},
                              {QStringLiteral("ทุนเดิม"), QStringLiteral("old_unitcost")},
                              {QStringLiteral("ทุนใหม่"), QStringLiteral("new_unitcost")},
                              {QStringLiteral("บัญชีเดิม"), QStringLiteral("old_drugaccount")},
                              {QStringLiteral("บัญชีใหม่"), QStringLiteral("new_drugaccount")},
                              // Who and where before the long codes, so they show without scrolling.
                              {QStringLiteral("ผู้ปรับ"), QStringLiteral("pexa_user")},
                              {QStringLiteral("เครื่อง"), QStringLiteral("workstation")},
                              {QStringLiteral("หมายเหตุ"), QStringLiteral("note_")},
                              {QStringLiteral("DID เดิม"), QStringLiteral("old_did")},
                              {QStringLiteral("DID ใหม่"), QStringLiteral("new_did")}},
                             this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TPrice_historyFrm"));
    initScreen(winColor(4144959), 245);
    showRowsIn(ui->historyGrid, changes_);
    // Fifteen widths for sixteen columns: the last one, new_did, is given none.
    setColumnWidths(ui->historyGrid, {50, 150, 70, 70, 200, 80, 80, 70, 70, 80, 80, 90, 110, 160, 200});

    connect(ui->Edit1, &QLineEdit::textChanged, this, guarded(this, &TPrice_historyFrm::refresh));
    connect(ui->cxDateEdit1, &QDateEdit::dateChanged, this, guarded(this, &TPrice_historyFrm::refresh));
    connect(ui->cxDateEdit2, &QDateEdit::dateChanged, this, guarded(this, &TPrice_historyFrm::refresh));
    connect(ui->undoButton, &QPushButton::clicked, this, guarded(this, &TPrice_historyFrm::undoChosen));
}

TPrice_historyFrm::~TPrice_historyFrm() = default;

void TPrice_historyFrm::formShow() {
    // Showing the same screen again keeps the filters and the rows as they were left.
    if (shownOnce_) return;
    shownOnce_ = true;
    // Must come before refresh(), which reads the price history.
    ensureHelperTable(helper_table::priceChange);
    // The last month; set quietly, the list runs once below.
    const QDate today = QDate::currentDate();
    for (const auto& [box, date] :
         {std::pair{ui->cxDateEdit1, today.addMonths(-1)}, std::pair{ui->cxDateEdit2, today}}) {
        // Lives for one turn of the loop, so the box signals again afterwards. Without it each
        // setDate that changes the date would run the query too.
        const QSignalBlocker quiet(box);
        box->setDate(date);
    }
    refresh();
}

void TPrice_historyFrm::refresh() {
    // An emptied date box passes a null date, which leaves that end of the range open. The end day
    // counts in full: list() compares with the start of the day after it.
    changes_->setRows(price_history::list(ui->Edit1->text(),
                                          ui->cxDateEdit1->isEmpty() ? QDate() : ui->cxDateEdit1->date(),
                                          ui->cxDateEdit2->isEmpty() ? QDate() : ui->cxDateEdit2->date()));
}

void TPrice_historyFrm::undoChosen() {
    const QModelIndex current = ui->historyGrid->currentIndex();
    if (!current.isValid() || current.row() >= changes_->rowCount()) {
        showMessage(chooseFirst, this);
        return;
    }
    if (!askYesNo(confirmUndo, this)) return;
    // The id comes with the row's data, though no grid column shows it.
    undoChange(changes_->row(current.row()).value(QStringLiteral("price_change_pexa_id")));
    refresh();
}

// Example: an item has changes 5 and 8, and 5 is chosen. The first undo returns LaterChange with
// 8; after a yes, 8 is undone and 5 is tried again, now no longer blocked by 8 or by the row that
// records its undo. Only one later change is handled per call: with 5, 7 and 8, the second try
// stops at 7 and its message says so.
void TPrice_historyFrm::undoChange(const QVariant& changeId) {
    price_history::UndoResult result = price_history::undo(changeId);
    if (result.status == price_history::UndoResult::LaterChange) {
        if (!askYesNo(price_history::describe(result) + u'\n' + undoLaterFirst, this)) return;
        const price_history::UndoResult later = price_history::undo(result.laterChange);
        if (later.status != price_history::UndoResult::Done) {
            showMessage(price_history::describe(later), this, TMessageFrm::alertColour);
            return;
        }
        // The undo of the later change is already stored by now and stays, even if this one is
        // refused.
        result = price_history::undo(changeId);
    }
    showMessage(price_history::describe(result), this,
                result.status == price_history::UndoResult::Done ? TMessageFrm::defaultColour
                                                                 : TMessageFrm::alertColour);
}

} // namespace pexa
