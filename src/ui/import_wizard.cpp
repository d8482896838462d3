/*
 * Takes a delimited text file into a database table in three steps, with the widgets themselves
 * holding the user's choices. layout() rebuilds the settings from those widgets whenever they are
 * needed, and showLayout() does the reverse for the starting setup and for a loaded profile. The
 * first lines of the file, kept in preview_, feed the sample column of the mapping grid. QWizard
 * asks validateCurrentPage() before it leaves a page going forward, and on the last page that call
 * performs the import itself.
 */
#include "ui/import_wizard.h"

#include "kit/import_profile.h"
#include "ui/guard.h"
#include "ui/import_progress.h"
#include "ui/message.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWizardPage>

namespace pexa {

namespace {
// These are the page ids. QWizard starts at the lowest and by default goes on to the next higher
// one, so their numeric order is the order of the steps.
enum Page { FilePage, MappingPage, RunPage };
constexpr int previewLines = 12;

const QString noFile = QStringLiteral("กรุณาเลือกไฟล์ที่จะนำเข้า");
const QString unreadable = QStringLiteral("อ่านไฟล์ไม่ได้\n%1");
const QString badDelimiter = QStringLiteral("ตัวคั่นฟิลด์ต้องเป็นตัวอักษร 1 ตัว");
const QString nothingMapped = QStringLiteral("ยังไม่ได้เลือกฟิลด์ของไฟล์ให้คอลัมน์ใดเลย");
const QString badName =
    QStringLiteral("ชื่อชุดค่านำเข้าใช้ไม่ได้: ต้องไม่ว่าง ยาวไม่เกิน 60 ตัวอักษร และไม่มีตัวอักษร \\ / : * ? \" < > |");
const QString savedText = QStringLiteral("บันทึกชุดค่านำเข้า \"%1\" เรียบร้อยแล้ว");
const QString loadedText = QStringLiteral("โหลดชุดค่านำเข้า \"%1\" เรียบร้อยแล้ว");
const QString deletedText = QStringLiteral("ลบชุดค่านำเข้า \"%1\" เรียบร้อยแล้ว");
const QString profileFailed = QStringLiteral("ชุดค่านำเข้า \"%1\": %2");
const QString importedText = QStringLiteral("นำเข้าข้อมูลเรียบร้อยแล้ว %1 แถว");
// %1 takes the stored row count, %2 the line that stopped the import and %3 the reason, which is
// the order of the arg() calls in runImport().
const QString stoppedText = QStringLiteral("นำเข้าได้ %1 แถว แล้วหยุดที่บรรทัดที่ %2 ของไฟล์\n%3\n"
                                           "แถวที่นำเข้าก่อนบรรทัดนี้ยังอยู่ในตาราง");
const QString stopRule = QStringLiteral("เมื่อพบแถวที่นำเข้าไม่ได้ การนำเข้าจะหยุดทันที "
                                        "แถวก่อนหน้านั้นที่นำเข้าแล้วจะยังอยู่");

QString encodingText(delimited::Encoding e) {
    switch (e) {
    case delimited::Encoding::Utf8:
        return QStringLiteral("UTF-8");
    case delimited::Encoding::Windows874:
        return QStringLiteral("ภาษาไทย Windows-874 (TIS-620)");
    case delimited::Encoding::Detect:
        break;
    }
    return QStringLiteral("ตรวจหาเอง (UTF-8 หรือ Windows-874)");
}

// A null QChar stands for "not set" in a layout and becomes empty text, so the edit box is blank
// instead of holding a null character.
QString charText(QChar c) {
    return c.isNull() ? QString() : QString(c);
}

QChar firstChar(const QLineEdit* e) {
    const QString t = e->text();
    return t.isEmpty() ? QChar() : t.front();
}

// Callers use the result without a null check, so each grid row must carry a QSpinBox in column 1,
// as buildMappingPage() sets up.
QSpinBox* fieldSpin(QTableWidget* grid, int row) {
    return qobject_cast<QSpinBox*>(grid->cellWidget(row, 1));
}
} // namespace

ImportWizard::ImportWizard(ImportWizardSetup setup, QWidget* parent) : QWizard(parent), setup_(std::move(setup)) {
    setObjectName(QStringLiteral("importWizard"));
    setWindowTitle(setup_.title);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setButtonText(QWizard::BackButton, QStringLiteral("< ย้อนกลับ"));
    setButtonText(QWizard::NextButton, QStringLiteral("ถัดไป >"));
    // Finish carries the import caption because pressing it makes QWizard call
    // validateCurrentPage(), which runs the import on the last page.
    setButtonText(QWizard::FinishButton, QStringLiteral("นำเข้า"));
    setButtonText(QWizard::CancelButton, QStringLiteral("ยกเลิก"));
    // Readable whatever screen opens it: the screens' white text must not reach the wizard.
    setStyleSheet(
        QStringLiteral("QWizard, QWizard QWidget { color: #1d1d1f; font-family: \"Segoe UI\"; font-size: 15px; }\n"
                       "QWizard { background-color: #f4f5f8; }\n"
                       "QLineEdit, QComboBox, QSpinBox, QPlainTextEdit, QTableWidget { background: white; }\n"
                       "QPushButton { background-color: #e4e7ee; border: 1px solid #8d97ab; border-radius: 3px; "
                       "padding: 5px 14px; }\n"
                       "QPushButton:pressed { background-color: #c9cfdb; }\n"
                       "QLabel#noteLabel, QLabel#stopLabel { color: #9c3d00; }\n"));
    resize(900, 640);

    // The casts hold because each builder creates a QWizardPage behind its QWidget return type.
    // setup_ must be filled before this, as the builders read its columns and its note.
    setPage(FilePage, static_cast<QWizardPage*>(buildFilePage()));
    setPage(MappingPage, static_cast<QWizardPage*>(buildMappingPage()));
    setPage(RunPage, static_cast<QWizardPage*>(buildRunPage()));
    // Needs the widgets of the file page and the mapping page, so it comes after the builders; its
    // setters already fire the connected refreshes.
    showLayout(setup_.layout);
    refreshProfileNames();
}

ImportWizard::~ImportWizard() = default;

QWidget* ImportWizard::buildFilePage() {
    auto* page = new QWizardPage;
    page->setObjectName(QStringLiteral("filePage"));
    page->setTitle(QStringLiteral("1. เลือกไฟล์ที่จะนำเข้า"));
    auto* layout = new QVBoxLayout(page);

    auto* row = new QHBoxLayout;
    fileEdit_ = new QLineEdit;
    fileEdit_->setObjectName(QStringLiteral("fileEdit"));
    fileEdit_->setPlaceholderText(QStringLiteral("ไฟล์ข้อความ (.txt) ที่คั่นฟิลด์ด้วยตัวคั่น"));
    auto* browse = new QPushButton(QStringLiteral("เลือกไฟล์..."));
    browse->setObjectName(QStringLiteral("browseButton"));
    row->addWidget(fileEdit_, 1);
    row->addWidget(browse);
    layout->addLayout(row);

    auto* form = new QFormLayout;
    encodingBox_ = new QComboBox;
    encodingBox_->setObjectName(QStringLiteral("encodingBox"));
    for (auto e : {delimited::Encoding::Detect, delimited::Encoding::Windows874, delimited::Encoding::Utf8})
        encodingBox_->addItem(encodingText(e), int(e));
    form->addRow(QStringLiteral("การเข้ารหัสตัวอักษร"), encodingBox_);
    encodingLabel_ = new QLabel;
    encodingLabel_->setObjectName(QStringLiteral("encodingLabel"));
    form->addRow(QString(), encodingLabel_);
    layout->addLayout(form);

    layout->addWidget(new QLabel(QStringLiteral("บรรทัดแรก ๆ ของไฟล์")));
    previewText_ = new QPlainTextEdit;
    previewText_->setObjectName(QStringLiteral("previewText"));
    previewText_->setReadOnly(true);
    previewText_->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(previewText_, 1);

    connect(browse, &QPushButton::clicked, this, guarded(this, &ImportWizard::browse));
    connect(fileEdit_, &QLineEdit::editingFinished, this, guarded(this, &ImportWizard::refreshPreview));
    connect(encodingBox_, &QComboBox::currentIndexChanged, this, guarded(this, &ImportWizard::refreshPreview));
    return page;
}

QWidget* ImportWizard::buildMappingPage() {
    auto* page = new QWizardPage;
    page->setObjectName(QStringLiteral("mappingPage"));
    page->setTitle(QStringLiteral("2. รูปแบบไฟล์และการจับคู่ฟิลด์กับคอลัมน์"));
    auto* layout = new QHBoxLayout(page);

    auto* left = new QVBoxLayout;
    auto* settings = new QGroupBox(QStringLiteral("รูปแบบไฟล์"));
    auto* form = new QFormLayout(settings);
    auto edit = [&](const char* name, const QString& caption, int maxLength) {
        auto* e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        if (maxLength > 0) e->setMaxLength(maxLength);
        form->addRow(caption, e);
        return e;
    };
    delimiterEdit_ = edit("delimiterEdit", QStringLiteral("ตัวคั่นฟิลด์"), 1);
    qualifierBox_ = new QComboBox;
    qualifierBox_->setObjectName(QStringLiteral("qualifierBox"));
    qualifierBox_->addItem(QStringLiteral("ไม่มี"), QString());
    qualifierBox_->addItem(QStringLiteral("\""), QStringLiteral("\""));
    qualifierBox_->addItem(QStringLiteral("'"), QStringLiteral("'"));
    form->addRow(QStringLiteral("เครื่องหมายคร่อมข้อความ"), qualifierBox_);
    firstRowSpin_ = new QSpinBox;
    firstRowSpin_->setObjectName(QStringLiteral("firstRowSpin"));
    firstRowSpin_->setRange(1, 1000);
    form->addRow(QStringLiteral("แถวข้อมูลแรก"), firstRowSpin_);
    dateFormatEdit_ = edit("dateFormatEdit", QStringLiteral("รูปแบบวันที่"), 30);
    dateFormatEdit_->setToolTip(QStringLiteral("yyyy = ปี ค.ศ., MM = เดือน, dd = วัน เช่น yyyyMMdd"));
    decimalEdit_ = edit("decimalEdit", QStringLiteral("จุดทศนิยม"), 1);
    thousandsEdit_ = edit("thousandsEdit", QStringLiteral("ตัวคั่นหลักพัน"), 1);
    trueEdit_ = edit("trueEdit", QStringLiteral("ค่าจริง"), 20);
    falseEdit_ = edit("falseEdit", QStringLiteral("ค่าเท็จ"), 20);
    left->addWidget(settings);

    auto* profiles = new QGroupBox(QStringLiteral("ชุดค่านำเข้าที่บันทึกไว้"));
    auto* profileLayout = new QVBoxLayout(profiles);
    profileBox_ = new QComboBox;
    profileBox_->setObjectName(QStringLiteral("profileBox"));
    profileBox_->setEditable(true);
    profileBox_->setInsertPolicy(QComboBox::NoInsert);
    profileBox_->lineEdit()->setPlaceholderText(QStringLiteral("ชื่อชุดค่านำเข้า"));
    profileLayout->addWidget(profileBox_);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a dialog are auto-default, so Enter in a field could otherwise press one
        // of these in place of the wizard's own button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    auto* save = button("saveProfileButton", QStringLiteral("บันทึก"));
    auto* load = button("loadProfileButton", QStringLiteral("โหลด"));
    auto* remove = button("deleteProfileButton", QStringLiteral("ลบ"));
    profileLayout->addLayout(buttons);
    left->addWidget(profiles);
    auto* stop = new QLabel(stopRule);
    stop->setObjectName(QStringLiteral("stopLabel"));
    stop->setWordWrap(true);
    left->addWidget(stop);
    left->addStretch(1);
    layout->addLayout(left);

    mappingGrid_ = new QTableWidget(0, 3);
    mappingGrid_->setObjectName(QStringLiteral("mappingGrid"));
    mappingGrid_->setHorizontalHeaderLabels(
        {QStringLiteral("คอลัมน์"), QStringLiteral("ฟิลด์ที่"), QStringLiteral("ค่าในแถวข้อมูลแรก")});
    mappingGrid_->verticalHeader()->setDefaultSectionSize(30);
    mappingGrid_->horizontalHeader()->setStretchLastSection(true);
    mappingGrid_->setColumnWidth(0, 200);
    mappingGrid_->setColumnWidth(1, 80);
    mappingGrid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Grid row n stands for setup_.layout.fields[n]. layout() and showLayout() index by that, so
    // rows must not be sorted, added or removed later.
    for (const delimited::Field& f : setup_.layout.fields) {
        const int row = mappingGrid_->rowCount();
        mappingGrid_->insertRow(row);
        mappingGrid_->setItem(row, 0, new QTableWidgetItem(f.column));
        auto* spin = new QSpinBox;
        spin->setRange(0, 999);
        // The minimum, 0, is shown as "-" and means the column is not imported.
        spin->setSpecialValueText(QStringLiteral("-"));
        mappingGrid_->setCellWidget(row, 1, spin);
        // The empty item has to exist, since refreshSamples() sets its text without a null check.
        mappingGrid_->setItem(row, 2, new QTableWidgetItem);
        connect(spin, &QSpinBox::valueChanged, this, guarded(this, &ImportWizard::refreshSamples));
    }
    layout->addWidget(mappingGrid_, 1);

    connect(save, &QPushButton::clicked, this,
            guarded([this] { saveProfile(profileBox_->currentText().trimmed()); }));
    connect(load, &QPushButton::clicked, this,
            guarded([this] { loadProfile(profileBox_->currentText().trimmed()); }));
    connect(remove, &QPushButton::clicked, this,
            guarded([this] { deleteProfile(profileBox_->currentText().trimmed()); }));
    for (QLineEdit* e : {delimiterEdit_, thousandsEdit_})
        connect(e, &QLineEdit::textChanged, this, guarded(this, &ImportWizard::refreshSamples));
    connect(qualifierBox_, &QComboBox::currentIndexChanged, this, guarded(this, &ImportWizard::refreshSamples));
    connect(firstRowSpin_, &QSpinBox::valueChanged, this, guarded(this, &ImportWizard::refreshSamples));
    return page;
}

QWidget* ImportWizard::buildRunPage() {
    auto* page = new QWizardPage;
    page->setObjectName(QStringLiteral("runPage"));
    page->setTitle(QStringLiteral("3. นำเข้าข้อมูล"));
    page->setFinalPage(true);
    auto* layout = new QVBoxLayout(page);
    summaryLabel_ = new QLabel;
    summaryLabel_->setObjectName(QStringLiteral("summaryLabel"));
    summaryLabel_->setWordWrap(true);
    summaryLabel_->setTextFormat(Qt::PlainText);
    layout->addWidget(summaryLabel_);
    auto* note = new QLabel(setup_.note + (setup_.note.isEmpty() ? QString() : QStringLiteral("\n")) + stopRule);
    note->setObjectName(QStringLiteral("noteLabel"));
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("กด \"นำเข้า\" เพื่อเริ่ม")));
    return page;
}

