/*
 * Clicks the tiles of the breast screening menu and checks what opens and whether the menu then
 * closes. Callbacks stand in for the real screens and only note their name and the menu's
 * visibility.
 */
#include "screening/se_breast.h"
#include "support/gui.h"

#include <gtest/gtest.h>

using namespace pexa;

TEST(BreastMenu, TilesOpenTheirScreenAndThenCloseTheMenu) {
    for (const char* tile : {"cxButton1", "cxButton2"}) {
        SCOPED_TRACE(tile);
        TSe_BreastFrm menu;
        QStringList opened;
        // Starts false, so the check after the click fails when no callback runs; a callback sets
        // it true only if the menu is still shown at that moment.
        bool menuOpenMeanwhile = false;
        menu.openProject = [&] {
            opened << "project";
            menuOpenMeanwhile = menu.isVisible();
        };
        menu.openSelfExam = [&] {
            opened << "self exam";
            menuOpenMeanwhile = menu.isVisible();
        };
        menu.show();
        test::clickNamed(&menu, QString::fromLatin1(tile));
        EXPECT_EQ(opened, QStringList{QString::fromLatin1(tile) == "cxButton1" ? "project" : "self exam"});
        EXPECT_TRUE(menuOpenMeanwhile);
        EXPECT_FALSE(menu.isVisible());
    }
    // The how-to tile does nothing, and a tile whose screen is not plugged in keeps the menu open.
    TSe_BreastFrm menu;
    menu.openProject = nullptr;
    menu.show();
    test::clickNamed(&menu, QStringLiteral("cxButton3"));
    test::clickNamed(&menu, QStringLiteral("cxButton1"));
    EXPECT_TRUE(menu.isVisible());
    test::clickNamed(&menu, QStringLiteral("Image1"));
    EXPECT_FALSE(menu.isVisible());
}
