#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QList>

class QLineEdit;

class QPushButton;

namespace pexa {

// Windows colour values are written with blue in the high byte and red in the low byte.
QColor winColor(int value);
// Paints a widget's background (and, for text boxes, their base) in one colour, whatever style
// sheets the windows around it have (a named widget gets a rule in its own style sheet).
void setBackground(QWidget* w, const QColor& c);

// Paints every widget under root (root included) that carries a "winColor" property: the designed
// colours stay in the .ui as Windows colour values. A button may also carry "winColorPressed", the
// colour of its tile while pressed; buttons become flat tiles.
void applyWinColours(QWidget* root);

// The look every styled screen shares: drop-down and spin arrows, radio buttons.
QString sharedControlStyle();

// Puts a panel in the middle of its form: left = (form width - panel width) / 2, same for top,
// integer division, so it stays centred on any display size.
void centrePanel(QWidget* form, QWidget* panel);

// Shows a text in a read-only box from its first letter, whole in the tooltip (for texts longer than
// the box).
void showFromStart(QLineEdit* box, const QString& text);

// A picture that acts as a button (the close image and the other clickable images of the screens).
class ClickableImage : public QLabel {
    Q_OBJECT
public:
    explicit ClickableImage(QWidget* parent = nullptr);
    // One of the program's own pictures: "close", "login", "connect", "test", "save", ...
    void setIcon(const QString& name, int size = 48);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The base of every screen: a borderless window shown maximised and modal, drawn at the given
// opacity, whose Panel1 is centred on every show and whose Image1 (when there is one) closes it.
class Screen : public QDialog {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr);

    // Opacity out of 255, as the screens are designed (235, 240, 245).
    void setOpacity255(int alpha);
    // Shows the screen modally, maximised, and returns when it closes.
    int exec() override;

protected:
    // Call at the end of the derived constructor once the .ui is set up: finds Panel1 and Image1,
    // paints the form colour and the colours designed in the .ui (applyWinColours), and wires the
    // close image.
    void initScreen(const QColor& formColour, int opacity255 = 255);
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    // Enter in these boxes is swallowed and moves the focus forward in tab order.
    void enterMovesOn(const QList<QWidget*>& boxes);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Called on every show after Panel1 was centred; screens load their lists here.
    virtual void formShow() {}

private:
    // No push button becomes the default by accident; see the .cpp.
    void keepEnterToItsBox();
    QList<QWidget*> enterBoxes_;
    QList<QPushButton*> enterButtons_;
};

} // namespace pexa