void ImportWizard::setFileName(const QString& path) {
    fileEdit_->setText(QDir::toNativeSeparators(path));
    // setText() does not emit editingFinished, the signal that refreshes the preview after typing,
    // so the refresh is called here.
    refreshPreview();
}

// Gives the path with forward slashes, undoing the native separators shown in the box, and without
// outer spaces; a box of spaces counts as no file.
QString ImportWizard::fileName() const {
    return QDir::fromNativeSeparators(fileEdit_->text().trimmed());
}

void ImportWizard::browse() {
    const QString start = fileName().isEmpty() ? QString() : QFileInfo(fileName()).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("เลือกไฟล์ที่จะนำเข้า"), start,
                                                        QStringLiteral("ไฟล์ข้อความ (*.txt *.text *.csv);;ทุกไฟล์ (*)"));
    if (!chosen.isEmpty()) setFileName(chosen);
}

void ImportWizard::refreshPreview() {
    // Cleared before anything can fail, so an empty name or an unreadable file leaves no lines of
    // the previous file behind.
    preview_.clear();
    previewText_->clear();
    encodingLabel_->clear();
    if (fileName().isEmpty()) return;
    delimited::Encoding used = delimited::Encoding::Utf8;
    QString error;
    const auto wanted = delimited::Encoding(encodingBox_->currentData().toInt());
    if (!delimited::readFirstLines(fileName(), wanted, previewLines, &preview_, &used, &error)) {
        encodingLabel_->setText(error);
        return;
    }
    previewText_->setPlainText(preview_.join(u'\n'));
    encodingLabel_->setText(QStringLiteral("อ่านเป็น ") + encodingText(used));
    refreshSamples();
}

