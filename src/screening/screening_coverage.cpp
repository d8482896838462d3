/*
 * Choosing a fiscal year and month starts two background reads, one per programme. When a read
 * ends well, its table and chart are drawn, and if its programme is the one chosen for the list,
 * the village box is refilled, which starts a third read for the people still to reach. Each read
 * keeps its rows and an `owed` flag; the screen counts as filled once no flag is set. Export and
 * printing work from the tables kept at the last drawing, not from the grids.
 */
#include "screening/screening_coverage.h"

#include "data/settings.h"
#include "data/sql.h"
#include "reports/coverage_list.h"
#include "reports/report_engine.h"
#include "screening/coverage_chart.h"
#include "screening/fiscal_year.h"
#include "search/background_search.h"
#include "ui/guard.h"
#include "ui/message.h"
#include "ui/report_preview.h"
#include "ui/rows_model.h"
#include "ui_screening_coverage.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace pexa {

using namespace coverage;

namespace {
const QString readingText = QStringLiteral("กำลังอ่านข้อมูล...");
const QString csvSaved = QStringLiteral("บันทึกไฟล์ CSV เรียบร้อยแล้ว");
const QString fileNotSaved = QStringLiteral("บันทึกไฟล์ไม่สำเร็จ กรุณาเลือกที่เก็บไฟล์ใหม่");
const QString nobodyToReach = QStringLiteral("หมู่บ้านนี้ไม่มีรายชื่อที่ต้องติดตาม");

// A missing, unreadable, zero or negative setting, or one above 100, gives 80; "72.5" is taken as
// it is.
double targetSetting() {
    bool ok = false;
    const double v = site::value(QStringLiteral("coverage"), QStringLiteral("target_percent")).trimmed().toDouble(&ok);
    return ok && v > 0 && v <= 100 ? v : 80.0;
}

// Captions wrap onto two lines so every figure of a village fits across its half of the screen.
void wrapCaptions(QTableView* grid) {
    QHeaderView* header = grid->horizontalHeader();
    // Word wrap is a text flag and not an alignment flag, so it needs the cast to be combined with
    // the centring.
    header->setDefaultAlignment(Qt::AlignCenter | Qt::Alignment(int(Qt::TextWordWrap)));
    header->setMinimumHeight(56);
}

// Shows a table in its grid: the total rows in bold, shares under the target in the warning colour;
// the village name takes the width the figures leave (a width of 0).
void showTable(QStandardItemModel* model, QTableView* grid, const Table& table, int shareColumn, double target,
               std::initializer_list<int> widths = {}) {
    // Clearing the model removes its captions as well, so they are set again on each drawing, even
    // for an empty table.
    model->clear();
    model->setHorizontalHeaderLabels(table.headers);
    for (const QStringList& r : table.rows) {
        QList<QStandardItem*> items;
        const bool total = r.value(0) == QLatin1String("รวม");
        for (int c = 0; c < r.size(); ++c) {
            auto* item = new QStandardItem(r[c]);
            item->setEditable(false);
            if (c >= 2 || c == 0) item->setTextAlignment(Qt::AlignCenter);
            if (c == 1) item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            if (total) {
                QFont f = item->font();
                f.setBold(true);
                item->setFont(f);
            }
            bool ok = false;
            if (c == shareColumn && r[c].toDouble(&ok) < target && ok) item->setForeground(CoverageChart::belowColour);
            items << item;
        }
        model->appendRow(items);
    }
    if (widths.size() > 0)
        setColumnWidths(grid, widths);
    else
        grid->resizeColumnsToContents();
}

// The layout and the chart are children of the area and are freed with it, so the returned pointer
// must not be deleted by the caller.
CoverageChart* chartIn(QWidget* area, const QString& name) {
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* chart = new CoverageChart(area);
    chart->setObjectName(name);
    layout->addWidget(chart);
    return chart;
}

void prepareGrid(QTableView* grid, QStandardItemModel* model) {
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
}

} // namespace

