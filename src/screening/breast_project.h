#pragma once

#include "data/sql.h"
#include "ui/screen.h"

#include <functional>
#include <memory>

namespace Ui {
class TBreast_projectFrm;
}

namespace pexa {

class RowsModel;

// The national breast-cancer screening project: records one result for every target woman of a
// village in one step, lists each woman's latest result in a period, deletes a period's results,
// writes the "popdata_exam" file for the national reporting site and opens the reporting sites.
class TBreast_projectFrm : public Screen {
    Q_OBJECT
public:
    explicit TBreast_projectFrm(QWidget* parent = nullptr);
    ~TBreast_projectFrm() override;

    QString Exam_;   // id of the chosen examination type
    QString Cor_;    // id of the chosen correctness type
    QString Res_;    // id of the chosen result type
    QString MooBan_; // name of the chosen village
    QString Serial_; // highest result id, read before an import

    // The desktop's pieces the screen uses; each defaults to the platform's own. The save dialog
    // returns the chosen file name, empty on cancel.
    std::function<QString(QWidget* parent, const QString& defaultName)> chooseSaveFile;
    std::function<void(const QString& path)> openFile;
    // Opens the program's web page screen at an address with a caption and returns when it closes.
    std::function<void(const QString& address, const QString& caption)> openWebPage;

    RowsModel* results() const { return results_; }

protected:
    void formShow() override;

private:
    // The hidden procedures: refresh the list, insert the village's results, prepare the export rows.
    void cxButton1Click();
    void cxButton3Click();
    void cxButton8Click();
    void villageChanged(const QString& moo);
    void cxButton2Click();
    void cxButton4Click();
    void SpeedButton1Click();
    void cxButton5Click();

    std::unique_ptr<Ui::TBreast_projectFrm> ui;
    RowsModel* results_;
    QList<Row> exportRows_;
    bool exportPrepared_ = false;
    QString hospCode_;
    bool shownOnce_ = false;
};

} // namespace pexa
