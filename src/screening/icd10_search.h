#pragma once

#include "app/screen.h"

#include <memory>

namespace Ui {
class TIcd10_SearchFrm;
}

namespace pexa {

class RowsModel;

// Pick-list of ICD-10 codes. The caller creates it, shows it with exec(), reads icd10_code_ and frees
// it; the code is empty when the user closed the list without choosing.
class TIcd10_SearchFrm : public Screen {
    Q_OBJECT
public:
    explicit TIcd10_SearchFrm(QWidget* parent = nullptr);
    ~TIcd10_SearchFrm() override;

    // The code of the row double-clicked last.
    QString icd10_code_;

private:
    void cxTextEdit12Change(const QString& text);
    void cxGrid1DblClick(const QModelIndex& index);

    std::unique_ptr<Ui::TIcd10_SearchFrm> ui;
    RowsModel* rows;
};

} // namespace pexa
