#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TService_VardolaHosFrm;
}

namespace pexa {

class RowsModel;

// What the network hospital did for one person: the newest visits of a CID at the hospital with a
// drug flag and one diagnosis each, and for a chosen visit the drugs given and the lab results. It
// only reads, on the hospital connection.
class TService_VardolaHosFrm : public Screen {
    Q_OBJECT
public:
    // Opens the hospital connection when it is closed; throws DbError when it cannot.
    explicit TService_VardolaHosFrm(QWidget* parent = nullptr);
    ~TService_VardolaHosFrm() override;

    // The search button: the visits of the CID box, as many as the record-count box says.
    void search();
    // The drugs and lab results of the visit in the given row of the list (none for -1).
    void showVisit(int row);

    RowsModel* visits() const { return visits_; }
    RowsModel* drugs() const { return drugs_; }
    RowsModel* labs() const { return labs_; }

private:
    std::unique_ptr<Ui::TService_VardolaHosFrm> ui;
    RowsModel* visits_;
    RowsModel* drugs_;
    RowsModel* labs_;
};

} // namespace pexa
