#pragma once

#include "ui/screen.h"

#include <QToolButton>
#include <functional>
#include <memory>

namespace Ui {
class TMainFrm;
}

namespace pexa {

// A large flat menu tile: a picture above a white caption that wraps (and shrinks when it must) so
// long Thai captions are never clipped. Colours are Windows colour values, normal and pressed.
class MenuTile : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(int normalColour READ normalColour WRITE setNormalColour)
    Q_PROPERTY(int pressedColour READ pressedColour WRITE setPressedColour)
public:
    explicit MenuTile(QWidget* parent = nullptr);

    int normalColour() const { return normal_; }
    void setNormalColour(int c);
    int pressedColour() const { return pressed_; }
    void setPressedColour(int c);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    int normal_ = 16543563;
    int pressed_ = 16540991;
};

// The main menu: the program's main window. It shows itself and the login over it; every tile
// opens its screen modally.
class TMainFrm : public QWidget {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);
    ~TMainFrm() override;

    // The program's start: the login alone first, and the menu made and shown behind it once the
    // login is on the screen (the login is what the user waits for, and the menu takes longer to
    // make). Returns the menu once a user logged in, or null when the program was ended from the
    // login.
    static std::unique_ptr<TMainFrm> startBehindLogin();
    // The same start for a menu made already. Returns false when the user ended the program from the
    // login (the menu is closed by then).
    bool start();

public slots:
    // One handler per tile: each creates its screen, shows it modally and frees it.
    void cxButton1Click();
    void cxButton2Click();
    void cxButton3Click();
    void cxButton4Click();
    void cxButton5Click();
    void cxButton6Click();
    void cxButton7Click();
    void cxButton8Click();
    void cxButton9Click();
    void cxButton10Click();
    void cxButton11Click();
    void cxButton12Click();
    void cxButton13Click();
    void cxButton14Click();
    void cxButton15Click();
    void cxButton16Click();
    void cxButton17Click();
    // The screening coverage overview, in the free place of the third row.
    void coverageTileClick();
    void Image1Click();

private:
    void PrintVersion();
    // The site setting [menu] show_hidden_tiles (off by default) shows the tiles the menu hides.
    void showHiddenTilesWhenSet();
    void showMenu();
    // Tiles whose screens cannot work on this database are disabled, with the reason as their tooltip.
    void applyDatabaseCheck();
    // Shows the login modally; true when a user logged in. Given `menuBehind`, the menu it returns is
    // shown behind the login once the login is painted, and is up when a user logged in.
    static bool runLogin(const std::function<TMainFrm&()>& menuBehind = {});
    void endProgram();

    std::unique_ptr<Ui::TMainFrm> ui;
};

} // namespace pexa
