#pragma once

#include "ui/screen.h"

#include <memory>

namespace Ui {
class CodeSearchFrm;
}

namespace pexa {

class BackgroundSearch;
class RowSet;
class RowsModel;

// A pick-list of codes: a search box filtered on every change and a list whose double-clicked row
// closes it with that row's code. The two lists differ only in their table, columns and captions,
// given by a variant. The caller creates it, shows it with exec(), reads the code and frees it; the
// code is empty when the user closed the list without choosing.
class CodeSearchScreen : public Screen {
    Q_OBJECT
public:
    struct Variant {
        QString className;
        QString title;                              // window title and heading
        QString searchLabel;                        // caption beside the search box
        QList<std::pair<QString, QString>> columns; // caption, result column
        QString sql;                                // one "?" for the LIKE pattern
        QString codeField;                          // the result column handed back
        int colour = 0;                             // form colour (Windows value)
    };

    ~CodeSearchScreen() override;

    // Whether a search is still running (the list follows the box once it is done).
    bool isSearching() const;

protected:
    CodeSearchScreen(const Variant& variant, QWidget* parent);
    // Hands the chosen code to the variant's result field.
    virtual void setChosenCode(const QString& code) = 0;

private:
    void searchChanged(const QString& text);
    void rowsArrived(const RowSet& part, bool first);
    void rowDoubleClicked(const QModelIndex& index);

    Variant variant_;
    std::unique_ptr<Ui::CodeSearchFrm> ui;
    RowsModel* rows;
    BackgroundSearch* searcher_;
};

// Pick-list of ICD-10 codes; the chosen code is in icd10_code_.
class TIcd10_SearchFrm : public CodeSearchScreen {
    Q_OBJECT
public:
    explicit TIcd10_SearchFrm(QWidget* parent = nullptr);
    QString icd10_code_;

protected:
    void setChosenCode(const QString& code) override { icd10_code_ = code; }
};

// Pick-list of PP special codes; the chosen code is in PPspecial_code_.
class TPPspecial_SearchFrm : public CodeSearchScreen {
    Q_OBJECT
public:
    explicit TPPspecial_SearchFrm(QWidget* parent = nullptr);
    QString PPspecial_code_;

protected:
    void setChosenCode(const QString& code) override { PPspecial_code_ = code; }
};

} // namespace pexa