TScreening_coverageFrm::TScreening_coverageFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TScreening_coverageFrm>()), target_(targetSetting()),
      breastRead_(new BackgroundSearch(conn::healthCentre, this)),
      childRead_(new BackgroundSearch(conn::healthCentre, this)), listRead_{new BackgroundSearch(conn::healthCentre,
                                                                                                 this)},
      breastModel_(new QStandardItemModel(this)), childModel_(new QStandardItemModel(this)),
      listModel_(new QStandardItemModel(this)) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TScreening_coverageFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    initScreen(winColor(3945777));

    prepareGrid(ui->breastGrid, breastModel_);
    prepareGrid(ui->childGrid, childModel_);
    prepareGrid(ui->listGrid, listModel_);
    wrapCaptions(ui->breastGrid);
    wrapCaptions(ui->childGrid);
    // The chart areas exist only after setupUi, so the charts cannot be made in the initialiser
    // list.
    breastChart_ = chartIn(ui->breastChartArea, QStringLiteral("breastChart"));
    childChart_ = chartIn(ui->childChartArea, QStringLiteral("childChart"));

    const QDate today = QDate::currentDate();
    // Both boxes get today's values before their signals are connected, so setting them starts no
    // reads; formShow starts the first ones.
    ui->fiscalYearBox->setValue(fiscalYearOf(today));
    ui->monthBox->setCurrentIndex(fiscalMonthIndexOf(today));

    // Each read hands its rows in parts. Its end is taken in turn after the signals of that moment, so
    // a failure is known before anything is drawn: a failed read clears its table and chart.
    const struct {
        // The lambdas below copy the entry, since this array ends with the constructor. The Read
        // pointers in it stay good because they point to members of the screen.
        Read* read;
        Show show;
        Clear clear;
    } reads[] = {{&breastRead_, &TScreening_coverageFrm::showBreast, &TScreening_coverageFrm::clearBreast},
                 {&childRead_, &TScreening_coverageFrm::showChild, &TScreening_coverageFrm::clearChild},
                 {&listRead_, &TScreening_coverageFrm::showToReach, &TScreening_coverageFrm::clearToReach}};
    for (const auto& r : reads) {
        connect(r.read->search, &BackgroundSearch::rowsArrived, this, [read = r.read](const RowSet& part, bool first) {
            // The first part of a run replaces what an earlier run left; later parts are added to
            // it.
            if (first) read->rows = RowSet();
            read->rows.append(part);
        });
        connect(r.read->search, &BackgroundSearch::runningChanged, this,
                guarded([this, r]() { readEnded(*r.read, r.show); }), Qt::QueuedConnection);
        connect(r.read->search, &BackgroundSearch::failed, this,
                guarded([this, r](const QString& message, const QString& code) {
                    readFailed(*r.read, r.clear, message, code);
                }));
    }

    // A new period reads both programmes again. A new programme only refills the villages from
    // figures already held, and a new village reads only the list.
    connect(ui->fiscalYearBox, &QSpinBox::valueChanged, this, guarded(this, &TScreening_coverageFrm::choosePeriod));
    connect(ui->monthBox, &QComboBox::currentIndexChanged, this, guarded(this, &TScreening_coverageFrm::choosePeriod));
    connect(ui->programmeBox, &QComboBox::currentIndexChanged, this,
            guarded(this, &TScreening_coverageFrm::fillVillages));
    connect(ui->villageBox, &QComboBox::currentIndexChanged, this, guarded(this, &TScreening_coverageFrm::chooseList));
    connect(ui->csvButton, &QPushButton::clicked, this, guarded(this, &TScreening_coverageFrm::chooseCsvFile));
    connect(ui->printButton, &QPushButton::clicked, this, guarded(this, &TScreening_coverageFrm::printList));
    connect(ui->pdfButton, &QPushButton::clicked, this, guarded(this, &TScreening_coverageFrm::saveListPdf));
}

