#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TOneStopSerFrm;
}

namespace pexa {

class RowsModel;

// The visits of a date range, from which the user picks a patient and a visit and opens the patient
// information and appointment screen; it also holds the three ready appointment dates (in one, two
// and three months) that screen offers.
class TOneStopSerFrm : public Screen {
    Q_OBJECT
public:
    explicit TOneStopSerFrm(QWidget* parent = nullptr);
    ~TOneStopSerFrm() override;

    // Runs the visit list for the range shown.
    void refreshList();
    // Opens the patient typed in the HN box with the visit of the list's current row.
    void cxButton2Click();
    RowsModel* QrShowPt() const { return QrShowPt_; }

protected:
    void formShow() override;

private:
    void Edit1Change();
    void rowClicked(int row);

    std::unique_ptr<Ui::TOneStopSerFrm> ui;
    RowsModel* QrShowPt_;
    bool shownOnce_ = false;
};

} // namespace pexa
