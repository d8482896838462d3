#pragma once

#include "ui/screen.h"

#include <QDate>
#include <memory>

namespace Ui {
class TBreast_self_examFrm;
}

namespace pexa {

class RowsModel;

// Breast-cancer screening of women aged 30 to 70, one woman at a time: after the set-up, each
// double-click on a woman of the village records a whole screening visit with its PP special code.
class TBreast_self_examFrm : public Screen {
    Q_OBJECT
public:
    explicit TBreast_self_examFrm(QWidget* parent = nullptr);
    ~TBreast_self_examFrm() override;

    QString person_id_;
    QString patient_hn_;
    QString vn_eng_;
    QString vn_thai_;
    QString DocID_;
    QString SpcltyId_;
    QString PPtype_id_;
    QString MooBan_;

    // The women list and the visits list ("refresh show" and "refresh ots").
    void refreshWomen();
    void refreshVisits();
    // Records a screening for the woman in the given row of the women list.
    void recordScreening(int row);

    RowsModel* women() const { return women_; }
    RowsModel* visits() const { return visits_; }

protected:
    void formShow() override;

private:
    void chooseKind(const QString& code, const QString& complaint);
    void lookUpDiagnosis();
    void lookUpPPSpecial();
    void lookUpHealthCentre();
    // The date the ages are counted to: the screening date, or today while none is chosen.
    QDate ageDate() const;

    std::unique_ptr<Ui::TBreast_self_examFrm> ui;
    RowsModel* women_;
    RowsModel* visits_;
    bool shownOnce_ = false;
};

} // namespace pexa
