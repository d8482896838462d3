#pragma once

#include "reports/report.h"
#include "screening/screening_coverage_sql.h"
#include "ui/screen.h"

#include <memory>

class QStandardItemModel;
class QTableView;

namespace Ui {
class TScreening_coverageFrm;
}

namespace pexa {

class BackgroundSearch;
class CoverageChart;

// The coverage of the screening programmes per village from 1 October to the end of a chosen month:
// breast cancer screening of the target women and child development screening at the key ages,
// as tables and charts, and the people each village has still to reach, printed or saved. The
// figures are read off the screen's thread, so choosing and scrolling never wait for them.
class TScreening_coverageFrm : public Screen {
    Q_OBJECT
public:
    explicit TScreening_coverageFrm(QWidget* parent = nullptr);
    ~TScreening_coverageFrm() override;

    // The tables as shown (the total rows last).
    const coverage::Table& breastTable() const { return breast_; }
    const coverage::Table& childTable() const { return child_; }
    const coverage::Table& toReachTable() const { return toReach_; }
    // Whether figures or the list are still being read.
    bool isFilling() const;
    // The share (per cent) the charts mark as the target: [coverage] target_percent of pexa-site.ini.
    double targetPercent() const { return target_; }
    // Writes the table of the shown tab as CSV; false with a message shown when it cannot.
    bool exportCsv(const QString& path);
    // The printed list of the chosen village and programme.
    reports::Report toReachReport() const;

signals:
    // Every table has its rows for the current choice.
    void filled();

protected:
    void formShow() override;

private:
    void choosePeriod();
    void chooseList();
    void showBreast(const RowSet& rows);
    void showChild(const RowSet& rows);
    void showToReach(const RowSet& rows);
    void fillVillages();
    void updateStatus();
    void chooseCsvFile();
    void printList();
    void saveListPdf();
    coverage::Programme listProgramme() const;

    std::unique_ptr<Ui::TScreening_coverageFrm> ui;
    coverage::Period period_;
    double target_ = 80;
    BackgroundSearch* breastSearch_;
    BackgroundSearch* childSearch_;
    BackgroundSearch* listSearch_;
    RowSet breastRows_, childRows_, listRows_;
    coverage::Table breast_, child_, toReach_;
    QStandardItemModel* breastModel_;
    QStandardItemModel* childModel_;
    QStandardItemModel* listModel_;
    CoverageChart* breastChart_;
    CoverageChart* childChart_;
    bool shownOnce_ = false;
};

} // namespace pexa
