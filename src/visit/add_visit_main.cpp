/*
 * Turns one press of a complaint button into a complete visit. Each complaint ties a memo, a
 * diagnosis box and a button to one drug-set table. complaintClicked() copies these inputs into
 * the public members and checks the required fields; import() then reads the members, finds the
 * patient's latest screening, asks for confirmation and passes everything to
 * addVisitWithDrugSet(). The provider and department codes are kept up to date by their lookup
 * boxes instead. On the first show the drug-set editor opens before the lists and memos are
 * filled.
 */
#include "visit/add_visit_main.h"
#include "ui/guard.h"

#include "ui/message.h"
#include "ui/space_search.h"
#include "data/helper_tables.h"
#include "data/sql.h"
#include "data/vn.h"
#include "search/code_search.h"
#include "ui/lookup_box.h"
#include "ui_add_visit_main.h"
#include "visit/add_drug_in_add_visit.h"
#include "search/search_pt.h"

#include <QDateTime>

namespace pexa {

namespace {
const QString requiredMessage = QStringLiteral("กรุณาอย่าให้ช่องที่มี *** มีค่าว่าง กรุณากรอกให้ครบถ้วน");
const QString sameDayMessage = QStringLiteral("ผู้ป่วยรายนี้ ได้รับบริการในวันนี้ไปแล้ว กรุณาให้บริการในวันอื่น");
// Our own line under the settings after a visit was added.
const QString visitAddedText = QStringLiteral("เพิ่ม Visit เรียบร้อยแล้ว\nVN %1\nHN %2 %3\nDx %4 ยา/ค่าบริการ %5 รายการ");
const QString noScreeningMessage =
    QStringLiteral("ไม่พบข้อมูลการคัดกรองของผู้ป่วยรายนี้ จึงเพิ่ม Visit ไม่ได้ กรุณาลงทะเบียนผู้ป่วยในระบบก่อน");
} // namespace

TAdd_visit_mainFrm::TAdd_visit_mainFrm(QWidget* parent) : Screen(parent), ui(std::make_unique<Ui::TAdd_visit_mainFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TAdd_visit_mainFrm"));
    ui->Image1->setIcon(QStringLiteral("close"));
    ui->Image2->setIcon(QStringLiteral("herb"), 40);
    setBackground(ui->Panel1, winColor(10485760));
    setBackground(ui->Panel2, winColor(8388672));
    setBackground(ui->Panel3, winColor(15944532));
    initScreen(QColor(0x87, 0xce, 0xeb), 245);

    // Another complaint needs an entry here and a table that isDrugSetTable() accepts; otherwise
    // import() returns without a message.
    complaints_ = {
        {ui->cxMemo1, ui->Edit4, ui->cxButton6, helper_table::drugCommonCold, QStringLiteral("ไข้ ไอ น้ำมูก เป็นมา 2 วัน"),
         QStringLiteral("J00")},
        {ui->cxMemo2, ui->Edit5, ui->cxButton2, helper_table::drugMuscleStrain,
         QStringLiteral("ปวดกล้ามเนื้อ เป็นมา 2 วัน"), QStringLiteral("M626")},
        {ui->cxMemo3, ui->Edit6, ui->cxButton4, helper_table::drugDyspepsia,
         QStringLiteral("ปวด จจุก แน่นท้อง เป็นมา 1 วัน"), QStringLiteral("K30")},
        {ui->cxMemo4, ui->Edit7, ui->cxButton5, helper_table::drugDizziness,
         QStringLiteral("วิงเวียนศรีษะ ปวดศรีษะ เป็นมา 2 วัน"), QStringLiteral("R42")},
        {ui->cxMemo5, ui->Edit8, ui->cxButton7, helper_table::drugHeadache, QStringLiteral("ปวดศรีษะ เป็นมา 1 วัน"),
         QStringLiteral("R5100")},
        {ui->cxMemo6, ui->Edit9, ui->cxButton8, helper_table::drugScleritis,
         QStringLiteral("ขัดเคืองตา คัน เป็นมา 2 วัน"), QStringLiteral("H150")},
    };
    for (const Complaint& c : complaints_) {
        c.code->setText(c.designedCode);
        // The complaint is captured by value, so the handler does not depend on the loop's
        // reference.
        connect(c.button, &QPushButton::clicked, this, guarded([this, c]() { complaintClicked(c); }));
        openSearchOnSpace(c.code, [this]() {
            TIcd10_SearchFrm search(this);
            search.exec();
            return search.icd10_code_;
        });
    }

    attachPatientSearch(ui->Edit1);
    enterMovesOn({ui->Edit1, ui->Edit2});
    connect(ui->Edit1, &QLineEdit::textChanged, this, guarded(this, &TAdd_visit_mainFrm::Edit1Change));
    // The codes of the rows chosen, never another row's with the same name.
    connect(ui->cxLookupComboBox1, &LookupBox::keyChanged, this, guarded([this](const QString& code) { se_doctor_ = code; }));
    connect(ui->cxLookupComboBox2, &LookupBox::keyChanged, this, guarded([this](const QString& code) { SpcltyId_ = code; }));
    connect(ui->cxButton1, &QPushButton::clicked, this, guarded([this]() { ui->cxTimeEdit1->setTime(QTime::currentTime()); }));
    connect(ui->cxButton3, &QPushButton::clicked, this, guarded([this]() { ui->cxDateEdit3->setDate(QDate::currentDate()); }));
    connect(ui->Image2, &ClickableImage::clicked, this, guarded(this, &TAdd_visit_mainFrm::Image2Click));
}

TAdd_visit_mainFrm::~TAdd_visit_mainFrm() = default;

void TAdd_visit_mainFrm::formShow() {
    // Later shows return here, so they keep the loaded lists and the texts and codes the user has
    // edited, and do not open the editor again. The flag is set before the editor runs its own
    // event loop, so another show during that time also stops here.
    if (shownOnce_) return;
    shownOnce_ = true;
    // Must come before the editor, which reads the common-cold table as soon as it is shown.
    ensureHelperTable(helper_table::drugCommonCold);
    // The sets are checked before work starts.
    Image2Click();
    // exec() has returned by now, so the memos and lists are filled only once the editor is
    // closed.
    for (const Complaint& c : complaints_) c.memo->setPlainText(c.text);
    loadLists();
}

void TAdd_visit_mainFrm::Image2Click() {
    TAdd_drug_inAdd_visitFrm editor(this);
    editor.exec();
}

void TAdd_visit_mainFrm::loadLists() {
    ui->cxLookupComboBox1->fill(sql::select(conn::healthCentre, QStringLiteral("SELECT code, name FROM doctor WHERE active = 'y'")),
                                QStringLiteral("name"), QStringLiteral("code"));
    ui->cxLookupComboBox2->fill(sql::select(conn::healthCentre, QStringLiteral("SELECT spclty, name FROM spclty")),
                                QStringLiteral("name"), QStringLiteral("spclty"));
    // Cleared after filling, so a key reported while the lists load does not count as the user's
    // choice.
    se_doctor_.clear();
    SpcltyId_.clear();
}

// Runs on every change of the HN text, typed or set by code. The old name and right are cleared
// first, so an HN that is not found never shows the previous patient's.
void TAdd_visit_mainFrm::Edit1Change() {
    ui->Edit2->clear();
    ui->cxLabel11->clear();
    const QString hn = ui->Edit1->text();
    // An emptied box leaves the status line alone; only a new HN or a button press clears it.
    if (hn.isEmpty()) return;
    // The next patient: the line about the last visit has been read.
    ui->lblStatus->clear();
    // name_ is the person's name, while name is that of the pttype row. The LEFT JOIN still finds
    // a patient whose pttype has no match, with an empty name for it.
    const auto r = sql::lookUp(conn::healthCentre,
                              QStringLiteral("SELECT person.cid, ") + sql::personNameSql(QStringLiteral("person")) +
                                  QStringLiteral(" AS name_, person.patient_hn, pttype.name, person.pttype_no "
                                             "FROM person LEFT JOIN pttype ON pttype.pttype = person.pttype "
                                             "WHERE person.patient_hn = ?"),
                              hn);
    if (!r) return;
    ui->Edit2->setText(r->text(QStringLiteral("name_")));
    ui->cxLabel11->setText(r->text(QStringLiteral("name")));
}

void TAdd_visit_mainFrm::complaintClicked(const Complaint& c) {
    ui->lblStatus->clear();
    cc_pt_ = c.memo->toPlainText();
    icd10_ = c.code->text().trimmed();
    table_drug_dx_ = c.table;
    // Midnight stands for a time not filled in, so a visit at exactly 00:00:00 is refused, while
    // 00:00:01 passes.
    const bool missing = ui->Edit1->text().trimmed().isEmpty() || se_doctor_.isEmpty() ||
                         SpcltyId_.isEmpty() || ui->cxDateEdit3->isEmpty() ||
                         ui->cxTimeEdit1->time() == QTime(0, 0, 0);
    if (missing) {
        showMessage(requiredMessage, this);
        return;
    }
    import();
}

void TAdd_visit_mainFrm::import() {
    const QString& c = conn::healthCentre;
    // Only one of the six set tables can be read from.
    if (!helper_table::isDrugSetTable(table_drug_dx_)) return;

    // The stamp is the moment of the press, before the question is answered; the VN takes a later
    // time of its own.
    const QDateTime started = QDateTime::currentDateTime();
    const QString stamp = started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString hn = ui->Edit1->text().trimmed();
    const QString vstdate = ui->cxDateEdit3->isoText();
    const QString vsttime = ui->cxTimeEdit1->time().toString(QStringLiteral("HH:mm:ss"));
    // The latest screening supplies the person id, the HN, the signs and the pttype of the new
    // visit, so a patient without one cannot go on.
    const auto screening = latestScreeningByHn(hn);
    // The day compared is the chosen visit date, not today: with the 15th chosen on the 20th, a
    // visit of the 15th blocks and one of the 20th does not. The INNER JOIN leaves out screenings
    // that have no ovst row.
    const auto sameDay = sql::first(c,
                                    QStringLiteral("SELECT opdscreen.vn, opdscreen.hn, opdscreen.vstdate, ovst.doctor, ovst.spclty "
                                                   "FROM opdscreen INNER JOIN ovst ON ovst.vn = opdscreen.vn "
                                                   "WHERE opdscreen.hn = ? AND opdscreen.vstdate = ? "
                                                   "ORDER BY opdscreen.vn DESC LIMIT 1"),
                                    {hn, vstdate});
    if (!screening) {
        showMessage(noScreeningMessage, this);
        return;
    }
    if (!askYesNo(QStringLiteral("ยืนยัน นำเข้าข้อมูล"), this)) return;
    // Looked up before the question but reported only after a yes; a no ends without this message.
    if (sameDay) {
        showMessage(sameDayMessage, this);
        return;
    }

    VisitParams p;
    p.person_id = screening->person_id;
    p.hn = screening->patient_hn;
    p.vstdate = vstdate;
    p.vsttime = vsttime;
    p.stamp = stamp;
    p.doctor = se_doctor_;
    p.spclty = SpcltyId_;
    p.cc = cc_pt_;
    p.signs = screening->signs;
    p.diagnosis = icd10_;
    // The VN is of the current moment; one taken by another workstation in the same second makes
    // the whole visit again with the next second's.
    const AddedVisit added = addVisitWithDrugSet(QDateTime::currentDateTime(), p, table_drug_dx_, screening->pttype);
    const VisitNumber& number = added.number;
    // The arg() call that takes several texts accepts strings only, so this number goes in through
    // a second arg(), which fills the remaining %5.
    const int items = added.items;
    vn_eng_ = number.vn_eng_;
    vn_thai_ = number.vn_thai_;
    // Read before the HN box is emptied, because that runs Edit1Change(), which clears Edit2.
    const QString name = ui->Edit2->text();
    // An empty HN makes the next press fail the required check, so a second press does not add the
    // same visit again. The provider, department, date and time stay for the next patient.
    ui->Edit1->clear();
    // Said without stopping the work; the line stays until the next patient or the next press.
    ui->lblStatus->setText(visitAddedText.arg(vn_thai_, hn, name, icd10_).arg(items));
}

} // namespace pexa
