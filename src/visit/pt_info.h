#pragma once

#include "ui/screen.h"

#include <QDate>
#include <QString>
#include <memory>

class QRadioButton;

namespace Ui {
class TPtInfoFrm;
}

namespace pexa {

class RowsModel;

// One patient and one visit chosen in the one-stop list: who the patient is, the chronic-disease
// clinic, the visit's screening values and its appointments; books new appointments into the hospital
// system's oapp. While open it holds a VN in dt_list so nobody else takes it: the chosen visit's VN
// when the list already has it, otherwise a fresh one that it adds on opening and removes on closing.
class TPtInfoFrm : public Screen {
    Q_OBJECT
public:
    explicit TPtInfoFrm(QWidget* parent = nullptr);
    ~TPtInfoFrm() override;

    // Set by the one-stop list before showing.
    QString HN_by_PtInfoU_;
    QString vn_by_PtInfoU_;
    // The list's ready appointment dates in one, two and three months; null when left empty there.
    QDate month1_by_PtInfoU_;
    QDate month2_by_PtInfoU_;
    QDate month3_by_PtInfoU_;

    // The VN made on opening (empty when the chosen visit's VN is used).
    QString vn_eng_;
    QString vn_thai_;
    QString clinic_id_oapp_;
    QString doctor_id_;

    // The VN the screen works on, shown in cxLabel30.
    QString workingVn() const;

    // "เพิ่มวันนัด" and "REMED & DIAG": books the appointment.
    void cxButton2Click();
    // "refresh oapp": the appointments of the working VN.
    void cxButton1Click();

protected:
    void formShow() override;
    // Every way of closing passes here.
    void done(int result) override;

private:
    // A VN this screen added to dt_list; taken out again when the screen closes or is destroyed.
    class ListedVisitNumber {
    public:
        ListedVisitNumber() = default;
        ListedVisitNumber(const ListedVisitNumber&) = delete;
        ListedVisitNumber& operator=(const ListedVisitNumber&) = delete;
        ~ListedVisitNumber();
        void hold(const QString& vn) { vn_ = vn; }
        // Deletes the row it added (one row: another screen may hold the same number by mistake).
        void release();

    private:
        QString vn_;
    };

    void loadLists();
    void loadPatient();
    void loadVisit();
    void loadAppointments(const QString& vn);
    void takeFreshVisitNumber();
    void followUpClicked(QRadioButton* button, const QDate& date);
    void reasonClicked(QRadioButton* button, const QString& clinicName);
    void cxDateEdit1Change();

    std::unique_ptr<Ui::TPtInfoFrm> ui;
    RowsModel* QrOapp_;
    // The HN of the patient shown in the header; empty when the typed HN found nobody.
    QString patientHn_;
    ListedVisitNumber listed_;
    bool shownOnce_ = false;
};

} // namespace pexa
