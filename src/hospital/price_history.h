#pragma once

#include "ui/screen.h"

#include <QVariant>
#include <memory>

namespace Ui {
class TPrice_historyFrm;
}

namespace pexa {

class RowsModel;

// "ประวัติการปรับราคา": every price the price matching changed, newest first, with the old and new
// values side by side; "ย้อนกลับ" puts the chosen change's old values back unless the item was changed
// again since.
class TPrice_historyFrm : public Screen {
    Q_OBJECT
public:
    explicit TPrice_historyFrm(QWidget* parent = nullptr);
    ~TPrice_historyFrm() override;

    // The list, by the name text and the date range.
    void refresh();
    // "ย้อนกลับ": undoes the change in the grid's current row.
    void undoChosen();

    RowsModel* changes() const { return changes_; }

protected:
    void formShow() override;

private:
    // Undoes one change; when a later change of the item stands, offers to undo that one first.
    void undoChange(const QVariant& changeId);

    std::unique_ptr<Ui::TPrice_historyFrm> ui;
    RowsModel* changes_;
    bool shownOnce_ = false;
};

} // namespace pexa
