#pragma once

#include "ui/import_wizard.h"
#include "ui/screen.h"

#include <memory>

namespace Ui {
class TUpdate_pttypeFrm;
}

namespace pexa {

// Loads the national health security office's file of the population's insurance rights into
// pexa_update_pttype through the import wizard. The table is checked when the screen is made: a
// missing table (or column) throws the database's error and the screen does not open.
class TUpdate_pttypeFrm : public Screen {
    Q_OBJECT
public:
    explicit TUpdate_pttypeFrm(QWidget* parent = nullptr);
    ~TUpdate_pttypeFrm() override;

    // The wizard's settings for the office's file: "|" separated, no qualifier, data from row 2,
    // dates yyyyMMdd, "." decimals and "," thousands, True/False, code page 874 or UTF-8 by the file;
    // the 32 fields in order into the table's columns, appended to the rows already there.
    static ImportWizardSetup wizardSetup();

    // The import button: opens the wizard, then shows the table's new row count.
    void openWizard();

private:
    void showRowCount();

    std::unique_ptr<Ui::TUpdate_pttypeFrm> ui;
};

} // namespace pexa