TScreening_coverageFrm::~TScreening_coverageFrm() = default;

// Only the first showing starts the reads; showing the screen again keeps the choice and the
// figures.
void TScreening_coverageFrm::formShow() {
    if (shownOnce_) return;
    shownOnce_ = true;
    choosePeriod();
}

bool TScreening_coverageFrm::isFilling() const {
    return breastRead_.owed || childRead_.owed || listRead_.owed;
}

// The rows are emptied first, so a read that brings none is drawn as empty and not with the
// previous rows. `owed` is set before the start, so a signal sent during it already finds the read
// counted.
void TScreening_coverageFrm::startRead(Read& read, const Statement& statement) {
    read.rows = RowSet();
    read.owed = true;
    read.search->start(statement.text, statement.params);
}

void TScreening_coverageFrm::readEnded(Read& read, Show show) {
    // This call is queued, so the state may have changed since the signal. After a failure `owed`
    // is already false and nothing is drawn; if a newer run is under way, isRunning is true and
    // the drawing is left to that run's end.
    if (read.owed && !read.search->isRunning()) {
        read.owed = false;
        (this->*show)(read.rows);
    }
    // The status comes after the drawing, which may have started the list read through
    // fillVillages. The list is then owed, and `filled` is not sent too early.
    updateStatus();
}

// Rows that came before the failure are not the figures: nothing of them is shown.
void TScreening_coverageFrm::readFailed(Read& read, Clear clear, const QString& message, const QString& nativeCode) {
    read.owed = false;
    // The rows must be gone before the clear method runs, because clearBreast and clearChild
    // refill the village box from them.
    read.rows = RowSet();
    (this->*clear)();
    updateStatus();
    // The message comes last, when the table, the chart and the status already show the failed
    // state.
    showErrorBox(errorBoxText(DbError(message, nativeCode)));
}

// The period is kept in period_, since the list read and the report heading need it later. The
// list is not read here: it follows when the figures of its programme have been drawn.
void TScreening_coverageFrm::choosePeriod() {
    period_ = periodOf(ui->fiscalYearBox->value(), ui->monthBox->currentIndex());
    ui->periodLabel->setText(QStringLiteral("ช่วงเวลา ") + periodText(period_));
    startRead(breastRead_, breastFigures(period_));
    startRead(childRead_, childFigures(period_));
    updateStatus();
}

// Column 6 holds the share and column 1, with width 0, the village name; both positions must
// follow the column order of coverage::breastTable. The villages are refilled only when the list
// is for this programme, so the end of this read does not restart the other programme's list.
void TScreening_coverageFrm::showBreast(const RowSet& rows) {
    breast_ = coverage::breastTable(rows);
    showTable(breastModel_, ui->breastGrid, breast_, 6, target_, {44, 0, 100, 100, 100, 110, 64});
    breastChart_->setBars(QStringLiteral("มะเร็งเต้านม: ร้อยละสตรีกลุ่มเป้าหมายที่คัดกรองแล้ว"), breastBars(rows), target_);
    if (listProgramme() == Programme::Breast) fillVillages();
}

// Here the share is column 5 of eight, so the index and the widths differ from those of showBreast
// and must follow coverage::childTable.
void TScreening_coverageFrm::showChild(const RowSet& rows) {
    child_ = coverage::childTable(rows);
    showTable(childModel_, ui->childGrid, child_, 5, target_, {44, 0, 64, 112, 88, 62, 88, 96});
    childChart_->setBars(QStringLiteral("พัฒนาการเด็ก: ร้อยละที่ตรวจภายในช่วงวัย"), childBars(rows), target_);
    if (listProgramme() == Programme::Child) fillVillages();
}

