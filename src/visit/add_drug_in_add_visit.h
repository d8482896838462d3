#pragma once

#include "ui/screen.h"
#include "data/sql.h"

#include <memory>
#include <optional>

namespace Ui {
class TAdd_drug_inAdd_visitFrm;
}

namespace pexa {

class RowsModel;

// Editor of the six ready-made drug sets that the add-visit screen copies into a visit. The opener
// makes sure the drug-set tables exist, then creates it, shows it with exec() and frees it; it takes
// no inputs and hands nothing back. On every show it starts at the common-cold set.
class TAdd_drug_inAdd_visitFrm : public Screen {
    Q_OBJECT
public:
    explicit TAdd_drug_inAdd_visitFrm(QWidget* parent = nullptr);
    ~TAdd_drug_inAdd_visitFrm() override;

protected:
    void formShow() override;

private:
    // The chosen set, when the chooser holds one of the six drug-set tables; the set is used as a
    // table name in the statements, so nothing else is ever accepted.
    std::optional<QString> chosenTable() const;
    void cxComboBox1PropertiesChange();
    void refreshTable(); // reloads the set grid
    void sumCost();      // sum box := the item's unit price times the quantity
    void cxButton6Click();
    void cxButton3Click();
    void cxGrid1CellClick(const QModelIndex& index);
    void loadLists();
    std::optional<Row> lookUpItem(const QString& icode) const;
    void refuse();

    std::unique_ptr<Ui::TAdd_drug_inAdd_visitFrm> ui;
    RowsModel* rows;
    // The drug_id of the set row clicked last, in the set chosen now.
    QString drug_id_;
};

} // namespace pexa
