#pragma once

#include "ui/screen.h"
#include "reports/report.h"

#include <functional>
#include <memory>

class QDateEdit;
class QRadioButton;

namespace Ui {
class TAppointment_oappFrm;
}

namespace pexa {

class DateBox;

// Books an appointment in our own table tovo_oapp and prints the appointment slip for the label
// printer. Reason, date, time and the quick-date slots stay after printing, so a row of patients
// with the same appointment is printed by choosing one patient after another.
class TAppointment_oappFrm : public Screen {
    Q_OBJECT
public:
    // tovo_oapp.note holds this many characters; a longer reason is refused, never cut.
    static constexpr int noteLimit = 200;

    explicit TAppointment_oappFrm(QWidget* parent = nullptr);
    ~TAppointment_oappFrm() override;

    // Shows the printed slip; the print preview unless replaced (tests capture the report here).
    std::function<void(const reports::Report&, QWidget*)> showSlip;

    // "PRINT": writes the appointment, shows its slip and empties the HN box for the next patient.
    void cxButton3Click();

protected:
    void formShow() override;

private:
    void Edit1Change();
    void reasonClicked(QRadioButton* reason);
    void slotClicked(QRadioButton* button, DateBox* date);

    std::unique_ptr<Ui::TAppointment_oappFrm> ui;
    bool shownOnce_ = false;
};

} // namespace pexa
