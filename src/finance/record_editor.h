#pragma once

#include "data/sql.h"

#include <QList>
#include <QObject>
#include <QSqlRecord>
#include <QString>

class QAbstractButton;
class QTableView;
class QWidget;

namespace pexa {

class RowsModel;

// The record editor both finance registers are made of: the rows of one table in a grid, the current
// row's fields in editors beside it, and five record actions (new, save, edit, delete, cancel).
// Editors may be line edits, multi-line texts, drop-down lists (typed text is kept as it stands) and
// number spin boxes; an empty text is stored as NULL. The editors are read-only until a row is being
// entered or edited, and the grid keeps its current row meanwhile. A failed save or delete throws the
// database's error and leaves everything as it was, typed values included. Saving an edit of a row
// deleted meanwhile says so and asks for the list to be read again.
class RecordEditor : public QObject {
    Q_OBJECT
public:
    enum class State { Closed, Browse, Insert, Edit };
    struct Field {
        QString column;
        QWidget* editor;
    };
    struct Buttons {
        QAbstractButton* add;
        QAbstractButton* save;
        QAbstractButton* edit;
        QAbstractButton* remove;
        QAbstractButton* cancel;
    };

    // `columns` are every column the list's rows carry (the key and the edited ones among them); the
    // buttons are wired to the actions here.
    RecordEditor(QString table, QString keyColumn, QStringList columns, QList<Field> fields, QTableView* grid,
                 RowsModel* model, Buttons buttons, QObject* parent = nullptr);

    // Shows these rows (the list is open from now on); the first row becomes current. Drops a row in
    // entry or editing.
    void open(const QList<Row>& rows);

    void startNew();
    void save();
    // Edits the current row; on an empty list it starts a new row instead.
    void startEdit();
    void removeCurrent();
    void cancel();

    State state() const { return state_; }
    bool isEditing() const { return state_ == State::Insert || state_ == State::Edit; }
    int rowCount() const { return int(records_.size()); }
    // Gives the record buttons a frame and a dimmed look while disabled; call once the screen's
    // colours are applied.
    void styleButtons();
    // The current row (-1 when the list is empty).
    int currentRow() const { return current_; }
    QVariant value(int row, const QString& column) const { return records_.at(row).value(column); }

signals:
    void stateChanged();
    // The list no longer matches the database (a row being edited was deleted meanwhile): the screen
    // reads its rows again.
    void reloadWanted();

private:
    QSqlRecord emptyRecord() const;
    void showRecords();
    void setCurrent(int row);
    void showCurrentInEditors();
    void clearEditors();
    void updateControls();
    QVariant editorValue(QWidget* editor) const;
    void setEditorValue(QWidget* editor, const QVariant& value);
    void setState(State s);

    QString table_, key_;
    QStringList columns_;
    QList<Field> fields_;
    QTableView* grid_;
    RowsModel* model_;
    Buttons buttons_;
    QList<QSqlRecord> records_;
    int current_ = -1;
    State state_ = State::Closed;
};

} // namespace pexa
