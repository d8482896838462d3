/*
 * Keeps an in-memory copy of a table's rows and drives a grid, field editors and action buttons
 * from it. The state and the current row index decide what is shown and enabled: open() leads to
 * Browse, startNew() and startEdit() go on to Insert and Edit, and save(), cancel() or a delete
 * return to Browse. Typed values stay in the editors until save() writes them to the database and
 * then to the copy. Grid row numbers serve as indexes into the copy, so both must keep the same
 * order.
 */
#include "finance/record_editor.h"

#include "finance/register_sql.h"
#include "ui/guard.h"
#include "ui/message.h"
#include "ui/rows_model.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlField>
#include <QTableView>

namespace pexa {

namespace {
const QString rowGoneMessage = QStringLiteral("รายการนี้ถูกลบออกจากฐานข้อมูลไปแล้ว (อาจลบจากเครื่องอื่น) "
                                              "จึงบันทึกการแก้ไขไม่ได้ รายการจะแสดงใหม่ตามข้อมูลปัจจุบัน");
} // namespace

// The state starts as Closed, so the updateControls() call at the end leaves the buttons, grid and
// fields locked until open() is called.
RecordEditor::RecordEditor(QString table, QString keyColumn, QStringList columns, QList<Field> fields,
                           QTableView* grid, RowsModel* model, Buttons buttons, QObject* parent)
    : QObject(parent), table_(std::move(table)), key_(std::move(keyColumn)), columns_(std::move(columns)),
      fields_(std::move(fields)), grid_(grid), model_(model), buttons_(buttons) {
    connect(buttons_.add, &QAbstractButton::clicked, this, guarded(this, &RecordEditor::startNew));
    connect(buttons_.save, &QAbstractButton::clicked, this, guarded(this, &RecordEditor::save));
    connect(buttons_.edit, &QAbstractButton::clicked, this, guarded(this, &RecordEditor::startEdit));
    connect(buttons_.remove, &QAbstractButton::clicked, this, guarded(this, &RecordEditor::removeCurrent));
    connect(buttons_.cancel, &QAbstractButton::clicked, this, guarded(this, &RecordEditor::cancel));
    updateControls();
}

void RecordEditor::styleButtons() {
    // A button coloured like the panel (cancel) still shows as a tile; a disabled one fades.
    for (QAbstractButton* b : {buttons_.add, buttons_.save, buttons_.edit, buttons_.remove, buttons_.cancel})
        b->setStyleSheet(b->styleSheet() +
                         QStringLiteral(" #%1 { border: 1px solid rgba(255, 255, 255, 170); }"
                                        " #%1:disabled { background-color: rgba(255, 255, 255, 45);"
                                        " color: rgba(255, 255, 255, 120); border-color: rgba(255, 255, 255, 70); }")
                             .arg(b->objectName()));
}

QSqlRecord RecordEditor::emptyRecord() const {
    QSqlRecord rec;
    for (const QString& c : columns_)
        rec.append(QSqlField(c, QMetaType(QMetaType::QString)));
    for (int i = 0; i < rec.count(); ++i)
        rec.setNull(i);
    return rec;
}

void RecordEditor::open(const QList<Row>& rows) {
    records_.clear();
    for (const Row& r : rows) {
        // Every row carries the same columns, whatever the query added, so a new row fits beside them.
        QSqlRecord rec = emptyRecord();
        for (const QString& c : columns_)
            if (r.record().contains(c)) rec.setValue(c, r.record().value(c));
        records_.append(rec);
    }
    // The state is set directly here and announced at the end, when grid, editors and buttons
    // already agree with it.
    current_ = records_.isEmpty() ? -1 : 0;
    state_ = State::Browse;
    showRecords();
    showCurrentInEditors();
    updateControls();
    emit stateChanged();
}

void RecordEditor::showRecords() {
    QList<Row> rows;
    rows.reserve(records_.size());
    for (const QSqlRecord& rec : records_)
        rows.append(Row(rec));
    model_->setRows(rows);
    if (grid_->selectionModel()) {
        // The grid's model is reset with every change: follow its current row from the new selection
        // model, once.
        disconnect(grid_->selectionModel(), nullptr, this, nullptr);
        // Selecting before connecting keeps this selection from reaching setCurrent(); the callers
        // fill the editors themselves.
        if (current_ >= 0) grid_->selectRow(current_);
        connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                guarded([this](const QModelIndex& index) {
                    // Outside Browse a change of grid row is ignored, as following it would
                    // overwrite the typed values.
                    if (state_ == State::Browse && index.isValid()) setCurrent(index.row());
                }));
    }
}

void RecordEditor::setCurrent(int row) {
    if (row == current_) return;
    current_ = row;
    showCurrentInEditors();
    updateControls();
}

void RecordEditor::showCurrentInEditors() {
    if (current_ < 0 || current_ >= records_.size()) return clearEditors();
    for (const Field& f : fields_)
        setEditorValue(f.editor, records_.at(current_).value(f.column));
}

void RecordEditor::clearEditors() {
    for (const Field& f : fields_)
        setEditorValue(f.editor, QVariant());
}

// Texts are trimmed first, so one made of blanks alone becomes NULL; a spin box yields a number
// even when nothing was entered.
QVariant RecordEditor::editorValue(QWidget* editor) const {
    if (auto* box = qobject_cast<QLineEdit*>(editor)) return sql::nullIfEmpty(box->text().trimmed());
    if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) return sql::nullIfEmpty(memo->toPlainText().trimmed());
    if (auto* list = qobject_cast<QComboBox*>(editor)) return sql::nullIfEmpty(list->currentText().trimmed());
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) return spin->value();
    return {};
}

