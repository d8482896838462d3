#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TMatching_Select_LabFrm;
}

namespace pexa {

class RowsModel;

// Chooses the health-centre lab item (on one lab form) that a hospital lab item maps to. Only items
// that a lab form shows under their own name are offered. A double-click writes the choice into the
// mapping and closes the chooser; the close image closes it without a change.
class TMatching_Select_LabFrm : public Screen {
    Q_OBJECT
public:
    explicit TMatching_Select_LabFrm(QWidget* parent = nullptr);
    ~TMatching_Select_LabFrm() override;

    // The hospital item being mapped, set by the mapping list before showing.
    QString lab_code_vardola_;
    QString lab_name_vardola_;

    void refreshList();
    RowsModel* rows() const { return rows_; }

protected:
    void formShow() override;

private:
    void rowDoubleClicked(const QModelIndex& index);

    std::unique_ptr<Ui::TMatching_Select_LabFrm> ui;
    RowsModel* rows_;
};

} // namespace pexa
