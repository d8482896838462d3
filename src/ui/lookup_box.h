#pragma once

#include "data/sql.h"

#include <QComboBox>

namespace pexa {

// A drop-down list over the rows of one query: it shows one column and keeps each row's key with
// its item, so the screen gets the key of the row the user chose, even when two rows show the same
// text. Filled empty (nothing chosen).
class LookupBox : public QComboBox {
    Q_OBJECT
public:
    explicit LookupBox(QWidget* parent = nullptr);

    // Replaces the items: one per row with a non-empty shown text; the key column may be omitted
    // (the shown text is then its own key). No change signal is sent while filling.
    void fill(const QList<Row>& rows, const QString& shownColumn, const QString& keyColumn = {});
    // The key of the chosen item; empty while nothing is chosen.
    QString currentKey() const;
    // Chooses the first item with this key; nothing is chosen when none has it.
    void setCurrentKey(const QString& key);
    // Nothing chosen.
    void clearChoice() { setCurrentIndex(-1); }

    // The drop-down list is as wide as its longest item, so long names show whole.
    void showPopup() override;

signals:
    // The chosen row changed (also to nothing: an empty key).
    void keyChanged(const QString& key);
};

} // namespace pexa
