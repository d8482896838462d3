#pragma once

#include "reports/report.h"
#include "ui/screen.h"

#include <QDate>
#include <functional>
#include <memory>

namespace Ui {
class TLab_orderFrm;
}

namespace pexa {

class RowsModel;

// The lab request register: people are found and registered for a blood draw (each registration
// opens the registration screen), the registrations of a date range are listed, and the register
// of one day is printed for the lab.
class TLab_orderFrm : public Screen {
    Q_OBJECT
public:
    // The people search shows at most this many people.
    static constexpr int peopleLimit = 15;

    explicit TLab_orderFrm(QWidget* parent = nullptr);
    ~TLab_orderFrm() override;

    // Shows a printed document (the day register here, the stickers in the registration screen);
    // the print preview unless replaced (tests capture the reports here).
    std::function<void(const reports::Report&, QWidget*)> showReport;

    // The people whose CID or name holds the left search text.
    void searchPeople();
    // The registrations of the listed range whose person's CID or name holds the right search text.
    void refreshOrders();
    // Opens the registration screen for the person in a row of the people grid, or for the
    // registration in a row of the list.
    void registerPerson(int row);
    void openRegistration(int row);
    // "Print ส่ง LAB": the register of the print date.
    void printRegister();

    RowsModel* people() const { return people_; }
    RowsModel* orders() const { return orders_; }

protected:
    void formShow() override;

private:
    void openRegistrationScreen(const QString& personId, const QString& orderNumber);

    std::unique_ptr<Ui::TLab_orderFrm> ui;
    RowsModel* people_;
    RowsModel* orders_;
    bool shownOnce_ = false;
};

} // namespace pexa