void ImportWizard::refreshSamples() {
    // layout() reads the mapping page's widgets, so there is nothing to do until its grid exists.
    if (!mappingGrid_) return;
    const delimited::Layout l = layout();
    // Data rows count from 1 and preview_ from 0: first row 2 samples preview_[1]. Row 13 gives
    // index 12, past the 12 lines read, so the samples are blank.
    const int index = firstRowSpin_->value() - 1;
    const QStringList parts = index >= 0 && index < preview_.size() && !l.delimiter.isNull()
                                  ? delimited::splitLine(preview_[index], l)
                                  : QStringList();
    for (int row = 0; row < mappingGrid_->rowCount(); ++row) {
        const int field = fieldSpin(mappingGrid_, row)->value();
        // File fields also count from 1, so field 3 shows parts[2]. Field 0, or a number beyond
        // the fields of this line, shows nothing.
        mappingGrid_->item(row, 2)->setText(field > 0 && field <= parts.size() ? parts[field - 1] : QString());
    }
}

delimited::Layout ImportWizard::layout() const {
    // Starting from the setup's layout keeps whatever the lines below do not set.
    delimited::Layout l = setup_.layout;
    l.delimiter = firstChar(delimiterEdit_);
    const QString q = qualifierBox_->currentData().toString();
    l.qualifier = q.isEmpty() ? QChar() : q.front();
    l.firstDataLine = firstRowSpin_->value();
    l.encoding = delimited::Encoding(encodingBox_->currentData().toInt());
    l.dateFormat = dateFormatEdit_->text().trimmed();
    // An empty box falls back to a point, whereas an empty thousands box leaves that separator
    // null.
    l.decimalPoint = firstChar(decimalEdit_).isNull() ? QChar(u'.') : firstChar(decimalEdit_);
    l.thousandsSeparator = firstChar(thousandsEdit_);
    l.trueText = trueEdit_->text().trimmed();
    l.falseText = falseEdit_->text().trimmed();
    // With three rows set to 1, 0 and 3 the result holds two entries, for the first and third
    // columns, reading file fields 1 and 3.
    l.fields.clear();
    for (int row = 0; row < mappingGrid_->rowCount(); ++row) {
        const int field = fieldSpin(mappingGrid_, row)->value();
        if (field <= 0) continue;
        delimited::Field f = setup_.layout.fields[row];
        f.field = field;
        l.fields << f;
    }
    return l;
}

