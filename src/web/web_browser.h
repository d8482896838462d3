#pragma once

#include "ui/screen.h"

#include <memory>

class QWebEngineNewWindowRequest;
class QWebEngineView;

namespace Ui {
class TWebBrowserFrm;
}

namespace pexa {

// The program's web page screen: an address box with back, forward, go and reload, and the page.
// The caller sets the address and the caption before showing it. A page that asks for a new window
// gets a second screen with the same caption, shown without waiting.
class TWebBrowserFrm : public Screen {
    Q_OBJECT
public:
    explicit TWebBrowserFrm(QWidget* parent = nullptr);
    ~TWebBrowserFrm() override;

    QString address_;  // the web address opened on show
    QString name_pro_; // the caption of the title bar

    QWebEngineView* webView() const;

protected:
    void formShow() override;

private:
    void cxButton2Click();
    void openNewWindow(QWebEngineNewWindowRequest& request);

    std::unique_ptr<Ui::TWebBrowserFrm> ui;
};

} // namespace pexa
