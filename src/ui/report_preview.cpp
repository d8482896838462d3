/*
 * Shows a report in Qt's print preview, modally, with two added actions: saving as PDF and
 * closing. The preview asks for pages through a signal and the report is drawn onto the printer it
 * hands over, while a PDF is rendered separately from the same report. The handlers refer to the
 * caller's report and the local dialog, which works because the function stays in exec() until the
 * preview closes.
 */
#include "ui/report_preview.h"

#include "reports/report_engine.h"
#include "ui/message.h"

#include <QAction>
#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace pexa::reports {

namespace {

// Cancelling writes nothing and says nothing; a failed rendering is reported over the preview,
// which stays open for another try.
void savePdf(const Report& report, QWidget* parent) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString base = report.documentName.isEmpty() ? QStringLiteral("report") : report.documentName;
    QFileDialog dialog(parent, QStringLiteral("Save as PDF"), QDir(folder).filePath(base + QStringLiteral(".pdf")),
                       QStringLiteral("PDF (*.pdf)"));
    dialog.setObjectName(QStringLiteral("savePdfDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets one: "march" is returned as "march.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString error;
    if (!renderReportToPdf(report, dialog.selectedFiles().constFirst(), &error)) showWarning(error, parent);
}

} // namespace

int previewReport(const Report& report, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(pageLayoutFor(report.paper));
    printer.setDocName(report.documentName);

    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("reportPreview"));
    if (!report.documentName.isEmpty()) dialog.setWindowTitle(report.documentName);
    // Runs again whenever the preview needs its pages anew, and also for the actual printing, so
    // drawing must be repeatable.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&report, &dialog](QPrinter* target) {
        // The delayed box takes a copy of this text, because the local is gone when the timer
        // fires.
        QString error;
        if (renderReport(report, *target, &error)) return;
        // Told to the user once painting is over (this runs while the preview paints or prints).
        QTimer::singleShot(0, &dialog, [error, &dialog] {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Pexa"),
                            QStringLiteral("พิมพ์เอกสารไม่สำเร็จ\n") + error, QMessageBox::Ok, &dialog);
            box.setObjectName(QStringLiteral("printErrorBox"));
            box.exec();
        });
    });

    auto* save =
        new QAction(dialog.style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Save as PDF"), &dialog);
    save->setObjectName(QStringLiteral("savePdfAction"));
    QObject::connect(save, &QAction::triggered, &dialog, [&report, &dialog]() { savePdf(report, &dialog); });
    // The toolbar belongs to Qt's dialog and is found by type only, so its absence is allowed for;
    // the button row below offers the action either way.
    if (auto* toolbar = dialog.findChild<QToolBar*>()) {
        toolbar->addSeparator();
        toolbar->addAction(save);
    } else {
        dialog.addAction(save);
    }

    // The screens are borderless, and a window system may draw the preview without a title bar:
    // a button row of its own closes it, whatever the width of the toolbar.
    auto* close =
        new QAction(dialog.style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Close"), &dialog);
    close->setObjectName(QStringLiteral("closePreviewAction"));
    close->setToolTip(QStringLiteral("Close!"));
    // Closing this way makes exec() return Rejected.
    QObject::connect(close, &QAction::triggered, &dialog, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 8);
    buttons->addStretch();
    for (QAction* action : {save, close}) {
        auto* button = new QToolButton(&dialog);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // Gives "savePdfActionButton" and "closePreviewActionButton".
        button->setObjectName(action->objectName() + QStringLiteral("Button"));
        button->setMinimumHeight(34);
        buttons->addWidget(button);
    }
    if (auto* layout = qobject_cast<QBoxLayout*>(dialog.layout())) layout->addLayout(buttons);

    // Large enough to read the page and show the whole toolbar.
    const QRect room = (parent ? parent->screen() : dialog.screen())->availableGeometry();
    // With 1920 x 1080 available this gives 1100 x 1000; a 1024-wide screen gives a width of 944.
    const QSize size(qMin(room.width() - 80, 1100), room.height() - 80);
    dialog.setGeometry(QRect(room.center() - QPoint(size.width() / 2, size.height() / 2), size));
    // Saving a PDF does not end the dialog, so the result does not tell whether one was written.
    return dialog.exec();
}

} // namespace pexa::reports
