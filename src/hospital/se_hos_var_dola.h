#pragma once

#include "ui/screen.h"

#include <functional>
#include <memory>

namespace Ui {
class TSe_HosVarDolaFrm;
}

namespace pexa {

// The online-service sub-menu behind the password gate: the hospital's lab results, the service
// history at the hospital, and the CUP's drug price matching. The history button connects the
// hospital database first and opens the history only when that worked; a connection that fails is
// reported and the sub-menu stays open for another try.
class TSe_HosVarDolaFrm : public Screen {
    Q_OBJECT
public:
    explicit TSe_HosVarDolaFrm(QWidget* parent = nullptr);
    ~TSe_HosVarDolaFrm() override;

    // Each shows its screen modally and returns once it has closed; a button whose hook is not set
    // does nothing.
    std::function<void()> openLabResults;   // cxButton1
    std::function<void()> openHistory;      // cxButton2, after the hospital connection is made
    std::function<void()> openDrugMatching; // cxButton3

private:
    void cxButton2Click();

    std::unique_ptr<Ui::TSe_HosVarDolaFrm> ui;
};

} // namespace pexa
