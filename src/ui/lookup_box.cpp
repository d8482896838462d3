/*
 * A drop-down that shows one text per row and answers with a key kept as item data; filling it
 * selects nothing, and later selection changes report the current key.
 */
#include "ui/lookup_box.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QSignalBlocker>

namespace pexa {

LookupBox::LookupBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, [this]() { emit keyChanged(currentKey()); });
}

void LookupBox::fill(const QList<Row>& rows, const QString& shownColumn, const QString& keyColumn) {
    // Keeps a refill from sending keyChanged, although it drops the selection.
    const QSignalBlocker quiet(this);
    clear();
    for (const Row& r : rows) {
        const QString text = r.text(shownColumn);
        if (text.isEmpty()) continue;
        addItem(text, keyColumn.isEmpty() ? text : r.text(keyColumn));
    }
    setCurrentIndex(-1);
}

QString LookupBox::currentKey() const {
    return currentIndex() < 0 ? QString() : currentData().toString();
}

void LookupBox::setCurrentKey(const QString& key) {
    // An unknown key gives index -1, which clears the selection.
    setCurrentIndex(findData(key));
}

void LookupBox::showPopup() {
    QAbstractItemView* list = view();
    // The scroll bar takes width only when the rows exceed the visible limit.
    const int scrollBar = count() > maxVisibleItems() ? list->verticalScrollBar()->sizeHint().width() : 0;
    const int frame = 2 * list->frameWidth() + 8;
    list->setMinimumWidth(qMax(width(), list->sizeHintForColumn(0) + scrollBar + frame));
    QComboBox::showPopup();
}

} // namespace pexa
