#include "ui/screen.h"
#include "ui/guard.h"

#include <QAbstractButton>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace pexa {

QColor winColor(int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

namespace {
const QString backgroundMark = QStringLiteral("/*designed background*/");

// A widget's own style sheet as rules: bare declarations from a .ui cannot stand beside rules, so
// they get the widget's own name as selector.
QString ownRules(QWidget* w) {
    QString own = w->styleSheet().trimmed();
    if (!own.isEmpty() && !own.contains(u'{')) own = QStringLiteral("#%1 { %2 }").arg(w->objectName(), own);
    return own;
}
} // namespace

void setBackground(QWidget* w, const QColor& c) {
    if (!w) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
    // A style sheet of the window that opened this one (a rule on "QFrame#Panel1", say) would paint
    // over the palette, and repolishing resets it: a rule in the widget's own style sheet beats
    // both, whatever the rules around it.
    if (w->objectName().isEmpty()) return;
    QString own = ownRules(w);
    if (const qsizetype at = own.indexOf(backgroundMark); at >= 0) own.truncate(at);
    w->setStyleSheet(own.trimmed() + u' ' + backgroundMark +
                     QStringLiteral(" #%1 { background-color: %2; }").arg(w->objectName(), c.name()));
}

QString sharedControlStyle() {
    return QStringLiteral(
        "QComboBox::drop-down, QDateEdit::drop-down { subcontrol-origin: padding; subcontrol-position: top right; "
        "width: 26px; border: none; border-left: 1px solid #c3cad8; }\n"
        "QComboBox::down-arrow, QDateEdit::down-arrow { image: url(:/icons/chevron-down.svg); width: 14px; height: "
        "14px; }\n"
        "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { width: 24px; border: none; "
        "border-left: 1px solid #c3cad8; }\n"
        "QAbstractSpinBox::up-arrow { image: url(:/icons/chevron-up.svg); width: 12px; height: 12px; }\n"
        "QAbstractSpinBox::down-arrow { image: url(:/icons/chevron-down.svg); width: 12px; height: 12px; }\n"
        "QRadioButton::indicator { width: 14px; height: 14px; border: 2px solid white; border-radius: 9px; "
        "background: transparent; }\n"
        "QRadioButton::indicator:checked { background: #ffd24d; }\n"
        "QRadioButton:checked { color: #ffd24d; }\n");
}

void applyWinColours(QWidget* root) {
    if (!root) return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        const QVariant colour = w->property("winColor");
        if (!colour.isValid()) continue;
        if (qobject_cast<QAbstractButton*>(w)) {
            // Buttons ignore palette backgrounds under most styles: a style sheet keyed on the name.
            const QString name = w->objectName();
            QString sheet = QStringLiteral("#%1 { background-color: %2; border: none; }")
                                .arg(name, winColor(colour.toInt()).name());
            const QVariant pressed = w->property("winColorPressed");
            if (pressed.isValid())
                sheet += QStringLiteral(" #%1:pressed { background-color: %2; }")
                             .arg(name, winColor(pressed.toInt()).name());
            w->setStyleSheet(ownRules(w) + u' ' + sheet);
        } else {
            setBackground(w, winColor(colour.toInt()));
        }
    }
}

void showFromStart(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->setCursorPosition(0);
    box->setToolTip(text);
}

void centrePanel(QWidget* form, QWidget* panel) {
    if (!form || !panel) return;
    panel->move((form->width() - panel->width()) / 2, (form->height() - panel->height()) / 2);
}

ClickableImage::ClickableImage(QWidget* parent) : QLabel(parent) {
    setCursor(Qt::PointingHandCursor);
    setAlignment(Qt::AlignCenter);
}

void ClickableImage::setIcon(const QString& name, int size) {
    QIcon icon(QStringLiteral(":/icons/%1.svg").arg(name));
    setPixmap(icon.pixmap(size, size));
}

void ClickableImage::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
    QLabel::mouseReleaseEvent(e);
}

Screen::Screen(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
}

void Screen::setOpacity255(int alpha) {
    setWindowOpacity(alpha / 255.0);
}

int Screen::exec() {
    // Sized to the screen as well: window systems without a window manager ignore the maximised
    // state of a borderless window.
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (QScreen* s = owner ? owner->screen() : screen()) setGeometry(s->availableGeometry());
    setWindowState(windowState() | Qt::WindowMaximized);
    keepEnterToItsBox();
    return QDialog::exec();
}

void Screen::keepEnterToItsBox() {
    // In a dialog every push button is an "auto default" one, and showing the dialog makes the first of
    // them the default: Enter in any box would press it (the CSV save of the year box, the undo of the
    // search box). Only a button a screen names as its default answers Enter from elsewhere; a button
    // that has the focus still answers Enter, as Windows users expect.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        if (b->isDefault()) continue;
        b->setAutoDefault(false);
        if (!enterButtons_.contains(b)) {
            enterButtons_.append(b);
            b->installEventFilter(this);
        }
    }
}

void Screen::initScreen(const QColor& formColour, int opacity255) {
    // Screens that style their boxes get the shared look of arrows and radio buttons.
    if (!styleSheet().isEmpty()) {
        QString own = styleSheet();
        // Bare declarations cannot follow rules: they become a rule for the whole screen.
        if (!own.contains(u'{')) own = QStringLiteral("* { %1 }").arg(own);
        setStyleSheet(sharedControlStyle() + own);
    }
    // Polished first: a style sheet resets the palettes when it polishes, which would undo the colours.
    ensurePolished();
    setBackground(this, formColour);
    applyWinColours(this);
    if (opacity255 < 255) setOpacity255(opacity255);
    if (auto* close = findChild<ClickableImage*>(QStringLiteral("Image1"))) {
        if (!close->pixmap().isNull() || close->text().isEmpty()) {
            if (close->pixmap().isNull()) close->setIcon(QStringLiteral("close"));
        }
        connect(close, &ClickableImage::clicked, this, &QDialog::reject);
    }
    keepEnterToItsBox();
}

void Screen::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    centrePanel(this, findChild<QWidget*>(QStringLiteral("Panel1"), Qt::FindDirectChildrenOnly));
    // A list that cannot be loaded is reported; the screen stays open.
    runGuarded([this] { formShow(); });
}

void Screen::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // A window manager may size the maximised window after it was shown.
    centrePanel(this, findChild<QWidget*>(QStringLiteral("Panel1"), Qt::FindDirectChildrenOnly));
}

void Screen::enterMovesOn(const QList<QWidget*>& boxes) {
    for (QWidget* w : boxes) {
        if (!w) continue;
        w->installEventFilter(this);
        enterBoxes_.append(w);
    }
}

bool Screen::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && enterButtons_.contains(qobject_cast<QPushButton*>(watched))) {
        auto* k = static_cast<QKeyEvent*>(event);
        auto* b = static_cast<QPushButton*>(watched);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && b->isEnabled()) {
            b->click();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && enterBoxes_.contains(qobject_cast<QWidget*>(watched))) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace pexa
