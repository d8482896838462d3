#pragma once

#include "data/sql.h"
#include "data/table_import.h"
#include "hospital/lab_import_sql.h"
#include "reports/report.h"
#include "ui/screen.h"

#include <QDate>
#include <QDateTime>
#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class TLab_vardolaFrm;
}

namespace pexa {

class RowsModel;

// The network hospital's lab results (from the central database): found by sub-district, name or CID
// and a date range, shown, printed, and imported into the health centre's lab tables. An import puts
// one lab order per mapped lab item into the person's visit on the service date, and makes that
// visit (a lab visit) when there is none.
class TLab_vardolaFrm : public Screen {
    Q_OBJECT
public:
    explicit TLab_vardolaFrm(QWidget* parent = nullptr);
    ~TLab_vardolaFrm() override;

    QString se_cid_;    // CID of the person whose results are shown
    QString se_doctor_; // doctor.code of the staff member chosen for the import
    QString vn_eng_;    // the VN texts of the last lab visit made
    QString vn_thai_;

    // Shows the printed results; the print preview unless replaced (tests capture the report here).
    std::function<void(const reports::Report&, QWidget*)> showReport;

    // The staging file of the lab rows.
    static QString stagingFilePath();

    // The search button.
    void search();
    // Chooses a row of the result grid: its results, the person in the health centre, the staging file.
    void chooseResult(int row);
    // "นำเข้าผล LAB ".
    void importResults();
    // "พิมพ์ ผล LAB".
    void printResults();

    bool patientChosen() const;
    bool patientFound() const { return patientFound_; }
    RowsModel* results() const { return results_; }
    RowsModel* labRows() const { return labRows_; }

public slots:
    // The close image (and Escape) asks first.
    void reject() override;

protected:
    void formShow() override;

private:
    void subDistrictChanged();
    // The latest screening row of the chosen person and the newest visit on the service date.
    void lookUpScreeningAndVisit();
    void writeStagingFile();

    std::unique_ptr<Ui::TLab_vardolaFrm> ui;
    RowsModel* results_;
    RowsModel* labRows_;
    bool shownOnce_ = false;
    QString subDistrictFilter_;
    QDate chosenDate_;
    int chosenRow_ = -1;
    bool patientFound_ = false;
    // What the staging file holds for the current choice, when it was written.
    std::optional<lab_import::Staged> staged_;
    QDateTime visitMoment_;
    std::optional<lab_import::Screening> screening_;
    std::optional<lab_import::Visit> visit_;
    ImportResult loaded_; // how the last load of the staging table ended
};

} // namespace pexa
