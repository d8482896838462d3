#include "ui/import_progress.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>
#include <gtest/gtest.h>

using namespace pexa;

TEST(ImportProgress, WindowShowsWhileTheLoadRunsAndClosesByItself) {
    QWidget owner;
    owner.show();
    QPointer<QProgressDialog> shown;
    {
        ImportProgressWindow progress(&owner);
        shown = progress.window();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->windowTitle(), "Importing...");
        // It never becomes the modal window a click would have to get past, nor offers to cancel
        // a load half way.
        EXPECT_NE(QApplication::activeModalWidget(), shown.data());
        EXPECT_EQ(shown->findChild<QAbstractButton*>(), nullptr);

        const ImportProgress report = progress.callback();
        report(250, 1000);
        EXPECT_EQ(shown->value(), shown->minimum() + (shown->maximum() - shown->minimum()) / 4);
        report(1000, 1000);
        EXPECT_EQ(shown->value(), shown->maximum());
        report(0, 0); // an empty file is done at once
        EXPECT_EQ(shown->value(), shown->maximum());
    }
    EXPECT_TRUE(shown.isNull()) << "the window goes when the load is over";
}
