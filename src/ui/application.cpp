#include "ui/application.h"

#include "ui/guard.h"
#include "ui/wait_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QMessageBox>
#include <exception>

static void initPexaQrc() {
    Q_INIT_RESOURCE(resources);
}

namespace pexa {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Pexa"));
    initialiseResources();
    installWaitWindow();
}

void initialiseResources() {
    initPexaQrc();
#ifdef Q_OS_WIN
    // Windows has no Angsana unless its Thai supplemental fonts were added, and no stand-in of the same
    // size: the program brings the one the printed layouts were fitted to, in "fonts" beside it.
    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
#endif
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
    showErrorBox(text);
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        // The last safety net: the screens' own handlers catch at their edge (guarded()).
        showError(errorBoxText(e));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
    return false;
}

} // namespace pexa