// Setters that change a value fire the connected refreshes while the rest is still old; the
// refreshSamples() at the end works from the finished state and also runs when nothing changed.
void ImportWizard::showLayout(const delimited::Layout& l) {
    delimiterEdit_->setText(charText(l.delimiter));
    const int q = qualifierBox_->findData(charText(l.qualifier));
    // A qualifier that is not among the offered entries selects the first one, which stands for
    // none.
    qualifierBox_->setCurrentIndex(q >= 0 ? q : 0);
    firstRowSpin_->setValue(l.firstDataLine);
    encodingBox_->setCurrentIndex(qMax(0, encodingBox_->findData(int(l.encoding))));
    dateFormatEdit_->setText(l.dateFormat);
    decimalEdit_->setText(charText(l.decimalPoint));
    thousandsEdit_->setText(charText(l.thousandsSeparator));
    trueEdit_->setText(l.trueText);
    falseEdit_->setText(l.falseText);
    for (int row = 0; row < mappingGrid_->rowCount(); ++row) {
        const QString column = setup_.layout.fields[row].column;
        int field = 0;
        // Columns match by name, so the layout may list them in another order. A field number
        // above 0 is used as it is; otherwise the position counts, so the third entry with number
        // 0 gets field 3. A column the layout lacks stays at 0, and for a repeated name the last
        // entry wins.
        for (qsizetype i = 0; i < l.fields.size(); ++i)
            if (l.fields[i].column == column) field = l.fields[i].field > 0 ? l.fields[i].field : int(i + 1);
        fieldSpin(mappingGrid_, row)->setValue(field);
    }
    refreshSamples();
}

