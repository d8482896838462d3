#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TChor_11_signature_addFrm;
}

namespace pexa {

class RecordEditor;
class RowsModel;

// The register of the officials who sign the claim documents without claiming themselves: a record
// editor over chor_11_person_signature_tovo. Opened from the claim register; takes no inputs.
class TChor_11_signature_addFrm : public Screen {
    Q_OBJECT
public:
    explicit TChor_11_signature_addFrm(QWidget* parent = nullptr);
    ~TChor_11_signature_addFrm() override;

    RecordEditor* editor() const { return editor_; }

protected:
    void formShow() override;

private:
    void loadSigners();
    std::unique_ptr<Ui::TChor_11_signature_addFrm> ui;
    RowsModel* rows_;
    RecordEditor* editor_;
};

} // namespace pexa
