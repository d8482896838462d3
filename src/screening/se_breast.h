#pragma once

#include "ui/screen.h"

#include <functional>
#include <memory>

namespace Ui {
class TSe_BreastFrm;
}

namespace pexa {

// The breast-screening sub-menu: the breast-cancer screening project or a single breast examination.
// The screens it opens plug in through the two hooks; each hook shows its screen modally and returns
// when that screen has closed, after which the sub-menu closes too and the user is back at the menu.
// A tile whose hook is not set does nothing.
class TSe_BreastFrm : public Screen {
    Q_OBJECT
public:
    explicit TSe_BreastFrm(QWidget* parent = nullptr);
    ~TSe_BreastFrm() override;

    std::function<void()> openProject;  // cxButton1: the breast-cancer screening project
    std::function<void()> openSelfExam; // cxButton2: breast self-examination

private:
    void openAndClose(const std::function<void()>& open);

    std::unique_ptr<Ui::TSe_BreastFrm> ui;
};

} // namespace pexa
