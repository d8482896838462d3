/*
 * Opens reports in the preview window and works it as a user would, once to save a PDF and once to
 * close it by its button. previewReport blocks until the window closes, so each test first queues
 * a handler with onNextModal that acts inside the preview and ends it. The handlers leave what
 * they saw in locals, which are checked after previewReport returns.
 */
#include "ui/report_preview.h"
#include "support/gui.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace pexa::reports;

TEST(ReportPreview, ToolbarSavesTheReportAsPdf) {
    Report r;
    r.documentName = QStringLiteral("preview");
    r.paper.width = 83;
    r.paper.height = 60;
    r.detail.height = 20;
    r.detail.field({2, 2, 60, 8}, QStringLiteral("text"), Font{QStringLiteral("AngsanaUPC"), 16});
    r.rows = {{{"text", "Preview line"}}};

    // The directory starts empty and is removed with its contents at the end of the test, so
    // finding the target later shows that this run wrote it.
    QTemporaryDir dir;
    const QString target = dir.filePath("saved.pdf");
    bool sawAction = false;
    pexa::test::onNextModal([&](QWidget* preview) {
        auto* action = preview->findChild<QAction*>(QStringLiteral("savePdfAction"));
        auto* toolbar = preview->findChild<QToolBar*>();
        sawAction = action && toolbar && toolbar->actions().contains(action);
        // The preview has to be closed on this path too, or previewReport would never return; the
        // test then fails on sawAction instead of hanging.
        if (!action) {
            qobject_cast<QDialog*>(preview)->reject();
            return;
        }
        // Queued inside the first handler and before the trigger, because the file dialog is a
        // second modal window that blocks until it is answered.
        pexa::test::onNextModal([&](QWidget* w) {
            auto* fileDialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fileDialog, nullptr);
            EXPECT_EQ(fileDialog->objectName(), "savePdfDialog");
            fileDialog->selectFile(target);
            // accept() is protected in QFileDialog, so it is invoked by name through the
            // meta-object.
            QMetaObject::invokeMethod(fileDialog, "accept");
        });
        action->trigger(); // returns once the file dialog has been answered and the file written
        qobject_cast<QDialog*>(preview)->reject();
    });
    previewReport(r);

    EXPECT_TRUE(sawAction);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.read(5).startsWith("%PDF"));
}

TEST(ReportPreview, AVisibleButtonClosesThePreview) {
    Report r;
    r.paper.width = 83;
    r.paper.height = 60;
    r.detail.height = 20;
    bool visible = false;
    pexa::test::onNextModal([&](QWidget* preview) {
        auto* close = preview->findChild<QToolButton*>(QStringLiteral("closePreviewActionButton"));
        visible = close && close->isVisible() && !close->text().isEmpty();
        if (close) close->click();
        else qobject_cast<QDialog*>(preview)->reject();
    });
    // The fallback above also gives Rejected, so a missing button is caught by the `visible` check
    // and not by this one.
    EXPECT_EQ(previewReport(r), QDialog::Rejected);
    EXPECT_TRUE(visible);
}
