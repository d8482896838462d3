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
    // Whether figures or the list are still being read (or not yet drawn).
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
    // A read off the screen's thread with the rows it has brought so far. `owed`: started, and
    // neither drawn nor failed yet; only a read that ended well is drawn.
    struct Read {
        explicit Read(BackgroundSearch* search) : search(search) {}
        BackgroundSearch* search;
        RowSet rows;
        bool owed = false;
    };
    using Show = void (TScreening_coverageFrm::*)(const RowSet&);
    using Clear = void (TScreening_coverageFrm::*)();
    void startRead(Read& read, const coverage::Statement& statement);
    void readEnded(Read& read, Show show);
    void readFailed(Read& read, Clear clear, const QString& message, const QString& nativeCode);

    void choosePeriod();
    void chooseList();
    void showBreast(const RowSet& rows);
    void showChild(const RowSet& rows);
    void showToReach(const RowSet& rows);
    void clearBreast();
    void clearChild();
    void clearToReach();
    void fillVillages();
    void updateStatus();
    void chooseCsvFile();
    void printList();
    void saveListPdf();
    coverage::Programme listProgramme() const;

    std::unique_ptr<Ui::TScreening_coverageFrm> ui;
    coverage::Period period_;
    double target_ = 80;
    Read breastRead_, childRead_, listRead_;
    coverage::Table breast_, child_, toReach_;
    QStandardItemModel* breastModel_;
    QStandardItemModel* childModel_;
    QStandardItemModel* listModel_;
    CoverageChart* breastChart_;
    CoverageChart* childChart_;
    bool shownOnce_ = false;
};

} // namespace pexa
