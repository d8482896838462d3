/*
 * A small menu whose two buttons each run a replaceable hook. The constructor fills both hooks
 * with modal screens, and a click passes the hook as it stands then to openAndClose.
 */
#include "screening/se_breast.h"
#include "ui/guard.h"

#include "screening/breast_project.h"
#include "screening/breast_self_exam.h"

#include "ui_se_breast.h"

namespace pexa {

TSe_BreastFrm::TSe_BreastFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TSe_BreastFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TSe_BreastFrm"));
    openProject = [this] {
        TBreast_projectFrm screen(this);
        screen.exec();
    };
    openSelfExam = [this] {
        TBreast_self_examFrm screen(this);
        screen.exec();
    };
    connect(ui->cxButton1, &QToolButton::clicked, this, guarded([this] { openAndClose(openProject); }));
    connect(ui->cxButton2, &QToolButton::clicked, this, guarded([this] { openAndClose(openSelfExam); }));
    // cxButton3 (how to use) has no action.
    initScreen(winColor(13487565), 235);
}

// Defined here because unique_ptr needs the full Ui class to delete it, and the header only
// forward-declares it.
TSe_BreastFrm::~TSe_BreastFrm() = default;

void TSe_BreastFrm::openAndClose(const std::function<void()>& open) {
    // Returning before accept keeps the menu open.
    if (!open) return;
    open();
    accept();
}

} // namespace pexa
