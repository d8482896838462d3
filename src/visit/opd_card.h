#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TOPD_cardFrm;
}

namespace pexa {

class RowsModel;

// The outpatient visits of a date range; double-clicking one leads to printing its OPD card.
class TOPD_cardFrm : public Screen {
    Q_OBJECT
public:
    explicit TOPD_cardFrm(QWidget* parent = nullptr);
    ~TOPD_cardFrm() override;

    // The visit list of the two dates, both ends included; empty while a date box is empty.
    void refreshVisits();
    // Opens the print screen for the visit in the given row of the list.
    void openVisit(int row);

    RowsModel* visits() const { return visits_; }

protected:
    void formShow() override;

private:
    std::unique_ptr<Ui::TOPD_cardFrm> ui;
    RowsModel* visits_;
    bool shownOnce_ = false;
};

} // namespace pexa