void TScreening_coverageFrm::clearBreast() {
    // Only the captions are taken from the table built for no rows. Any row it might hold, such as
    // a total, is dropped, so a failed read shows no figures at all.
    breast_ = Table{coverage::breastTable(RowSet()).headers, {}};
    showTable(breastModel_, ui->breastGrid, breast_, 6, target_, {44, 0, 100, 100, 100, 110, 64});
    breastChart_->setBars(QStringLiteral("มะเร็งเต้านม: ร้อยละสตรีกลุ่มเป้าหมายที่คัดกรองแล้ว"), {}, target_);
    if (listProgramme() == Programme::Breast) fillVillages();
}

void TScreening_coverageFrm::clearChild() {
    child_ = Table{coverage::childTable(RowSet()).headers, {}};
    showTable(childModel_, ui->childGrid, child_, 5, target_, {44, 0, 64, 112, 88, 62, 88, 96});
    childChart_->setBars(QStringLiteral("พัฒนาการเด็ก: ร้อยละที่ตรวจภายในช่วงวัย"), {}, target_);
    if (listProgramme() == Programme::Child) fillVillages();
}

Programme TScreening_coverageFrm::listProgramme() const {
    // Index 1 is the child programme; any other index, also -1 for no choice, counts as breast
    // screening.
    return ui->programmeBox->currentIndex() == 1 ? Programme::Child : Programme::Breast;
}

// The villages with targets in the programme's figures; the chosen one stays chosen.
void TScreening_coverageFrm::fillVillages() {
    // While that read is under way its rows can be absent or incomplete. The box is filled again
    // when the read is drawn or fails, as long as the programme is still chosen.
    const RowSet& rows = listProgramme() == Programme::Breast ? breastRead_.rows : childRead_.rows;
    const QVariant chosen = ui->villageBox->currentData();
    {
        // Clearing and filling the box would otherwise signal index changes and start list reads
        // for villages the user did not choose.
        const QSignalBlocker block(ui->villageBox);
        ui->villageBox->clear();
        QString last;
        for (int r = 0; r < rows.size(); ++r) {
            const QString id = rows.text(r, rows.columnIndex(QStringLiteral("village_id")));
            // Only neighbouring rows are compared, so the rows of a village must stand together:
            // ids 3, 3, 5 give two entries, but 3, 5, 3 would give three.
            if (id == last) continue;
            last = id;
            ui->villageBox->addItem(QStringLiteral("หมู่ %1 %2")
                                        .arg(rows.text(r, rows.columnIndex(QStringLiteral("village_moo"))),
                                             rows.text(r, rows.columnIndex(QStringLiteral("village_name")))),
                                    id.toLongLong());
        }
        // The village is found again by its id, as its position may have changed. If it is gone
        // the first village is taken, and with no villages the index is -1.
        const int again = chosen.isValid() ? ui->villageBox->findData(chosen) : -1;
        ui->villageBox->setCurrentIndex(again >= 0 ? again : (ui->villageBox->count() > 0 ? 0 : -1));
    }
    // Called directly because the signals were blocked, and because the list must be read again
    // even when the village is the same: the period or the programme may be new.
    chooseList();
}

void TScreening_coverageFrm::chooseList() {
    if (ui->villageBox->currentIndex() < 0) {
        listRead_.search->cancel();
        // Without this the cancelled read would still count as owed: the status would go on
        // showing that data is being read, or the queued end would draw it.
        listRead_.owed = false;
        listRead_.rows = RowSet();
        showToReach(RowSet());
        updateStatus();
        return;
    }
    startRead(listRead_, toReach(listProgramme(), period_, ui->villageBox->currentData().toLongLong()));
    updateStatus();
}

void TScreening_coverageFrm::showToReach(const RowSet& rows) {
    toReach_ = coverage::toReachTable(listProgramme(), rows);
    // No column is a share here, hence -1; without widths the columns are sized to their contents.
    showTable(listModel_, ui->listGrid, toReach_, -1, target_);
    // No village leaves the label empty, while a village with nobody left to reach shows a count
    // of 0.
    ui->listCountLabel->setText(ui->villageBox->currentIndex() < 0
                                    ? QString()
                                    : QStringLiteral("ยังไม่ได้คัดกรอง %1 คน").arg(toReach_.rows.size()));
}