void RecordEditor::setEditorValue(QWidget* editor, const QVariant& value) {
    const QString text = value.isNull() ? QString() : value.toString();
    if (auto* box = qobject_cast<QLineEdit*>(editor)) {
        box->setText(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(editor)) {
        memo->setPlainText(text);
    } else if (auto* list = qobject_cast<QComboBox*>(editor)) {
        if (list->isEditable()) {
            // Resetting the index also clears the edit text, so the text has to be set afterwards.
            list->setCurrentIndex(-1);
            list->setEditText(text);
        } else {
            // A stored value the list does not offer (a title since taken out of the list) is kept as
            // an item of its own, so saving the row never drops it.
            int i = list->findText(text);
            // The added item stays in the list, so the next row with the same value finds it and
            // adds no second one. An empty text adds nothing.
            if (i < 0 && !text.isEmpty()) {
                list->addItem(text, text);
                i = list->count() - 1;
            }
            list->setCurrentIndex(i);
        }
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(editor)) {
        spin->setValue(value.isNull() ? 0.0 : value.toDouble());
    }
}

// Updates the controls before the signal, so listeners find them in the new state.
void RecordEditor::setState(State s) {
    state_ = s;
    updateControls();
    emit stateChanged();
}

void RecordEditor::updateControls() {
    const bool open = state_ != State::Closed;
    buttons_.add->setEnabled(open);
    buttons_.save->setEnabled(isEditing());
    buttons_.edit->setEnabled(state_ == State::Browse);
    // Enabled during entry and editing too; on an unsaved row removeCurrent() acts as cancel().
    buttons_.remove->setEnabled(open && !records_.isEmpty());
    buttons_.cancel->setEnabled(isEditing());
    for (const Field& f : fields_) {
        // Texts and spin boxes are made read-only; a drop-down list has no such setting and is
        // disabled instead.
        if (auto* box = qobject_cast<QLineEdit*>(f.editor))
            box->setReadOnly(!isEditing());
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(f.editor))
            memo->setReadOnly(!isEditing());
        else if (auto* spin = qobject_cast<QDoubleSpinBox*>(f.editor))
            spin->setReadOnly(!isEditing());
        else
            f.editor->setEnabled(isEditing());
    }
    // The grid stays on the row being entered or edited until it is saved or dropped.
    grid_->setEnabled(state_ == State::Browse);
}

// A save that throws ends this before a row is added, so the earlier entry stays open. With three
// rows listed the new one gets index 3 and becomes current, but it reaches the database only
// through save().
void RecordEditor::startNew() {
    if (state_ == State::Closed) return;
    // A row in entry or editing is saved first, as a new row never drops typed values.
    if (isEditing()) save();
    records_.append(emptyRecord());
    current_ = int(records_.size()) - 1;
    showRecords();
    clearEditors();
    setState(State::Insert);
    if (!fields_.isEmpty()) fields_.first().editor->setFocus();
}

// Leaves the copy in records_ unchanged, which is what lets cancel() bring the old values back.
void RecordEditor::startEdit() {
    if (state_ != State::Browse) return;
    if (records_.isEmpty()) return startNew();
    setState(State::Edit);
    if (!fields_.isEmpty()) fields_.first().editor->setFocus();
}

// Writes to the database before touching records_, so an error thrown there leaves the state, the
// copy and the editors alone.
void RecordEditor::save() {
    if (!isEditing() || current_ < 0) return;
    QStringList names;
    Params values;
    for (const Field& f : fields_) {
        names.append(f.column);
        values.append(editorValue(f.editor));
    }
    QSqlRecord rec = records_.at(current_);
    if (state_ == State::Insert) {
        // The value insertRow returns becomes the row's key, which later updates and deletes need
        // to find it.
        rec.setValue(key_, finance_register::insertRow(table_, names, values));
    } else if (!finance_register::updateRow(table_, key_, rec.value(key_), names, values)) {
        // Editing must end before reloadWanted is emitted, because the claim screen's search()
        // returns early while a row is being edited.
        setState(State::Browse);
        showMessage(rowGoneMessage, grid_->window(), TMessageFrm::alertColour);
        emit reloadWanted();
        return;
    }
    for (int i = 0; i < names.size(); ++i)
        rec.setValue(names.at(i), values.at(i));
    records_[current_] = rec;
    state_ = State::Browse;
    showRecords();
    showCurrentInEditors();
    setState(State::Browse);
}

void RecordEditor::cancel() {
    if (!isEditing()) return;
    if (state_ == State::Insert) {
        records_.removeAt(current_);
        // The unsaved row is the last one: dropping index 3 leaves three rows and makes index 2
        // current.
        current_ = records_.isEmpty() ? -1 : qMin(current_, int(records_.size()) - 1);
        state_ = State::Browse;
        showRecords();
    }
    showCurrentInEditors();
    setState(State::Browse);
}

void RecordEditor::removeCurrent() {
    if (state_ == State::Closed || current_ < 0) return;
    // A row not yet saved has nothing to delete; an edited one loses its changes with it.
    if (state_ == State::Insert) return cancel();
    // Deleting in the database first means that an error leaves the row in the list.
    finance_register::deleteRow(table_, key_, records_.at(current_).value(key_));
    records_.removeAt(current_);
    // The row after the deleted one becomes current: of four rows, deleting index 1 keeps 1,
    // deleting index 3 gives 2, and with none left it is -1.
    current_ = records_.isEmpty() ? -1 : qMin(current_, int(records_.size()) - 1);
    state_ = State::Browse;
    showRecords();
    showCurrentInEditors();
    setState(State::Browse);
}

} // namespace pexa
