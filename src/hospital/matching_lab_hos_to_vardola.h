#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TMatching_Lab_hosTOvardolaFrm;
}

namespace pexa {

class RowsModel;

// The lab item mapping: which health-centre lab item, on which lab form, each of the network
// hospital's lab items becomes when its results are imported. A double-click on a hospital item opens
// the chooser of health-centre items for it.
class TMatching_Lab_hosTOvardolaFrm : public Screen {
    Q_OBJECT
public:
    explicit TMatching_Lab_hosTOvardolaFrm(QWidget* parent = nullptr);
    ~TMatching_Lab_hosTOvardolaFrm() override;

    // The preparation the lab results screen runs on every show, before it shows this list.
    // Every lab form row without an identity gets one of its own.
    static void giveLabFormsIdentity();
    // Creates the mapping table when it is missing, with its eight hospital items; returns true when
    // it created it. An existing table is left as it is, even when empty.
    static bool ensureMappingTable();

    // The hospital item double-clicked last (code and name), read by the chooser.
    QString lab_code_vardola_;
    QString lab_name_vardola_;

    // Loads the list again.
    void refreshList();
    RowsModel* rows() const { return rows_; }

protected:
    void formShow() override;

private:
    void rowDoubleClicked(const QModelIndex& index);

    std::unique_ptr<Ui::TMatching_Lab_hosTOvardolaFrm> ui;
    RowsModel* rows_;
};

} // namespace pexa