void TScreening_coverageFrm::clearToReach() {
    toReach_ = Table{coverage::toReachTable(listProgramme(), RowSet()).headers, {}};
    showTable(listModel_, ui->listGrid, toReach_, -1, target_);
    // After a failure the number is unknown, so the label is emptied and does not show 0.
    ui->listCountLabel->clear();
}

void TScreening_coverageFrm::updateStatus() {
    const bool filling = isFilling();
    ui->statusLabel->setText(filling ? readingText : QString());
    // This can be sent more than once for one choice, for example from chooseList when there are
    // no villages and again from readEnded. It also follows a failed read, so receivers must
    // accept repeats and empty tables.
    if (!filling) emit filled();
}

bool TScreening_coverageFrm::exportCsv(const QString& path) {
    const int tab = ui->programmeTabs->currentIndex();
    // Tab 0 is breast screening, 1 is child development and any other the list. The file names in
    // chooseCsvFile use the same order and must change with it.
    const Table& table = tab == 0 ? breast_ : tab == 1 ? child_ : toReach_;
    if (!writeCsv(path, table)) {
        showMessage(fileNotSaved, this);
        return false;
    }
    return true;
}

void TScreening_coverageFrm::chooseCsvFile() {
    const int tab = ui->programmeTabs->currentIndex();
    const QString name = tab == 0   ? QStringLiteral("coverage_breast")
                         : tab == 1 ? QStringLiteral("coverage_child")
                                    : QStringLiteral("to_reach");
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path =
        QFileDialog::getSaveFileName(this, ui->csvButton->text(), QDir(folder).filePath(name + QStringLiteral(".csv")),
                                     QStringLiteral("CSV (*.csv)"));
    // A cancelled dialog gives an empty path; nothing is written and nothing is told.
    if (path.isEmpty()) return;
    // exportCsv has already told of a failure, so only success is told here.
    if (exportCsv(path)) showMessage(csvSaved, this);
}

reports::Report TScreening_coverageFrm::toReachReport() const {
    reports::CoverageListHeading h;
    h.healthCentre = site::value(QStringLiteral("health_centre"), QStringLiteral("name"));
    h.programme = ui->programmeBox->currentText();
    h.village = ui->villageBox->currentText();
    h.period = periodText(period_);
    h.withLastDay = listProgramme() == Programme::Child;
    // The names go by position and must follow the columns of coverage::toReachTable. A row of
    // four cells fills "number" to "house" and has no "last_day"; cells after the fifth are left
    // out.
    static const char* const fields[] = {"number", "name", "age", "house", "last_day"};
    QList<QVariantMap> rows;
    for (const QStringList& r : toReach_.rows) {
        QVariantMap m;
        for (int c = 0; c < r.size() && c < 5; ++c)
            m.insert(QLatin1String(fields[c]), r[c]);
        rows << m;
    }
    return reports::coverageToReachList(h, rows);
}

// An empty list gives a message and no report. The preview and the PDF are both built by
// toReachReport, so a change there reaches both.
void TScreening_coverageFrm::printList() {
    if (toReach_.rows.isEmpty()) {
        showMessage(nobodyToReach, this);
        return;
    }
    reports::previewReport(toReachReport(), this);
}

void TScreening_coverageFrm::saveListPdf() {
    if (toReach_.rows.isEmpty()) {
        showMessage(nobodyToReach, this);
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path =
        QFileDialog::getSaveFileName(this, ui->pdfButton->text(), QDir(folder).filePath(QStringLiteral("to_reach.pdf")),
                                     QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) return;
    QString error;
    if (!reports::renderReportToPdf(toReachReport(), path, &error)) showMessage(fileNotSaved, this);
}

} // namespace pexa
