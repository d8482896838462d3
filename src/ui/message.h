#pragma once

#include "ui/screen.h"

#include <memory>

class QMessageBox;

namespace Ui {
class TMessageFrm;
}

namespace pexa {

// The program's one message screen: full-screen, a smiling glyph, a heading and the message in
// large white letters. The message box grows to its text (it scrolls only past a screenful) and
// opens at the first line; the close image, Enter and Escape close it.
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
    void formShow() override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Sizes the message box (and the panel around it) to the text, within the form's height.
    void fitToText();

    std::unique_ptr<Ui::TMessageFrm> ui;
};

// Shows one message line modally in the message form and returns when the user closes it.
void showMessage(const QString& line, QWidget* owner = nullptr, int colour = TMessageFrm::defaultColour);

// The platform's Yes/No question, asked before a write; true when the answer is Yes.
bool askYesNo(const QString& question, QWidget* owner);
// A platform warning box with the given text.
void showWarning(const QString& text, QWidget* owner);
// Dark text and buttons on a light box for the platform's boxes (questions, warnings, the error
// box): a box opened over a screen would otherwise take on the screen's white text and its tiles.
void giveReadableLook(QMessageBox* box);

} // namespace pexa
