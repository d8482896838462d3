#include "ui/message.h"

#include "ui_message.h"

#include <QKeyEvent>

namespace pexa {

TMessageFrm::TMessageFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TMessageFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TMessageFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    initScreen(winColor(defaultColour));
    setColour(defaultColour);
}

TMessageFrm::~TMessageFrm() = default;

void TMessageFrm::clear() { ui->Memo1->clear(); }

void TMessageFrm::addLine(const QString& line) { ui->Memo1->appendPlainText(line); }

void TMessageFrm::setColour(int windowsColour) {
    const QColor c = winColor(windowsColour);
    // The style sheet resets palettes when it polishes a widget: polish first, then colour, or the
    // memo comes up white.
    ensurePolished();
    ui->Memo1->viewport()->ensurePolished();
    setBackground(this, c);
    setBackground(ui->Panel1, c);
    setBackground(ui->Memo1, c);
    setBackground(ui->Memo1->viewport(), c);
}

void TMessageFrm::keyPressEvent(QKeyEvent* e) {
    // Escape would close a dialog: the message closes only through its close image.
    e->ignore();
}

void showMessage(const QString& line, QWidget* owner, int colour) {
    TMessageFrm form(owner);
    form.clear();
    form.addLine(line);
    if (colour != TMessageFrm::defaultColour) form.setColour(colour);
    form.exec();
}

} // namespace pexa
