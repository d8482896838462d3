#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class TMessageFrm;
}

namespace pexa {

// The program's one message screen: full-screen, a smiling glyph, a heading and the message in
// large white letters. It has no key handling and closes only through its close image.
class TMessageFrm : public Screen {
    Q_OBJECT
public:
    static constexpr int defaultColour = 16612245;
    static constexpr int alertColour = 3950510;

    explicit TMessageFrm(QWidget* parent = nullptr);
    ~TMessageFrm() override;

    void clear();
    void addLine(const QString& line);
    // Recolours form, panel and memo alike.
    void setColour(int windowsColour);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    std::unique_ptr<Ui::TMessageFrm> ui;
};

// Shows one message line modally in the message form and returns when the user closes it.
void showMessage(const QString& line, QWidget* owner = nullptr, int colour = TMessageFrm::defaultColour);

} // namespace pexa