void ImportWizard::refreshProfileNames(const QString& select) {
    profileBox_->clear();
    profileBox_->addItems(delimited::profileNames(setup_.kind));
    // Comes last because filling an empty box selects its first name; this puts back the requested
    // name, or a blank when none is given.
    profileBox_->setEditText(select);
}

bool ImportWizard::saveProfile(const QString& name) {
    if (!delimited::isValidProfileName(name)) {
        showMessage(badName, this);
        return false;
    }
    QString error;
    // What is saved is the current state of the pages, without the columns set to 0.
    if (!delimited::saveProfile(setup_.kind, name, layout(), &error)) {
        showMessage(profileFailed.arg(name, error), this);
        return false;
    }
    refreshProfileNames(name);
    showMessage(savedText.arg(name), this);
    return true;
}

bool ImportWizard::loadProfile(const QString& name) {
    if (!delimited::isValidProfileName(name)) {
        showMessage(badName, this);
        return false;
    }
    QString error;
    // The pages change only after this succeeds, so a failed load leaves the user's settings as
    // they were.
    const auto loaded = delimited::loadProfile(setup_.kind, name, setup_.layout, &error);
    if (!loaded) {
        showMessage(profileFailed.arg(name, error), this);
        return false;
    }
    showLayout(*loaded);
    // Changing the encoding box already refreshes the preview through its signal; this call covers
    // a profile whose encoding equals the current one.
    refreshPreview();
    showMessage(loadedText.arg(name), this);
    return true;
}

