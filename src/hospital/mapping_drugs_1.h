#pragma once

#include "hospital/price_matching.h"
#include "ui/screen.h"

#include <memory>
#include <optional>

namespace Ui {
class TMapping_drugs_1Frm;
}

namespace pexa {

class RowsModel;

// The price-matching screen: the health centre's drugs (first tab) and non-drug items (second tab)
// take their prices from a CUP's standard list in the central database. One drug or item is chosen on
// each side and "Match this drug" copies the standard values into the health centre's row. The two
// variants differ only in the standard list: the Vardola CUP's own, or one of the province's other
// CUPs (TMapping_drugsCUP_orvaneFrm).
class PriceMatchingScreen : public Screen {
    Q_OBJECT
public:
    ~PriceMatchingScreen() override;

    // Drug tab.
    void refreshDrugs();         // left list
    void refreshStandardDrugs(); // right list
    void chooseDrug(int row);    // a click on a left row
    void chooseStandardDrug(int row);
    void matchDrug(); // cxButton3

    // Non-drug tab.
    void chooseKind(price_matching::Kind kind); // a click on one of the four radio buttons
    void refreshNonDrugs();
    void refreshStandardNonDrugs();
    void chooseNonDrug(int row);
    void chooseStandardNonDrug(int row);
    void matchNonDrug(); // cxButton11

    // "ประวัติการปรับราคา": the prices changed by matches, and their undo.
    void openHistory();

    RowsModel* drugs() const { return drugs_; }
    RowsModel* standardDrugs() const { return standardDrugs_; }
    RowsModel* nonDrugs() const { return nonDrugs_; }
    RowsModel* standardNonDrugs() const { return standardNonDrugs_; }
    const QString& nonDrugType() const { return non_drug_type_; }
    const price_matching::Standard& standard() const { return standard_; }

    // The type name of the standard non-drug items of the kind last listed.
    QString non_drug_type_;

protected:
    explicit PriceMatchingScreen(const QString& className, QWidget* parent);
    // The list the screen reads; the CUP variant sets it on show from its cup_orvane_.
    void setStandard(const price_matching::Standard& standard);
    void formShow() override;

private:
    struct ChosenDrug {
        QString icode;
    };
    struct ChosenNonDrug {
        price_matching::Kind kind; // the kind the item was listed under: its table takes the price
        QVariant code;
        QString codeName;
    };

    std::optional<price_matching::Kind> checkedKind() const;
    void resetDrugChoices();
    void resetNonDrugChoices();
    // Tells the user why a match stopped; true when it was done.
    bool reportOutcome(const price_matching::Outcome& outcome);

    std::unique_ptr<Ui::TMapping_drugs_1Frm> ui;
    price_matching::Standard standard_;
    RowsModel* drugs_;
    RowsModel* standardDrugs_;
    RowsModel* nonDrugs_;
    RowsModel* standardNonDrugs_;
    bool shownOnce_ = false;
    std::optional<ChosenDrug> chosenDrug_;
    std::optional<Row> chosenStandardDrug_; // the chosen standard row as read again on the click
    std::optional<ChosenNonDrug> chosenNonDrug_;
    std::optional<Row> chosenStandardNonDrug_;
};

// The Vardola CUP's variant, opened from the online-service sub-menu.
class TMapping_drugs_1Frm : public PriceMatchingScreen {
    Q_OBJECT
public:
    explicit TMapping_drugs_1Frm(QWidget* parent = nullptr);
};

// The variant of the province's other CUPs, opened from the CUP sub-menu with the CUP's name.
class TMapping_drugsCUP_orvaneFrm : public PriceMatchingScreen {
    Q_OBJECT
public:
    explicit TMapping_drugsCUP_orvaneFrm(QWidget* parent = nullptr);

    // The chosen CUP's Thai name, as its rows in the standard tables carry it.
    QString cup_orvane_;

protected:
    void formShow() override;
};

} // namespace pexa
