#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TChor11_mainFrm;
}

namespace pexa {

class RecordEditor;
class RowsModel;

// The register of form-11 claims: a record editor over chor_11_person_tovo with a search by name and
// Buddhist-era year, and the button that opens the signer register. Takes no inputs.
class TChor11_mainFrm : public Screen {
    Q_OBJECT
public:
    explicit TChor11_mainFrm(QWidget* parent = nullptr);
    ~TChor11_mainFrm() override;

    // Lists the rows whose joined name contains the search text and whose year contains the chosen
    // year (any year when none is chosen).
    void search();
    void reload();
    RecordEditor* editor() const { return editor_; }

protected:
    void formShow() override;

private:
    void cxButton6Click();

    std::unique_ptr<Ui::TChor11_mainFrm> ui;
    RowsModel* rows_;
    RecordEditor* editor_;
};

} // namespace pexa