bool ImportWizard::deleteProfile(const QString& name) {
    if (!delimited::isValidProfileName(name)) {
        showMessage(badName, this);
        return false;
    }
    QString error;
    if (!delimited::removeProfile(setup_.kind, name, &error)) {
        showMessage(profileFailed.arg(name, error), this);
        return false;
    }
    // Only the list and the name box are reset; the settings on the pages stay, even if they came
    // from the deleted profile.
    refreshProfileNames();
    showMessage(deletedText.arg(name), this);
    return true;
}

// QWizard calls this when a page is reached with Next. The samples and the summary are rebuilt
// then, so changes made after going back to an earlier page show up.
void ImportWizard::initializePage(int id) {
    QWizard::initializePage(id);
    if (id == MappingPage) refreshSamples();
    if (id == RunPage) {
        const delimited::Layout l = layout();
        summaryLabel_->setText(QStringLiteral("ไฟล์: %1\nนำเข้าลงตาราง: %2\nคอลัมน์ที่นำเข้า: %3 คอลัมน์ "
                                              "เริ่มที่แถว %4")
                                   .arg(QDir::toNativeSeparators(fileName()), setup_.target.table)
                                   .arg(l.fields.size())
                                   .arg(l.firstDataLine));
    }
}

bool ImportWizard::validateCurrentPage() {
    // An error thrown on the way (a lost connection) is shown and the page stays.
    bool ok = false;
    // The returns inside the switch leave just this lambda. ok gets the result of runImport() only
    // once it has returned, so an exception from the import leaves ok false.
    runGuarded([&] {
        switch (currentId()) {
        case FilePage: {
            QStringList lines;
            QString error;
            if (fileName().isEmpty())
                showMessage(noFile, this);
            else if (!delimited::readFirstLines(fileName(), delimited::Encoding::Utf8, 1, &lines, nullptr, &error))
                showMessage(unreadable.arg(error), this);
            else
                ok = true;
            // Reads the accepted file again with the chosen encoding, so the next page takes its
            // samples from it.
            if (ok) refreshPreview();
            return;
        }
        case MappingPage:
            // The box holds at most one character, so this fails just for an empty one. The text
            // is not trimmed, so a space or a tab is accepted.
            if (delimiterEdit_->text().size() != 1)
                showMessage(badDelimiter, this);
            else if (layout().fields.isEmpty())
                showMessage(nothingMapped, this);
            else
                ok = true;
            return;
        case RunPage:
            ok = runImport();
            return;
        default:
            ok = true;
            return;
        }
    });
    return ok;
}

bool ImportWizard::runImport() {
    // Reset first, so an import that throws leaves ran() false and no result from an earlier
    // attempt.
    ran_ = false;
    result_ = ImportResult();
    {
        // The inner block destroys the progress window before a message opens, and also when the
        // import throws.
        ImportProgressWindow progress(this);
        result_ = importDelimitedFile(fileName(), layout(), setup_.target, progress.callback(), setup_.connection);
    }
    // Set once the import has returned, even if it stopped at a bad line; success is for
    // result().complete() to tell.
    ran_ = true;
    if (result_.complete())
        showMessage(importedText.arg(result_.stored), this);
    else
        showErrorBox(stoppedText.arg(result_.stored).arg(result_.badLine).arg(result_.problem));
    // Either way the rows stored stay; the wizard is done.
    return true;
}

} // namespace pexa
