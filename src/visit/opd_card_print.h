#pragma once

#include "reports/opd_card.h"
#include "reports/report.h"
#include "ui/screen.h"

#include <QString>
#include <functional>
#include <memory>

namespace Ui {
class TOPD_card_printFrm;
}

namespace pexa {

// Prints the OPD card of one visit in the upper or the lower half of an A4 sheet, so that two
// visits share a sheet.
class TOPD_card_printFrm : public Screen {
    Q_OBJECT
public:
    explicit TOPD_card_printFrm(QWidget* parent = nullptr);
    ~TOPD_card_printFrm() override;

    // The visit to print, set by the list before showing.
    QString VN_by_opd_card_U_;

    // Shows the printed card; the print preview unless replaced (tests capture the report here).
    std::function<void(const reports::Report&, QWidget*)> showCard;

    // Reads the visit's card and lab results and shows the card in the given half of the sheet.
    void printCard(reports::SheetHalf half);

protected:
    void formShow() override;

private:
    std::unique_ptr<Ui::TOPD_card_printFrm> ui;
};

} // namespace pexa
