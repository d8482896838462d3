#pragma once

#include "app/screen.h"

#include <memory>

namespace Ui {
class TPPspecial_SearchFrm;
}

namespace pexa {

class RowsModel;

// Pick-list of PP special codes, searched by name. The caller shows it with exec() and reads
// PPspecial_code_ after it closes; the code is empty when the user closed it without choosing.
class TPPspecial_SearchFrm : public Screen {
    Q_OBJECT
public:
    explicit TPPspecial_SearchFrm(QWidget* parent = nullptr);
    ~TPPspecial_SearchFrm() override;

    // The pp_special_code of the row double-clicked last.
    QString PPspecial_code_;

private:
    void cxTextEdit12Change(const QString& text);
    void cxGrid1DblClick(const QModelIndex& index);

    std::unique_ptr<Ui::TPPspecial_SearchFrm> ui;
    RowsModel* rows;
};

} // namespace pexa
