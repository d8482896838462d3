#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TMain_financeFrm;
}

namespace pexa {

class ThaiIdCardReader;
namespace idcard {
struct CardData;
}

// The finance documents screen: the tile of the form-11 claim register and the national ID-card
// panel, which shows the text, citizen ID and photo of the card read last. Takes no inputs.
class TMain_financeFrm : public Screen {
    Q_OBJECT
public:
    explicit TMain_financeFrm(QWidget* parent = nullptr);
    ~TMain_financeFrm() override;

    ThaiIdCardReader* reader() const { return reader_; }

private:
    void cxButton13Click();
    void showCardText(const idcard::CardData& card);
    void showCardPhoto(const idcard::CardData& card);

    std::unique_ptr<Ui::TMain_financeFrm> ui;
    ThaiIdCardReader* reader_;
};

} // namespace pexa
