#include "web/web_page.h"

#include "ui/message.h"

#include <QDesktopServices>
#include <QUrl>

#ifdef PEXA_WEBENGINE
#include "web/web_browser.h"
#endif

namespace pexa {

void openWebPage(QWidget* parent, const QString& address, const QString& caption) {
#ifdef PEXA_WEBENGINE
    TWebBrowserFrm page(parent);
    page.address_ = address;
    page.name_pro_ = caption;
    page.exec();
#else
    Q_UNUSED(caption);
    const QUrl url = QUrl::fromUserInput(address.trimmed());
    if (!url.isValid() || address.trimmed().isEmpty() || !QDesktopServices::openUrl(url)) {
        showWarning(QStringLiteral("เปิดหน้าเว็บไม่ได้: %1").arg(address), parent);
        return;
    }
    showMessage(QStringLiteral("เปิดหน้าเว็บในเบราว์เซอร์ของเครื่องแล้ว"), parent);
#endif
}

} // namespace pexa
