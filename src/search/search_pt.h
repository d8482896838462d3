#pragma once

#include "ui/screen.h"

#include <QTimer>
#include <memory>

class QLineEdit;

namespace Ui {
class TSearchPtFrm;
}

namespace pexa {

class BackgroundSearch;
class RowSet;
class RowsModel;
class ThaiIdCardReader;
namespace idcard {
struct CardData;
}

// The pick-a-patient dialog: the list narrows as the user types part of a name, CID or HN and a
// surname; the chosen person's HN is handed back in HN_.
class TSearchPtFrm : public Screen {
    Q_OBJECT
public:
    explicit TSearchPtFrm(QWidget* parent = nullptr);
    ~TSearchPtFrm() override;

    // The chosen patient's HN; empty until one is chosen.
    QString HN_;

    // Starts the search for what the boxes hold now (off the screen's thread); the list follows
    // as rows arrive. A search still running for an earlier text is cancelled.
    void search();
    // Whether a search is still running.
    bool isSearching() const;
    // Takes the grid's current row (or nothing, for an empty list) and closes.
    void choose();
    RowsModel* QrSePt() const { return QrSePt_; }

private:
    void rowsArrived(const RowSet& part, bool first);

    std::unique_ptr<Ui::TSearchPtFrm> ui;
    RowsModel* QrSePt_;
    // Changes made within one pass of the event loop (a paste, both boxes set) make one search.
    QTimer pendingSearch_;
    BackgroundSearch* searcher_;

    // The ID-card reader, watched while the dialog is open: a card put in searches its citizen ID,
    // unless the user has typed in the boxes.
    void cardRead(const idcard::CardData& card);
    ThaiIdCardReader* cardReader_;
    QString cardCid_; // what the last card read put in the first box
};

// Lets Space in an HN box open the patient search; the box then holds the chosen HN (or nothing).
void attachPatientSearch(QLineEdit* hnBox);

} // namespace pexa
