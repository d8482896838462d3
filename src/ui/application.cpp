#include "ui/application.h"

#include "data/sql.h"
#include "ui/message.h"

#include <QFont>
#include <QMessageBox>
#include <exception>

static void initPexaQrc() { Q_INIT_RESOURCE(resources); }

namespace pexa {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Pexa"));
    initialiseResources();
}

void initialiseResources() {
    initPexaQrc();
    // The screens and printed layouts name Windows fonts; elsewhere they fall back to installed
    // families that carry Thai.
    const QStringList thaiSans = {QStringLiteral("Loma"), QStringLiteral("Garuda"), QStringLiteral("Waree"),
                                  QStringLiteral("Tahoma"), QStringLiteral("Leelawadee UI")};
    const QStringList thaiPrint = {QStringLiteral("Angsana New"), QStringLiteral("TH Sarabun New"),
                                   QStringLiteral("Kinnari"), QStringLiteral("Norasi"), QStringLiteral("Garuda")};
    QFont::insertSubstitutions(QStringLiteral("Segoe UI Light"), thaiSans);
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), thaiSans);
    QFont::insertSubstitutions(QStringLiteral("AngsanaUPC"), thaiPrint);
    QFont::insertSubstitutions(QStringLiteral("Angsana New"),
                               {QStringLiteral("TH Sarabun New"), QStringLiteral("Kinnari"), QStringLiteral("Norasi"),
                                QStringLiteral("Garuda")});
}

void Application::showError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Pexa"), text, QMessageBox::Ok,
                    QApplication::activeModalWidget());
    box.setObjectName(QStringLiteral("pexaErrorBox"));
    giveReadableLook(&box);
    box.exec();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        showError(QString::fromUtf8(e.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace pexa
