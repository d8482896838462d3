#pragma once

#include "ui/screen.h"

#include <memory>
#include <optional>

namespace Ui {
class TDx_massageFrm;
}

namespace pexa {

class RowsModel;

// Thai traditional medicine diagnoses for past visits: the visits of a date range with their herbal
// drugs and U diagnoses counted; a chosen U diagnosis is added to the chosen visit as a further
// diagnosis row copied from the visit's principal one. No visit is created here.
class TDx_massageFrm : public Screen {
    Q_OBJECT
public:
    explicit TDx_massageFrm(QWidget* parent = nullptr);
    ~TDx_massageFrm() override;

    // The visit list of the date range ("search"); drops the selected visit.
    void refreshVisits();
    // Diagnoses, drugs, labels and status of the visit in the given row of the list ("Se_drug_dx").
    void showVisit(int row);
    // The Thai medicine diagnoses whose code and name contain the text ("search drug").
    void searchDiagnoses(const QString& text);
    // "เพิ่ม Diag": checks, asks, inserts and lists the visits again.
    void addDiagnosis();

    RowsModel* visits() const { return visits_; }
    RowsModel* diagnoses() const { return diagnoses_; }
    RowsModel* drugs() const { return drugs_; }
    RowsModel* healthMed() const { return healthMed_; }

private:
    // The code of the icd10_health_med row whose code, a space and name make the chosen text.
    std::optional<QString> chosenCode() const;
    // Inserts the chosen diagnosis into the visit of the VN label ("เพิ่ม Diag coed"); false when
    // nothing could be written.
    bool insertDiagnosis();
    void chooseDiagnosis(const QString& text);

    std::unique_ptr<Ui::TDx_massageFrm> ui;
    RowsModel* visits_;
    RowsModel* diagnoses_;
    RowsModel* drugs_;
    RowsModel* healthMed_;
};

} // namespace pexa
