#pragma once

#include "reports/report.h"
#include "ui/screen.h"

#include <QDate>
#include <functional>
#include <memory>

namespace Ui {
class TLab_ADD_orderFrm;
}

namespace pexa {

// One blood-draw registration: the person's details, the chronic-disease drugs they received in
// the drug-check range, and the registration's date, number of the day and requests. Opened for a
// person (person_ID_), it edits the person's registration of the print date or appends one dated
// today; opened for a registration (order_num_), it edits that registration when it is of the print
// date, else appends one of the same person dated today. "บันทึก" writes it and prints the tube
// stickers; the close image writes nothing.
class TLab_ADD_orderFrm : public Screen {
    Q_OBJECT
public:
    explicit TLab_ADD_orderFrm(QWidget* parent = nullptr);
    ~TLab_ADD_orderFrm() override;

    // Set by the request screen before showing: exactly one of the first two.
    QString person_ID_;
    QString order_num_;
    QDate print_date_;      // the request screen's print date
    QDate drug_check_from_; // the drug-check range; invalid while not chosen (nothing is found)
    QDate drug_check_to_;

    // Shows the stickers; the print preview unless replaced.
    std::function<void(const reports::Report&, QWidget*)> showReport;

    // "บันทึก": writes the registration, prints its stickers and closes the screen.
    void saveButtonClick();

    // Whether the screen holds a new registration (not yet written) rather than an existing one.
    bool appending() const { return appending_; }
    // The registration's number of the day as it will be written.
    int numberInDate() const { return number_; }

protected:
    void formShow() override;

private:
    void load();
    void showDrugChecks();
    void showPersonDetails();
    void vstdateChanged();
    // The highest number of the date plus one (1 for a date without registrations), not counting
    // the registration on screen.
    int nextNumber(const QDate& date, bool lockDay = false) const;

    std::unique_ptr<Ui::TLab_ADD_orderFrm> ui;
    bool shownOnce_ = false;
    bool loading_ = false;
    bool appending_ = false;
    bool numberChosen_ = false; // the number was given here (appended or date changed), not read
    QString personId_;
    QString orderNumber_; // of the registration being edited
    int number_ = 0;
};

} // namespace pexa
