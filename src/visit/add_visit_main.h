#pragma once

#include "ui/screen.h"
#include "data/visit.h"

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace Ui {
class TAdd_visit_mainFrm;
}

namespace pexa {

// Registers a whole outpatient visit for one of six common complaints, with the complaint's
// ready-made drug set, for the chosen patient, provider, department, date and time.
class TAdd_visit_mainFrm : public Screen {
    Q_OBJECT
public:
    explicit TAdd_visit_mainFrm(QWidget* parent = nullptr);
    ~TAdd_visit_mainFrm() override;

    QString se_doctor_;
    QString SpcltyId_;
    QString cc_pt_;
    QString icd10_;
    QString table_drug_dx_;
    QString vn_eng_;
    QString vn_thai_;

    // Opens the drug-set editor modally (the "Setting Drug!" image).
    void Image2Click();

protected:
    void formShow() override;

private:
    struct Complaint {
        QPlainTextEdit* memo;
        QLineEdit* code;
        QPushButton* button;
        QString table;
        QString text;
        QString designedCode;
    };

    void loadLists();
    void Edit1Change();
    void complaintClicked(const Complaint& c);
    void import();

    std::unique_ptr<Ui::TAdd_visit_mainFrm> ui;
    QList<Complaint> complaints_;
    bool shownOnce_ = false;
};

} // namespace pexa
