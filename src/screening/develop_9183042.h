#pragma once

#include "data/visit.h"
#include "ui/screen.h"

#include <QDate>
#include <memory>

namespace Ui {
class TDevelop9183042Frm;
}

namespace pexa {

class RowsModel;

// Child development screening at the key ages of 9, 18, 30, 42 and 60 months: the children whose
// key-age window touches a target month of the chosen fiscal year, with the window in which each
// must be screened, and one save that records a whole screening visit with the kept code set.
class TDevelop9183042Frm : public Screen {
    Q_OBJECT
public:
    explicit TDevelop9183042Frm(QWidget* parent = nullptr);
    ~TDevelop9183042Frm() override;

    // Reference dates of the chosen month, "yyyy-mm-dd" (Christian era, as the database wants them).
    QString Last_day_;
    QString Last_day_Oct_;
    QString First_day_Oct_;
    // The clicked child and the VN made for it.
    QString person_id_;
    QString patient_hn_;
    QString vn_eng_;
    QString vn_thai_;

protected:
    void formShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lookUpHealthCentre();
    void reloadCodeSet();
    void searchCodes();
    void fillCodeSet(const QList<int>& ids);
    void addSearchedCode(int row);
    void removeCodeSetRow();
    void showHeading();
    void runMonth(int index);
    void runMonthlyList();
    void runOctoberList();
    void showChildren(const QDate& firstDay, const QDate& lastDay);
    void clickChild(int row);
    void checkAgain(const QString& nn);
    void save();

    std::unique_ptr<Ui::TDevelop9183042Frm> ui;
    RowsModel* codeSet_;
    RowsModel* searchResults_;
    RowsModel* children_;
    RowsModel* abnormalCodes_;
    RowsModel* followUps_;
    VitalSigns signs_;
    bool shownOnce_ = false;
};

} // namespace pexa
