#include "ui/message.h"

#include "ui_message.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextDocument>

namespace pexa {

namespace {
// The designed sizes: the memo shows about two lines; the panel holds it with the glyph, the
// heading and the close image.
constexpr int designedMemoHeight = 89;
constexpr int designedPanelHeight = 321;
constexpr int designedImageTop = 261;
constexpr int formMargin = 24;
} // namespace

TMessageFrm::TMessageFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TMessageFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TMessageFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    initScreen(winColor(defaultColour));
    setColour(defaultColour);
}

TMessageFrm::~TMessageFrm() = default;

void TMessageFrm::clear() {
    ui->Memo1->clear();
}

void TMessageFrm::addLine(const QString& line) {
    ui->Memo1->appendPlainText(line);
    if (isVisible()) fitToText();
}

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

void TMessageFrm::fitToText() {
    QPlainTextEdit* memo = ui->Memo1;
    const int margin = int(memo->document()->documentMargin());
    const int chrome = memo->height() - memo->viewport()->height();
    const int textWidth = memo->viewport()->width() - 2 * margin;
    const QFontMetrics fm(memo->font());
    const QRect text = fm.boundingRect(QRect(0, 0, qMax(textWidth, 1), 1 << 20), Qt::TextWordWrap, memo->toPlainText());
    // Half a line of room, so the wrapping of the box and of this measure may differ a little.
    const int wanted = text.height() + 2 * margin + chrome + fm.lineSpacing() / 2;
    const int room = qMax(designedMemoHeight, height() - 2 * formMargin - (designedPanelHeight - designedMemoHeight));
    const int memoHeight = qBound(designedMemoHeight, wanted, room);
    const int grown = memoHeight - designedMemoHeight;
    memo->resize(memo->width(), memoHeight);
    ui->Panel1->resize(ui->Panel1->width(), designedPanelHeight + grown);
    ui->Image1->move(ui->Image1->x(), designedImageTop + grown);
    centrePanel(this, ui->Panel1);
    // Opened at the first line, whatever adding the lines scrolled to.
    memo->moveCursor(QTextCursor::Start);
    memo->verticalScrollBar()->setValue(0);
}

void TMessageFrm::formShow() {
    fitToText();
}

void TMessageFrm::resizeEvent(QResizeEvent* e) {
    Screen::resizeEvent(e);
    fitToText();
}

void TMessageFrm::keyPressEvent(QKeyEvent* e) {
    // Enter and Escape close the message like its close image does.
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        reject();
        return;
    default:
        e->ignore();
    }
}

void showMessage(const QString& line, QWidget* owner, int colour) {
    TMessageFrm form(owner);
    form.clear();
    form.addLine(line);
    if (colour != TMessageFrm::defaultColour) form.setColour(colour);
    form.exec();
}

void giveReadableLook(QMessageBox* box) {
    // The box's own sheet wins over any rule it would inherit from the screen under it.
    box->setStyleSheet(QStringLiteral(
        "QMessageBox { background-color: #f4f5f8; }\n"
        "QMessageBox QLabel { color: #1d1d1f; background: transparent; font-family: \"Segoe UI\"; "
        "font-size: 17px; }\n"
        "QMessageBox QPushButton { background-color: #e4e7ee; color: #1d1d1f; border: 1px solid #8d97ab; "
        "border-radius: 3px; padding: 6px 18px; min-width: 72px; font-family: \"Segoe UI\"; font-size: 16px; }\n"
        "QMessageBox QPushButton:focus { border: 2px solid #2f6fd0; }\n"
        "QMessageBox QPushButton:pressed { background-color: #c9cfdb; }\n"));
    // The box sizes itself to its text when it is shown: with the fonts of this sheet, not older ones.
    box->ensurePolished();
}

bool askYesNo(const QString& question, QWidget* owner) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Pexa"), question, QMessageBox::Yes | QMessageBox::No, owner);
    box.setObjectName(QStringLiteral("pexaQuestion"));
    box.setDefaultButton(QMessageBox::Yes);
    giveReadableLook(&box);
    return box.exec() == QMessageBox::Yes;
}

void showWarning(const QString& text, QWidget* owner) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Pexa"), text, QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("pexaWarning"));
    giveReadableLook(&box);
    box.exec();
}

} // namespace pexa
