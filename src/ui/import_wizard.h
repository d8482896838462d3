#pragma once

#include "data/table_import.h"
#include "kit/delimited_text.h"

#include <QWizard>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTableWidget;

namespace pexa {

// What an import wizard loads and where.
struct ImportWizardSetup {
    QString title;                  // the window's title
    QString kind;                   // the folder of its saved profiles (the table's name)
    delimited::Layout layout;       // the settings, and every destination column in file order
    ImportTarget target{QString()}; // the table and how rows go in
    QString connection = conn::healthCentre;
    QString note; // on the last page: what becomes of the rows already there
};

// The delimited-text import wizard: choose the file and see its first lines; set the separator,
// qualifier, first data row, date, number and true/false formats and which field of the file goes
// into each column (0: not imported), save, load and delete these as named profiles; run the
// import with the "Importing..." progress. The import stops at the first line that cannot be stored;
// the lines before it stay.
class ImportWizard : public QWizard {
    Q_OBJECT
public:
    explicit ImportWizard(ImportWizardSetup setup, QWidget* parent = nullptr);
    ~ImportWizard() override;

    void setFileName(const QString& path);
    QString fileName() const;
    // The settings and the imported columns as the pages show them.
    delimited::Layout layout() const;
    // Shows a layout's settings and mapping (columns it leaves out are not imported).
    void showLayout(const delimited::Layout& layout);

    // The profile buttons; each tells the user in the message form what it did or why not.
    bool saveProfile(const QString& name);
    bool loadProfile(const QString& name);
    bool deleteProfile(const QString& name);

    // How the last import ended; whether one ran.
    const ImportResult& result() const { return result_; }
    bool ran() const { return ran_; }

protected:
    bool validateCurrentPage() override;
    void initializePage(int id) override;

private:
    QWidget* buildFilePage();
    QWidget* buildMappingPage();
    QWidget* buildRunPage();
    void browse();
    void refreshPreview();
    void refreshSamples();
    void refreshProfileNames(const QString& select = {});
    bool runImport();

    ImportWizardSetup setup_;
    ImportResult result_;
    bool ran_ = false;
    QStringList preview_;

    QLineEdit* fileEdit_ = nullptr;
    QComboBox* encodingBox_ = nullptr;
    QLabel* encodingLabel_ = nullptr;
    QPlainTextEdit* previewText_ = nullptr;
    QLineEdit* delimiterEdit_ = nullptr;
    QComboBox* qualifierBox_ = nullptr;
    QSpinBox* firstRowSpin_ = nullptr;
    QLineEdit* dateFormatEdit_ = nullptr;
    QLineEdit* decimalEdit_ = nullptr;
    QLineEdit* thousandsEdit_ = nullptr;
    QLineEdit* trueEdit_ = nullptr;
    QLineEdit* falseEdit_ = nullptr;
    QTableWidget* mappingGrid_ = nullptr;
    QComboBox* profileBox_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
};

} // namespace pexa
