#include "app/main.h"
#include "app/database_check.h"
#include "data/mo_brisanto_pass.h"
#include "data/module.h"
#include "kit/file_access.h"
#include "kit/program_dir.h"
#include "kit/secret_store.h"
#include "kit/update_client.h"
#include "ui/application.h"
#include "ui/guard.h"

#include <QTextStream>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {
// "pexa --protect [--machine | --user]" reads a password on standard input and prints its protected
// form, for writing into Mysetting.ini or pexa-site.ini by hand. The password never appears on the
// command line. Those files are shared by every user of the computer, so the machine's scope is the
// default; the scope used is said on the error output.
int protectFromStdin(int argc, char** argv) {
    auto scope = pexa::secret::Scope::Machine;
    if (argc == 3 && std::strcmp(argv[2], "--user") == 0) {
        scope = pexa::secret::Scope::User;
    } else if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "--machine") == 0)) {
        std::cerr << "usage: pexa --protect [--machine | --user]" << std::endl;
        return 2;
    }
    std::string line;
    std::getline(std::cin, line);
    std::cout << pexa::secret::protect(QString::fromStdString(line), scope).toStdString() << std::endl;
    std::cerr << "Protected in " << pexa::secret::scopeDescription(scope).toStdString() << std::endl;
    return 0;
}

// "pexa.exe --secure-install", run by the installer after copying the program: the folder and every
// file in it belong to administrators, and users may write only the two files the program writes for
// them. What could not be set is printed; the exit code tells the installer.
int secureInstall() {
    const QStringList failed = pexa::access::secureInstall(QCoreApplication::applicationDirPath());
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    for (const QString& reason : failed)
        out << "cannot set who may use " << reason << '\n';
    return failed.isEmpty() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv) {
    pexa::prepareLibraries();
    if (argc >= 2 && std::strcmp(argv[1], "--protect") == 0) {
        QCoreApplication core(argc, argv);
        return protectFromStdin(argc, argv);
    }
    if (argc == 2 && std::strcmp(argv[1], "--secure-install") == 0) {
        QCoreApplication core(argc, argv);
        return secureInstall();
    }
    if (argc == 2 && std::strcmp(argv[1], "--check-database") == 0) {
        // For IT staff: the same check the login runs, printed, with an exit code a script can test.
        QCoreApplication core(argc, argv);
        QTextStream out(stdout);
        out.setEncoding(QStringConverter::Utf8);
        return pexa::checkDatabaseCommand(out);
    }
    pexa::Application app(argc, argv);
    // What goes wrong before the event loop runs (an unreadable settings file) is shown, never a
    // silent end; once it runs, the screens' handlers and the application catch their own.
    try {
        // Start-up order: health-centre data module, central data module, then the login, with the
        // main menu made behind it.
        pexa::TModuleFrm module;
        // A bad PORT in Mysetting.ini is reported with its own text; the connection keeps its port.
        if (!module.startupError().isEmpty()) pexa::Application::showError(module.startupError());
        pexa::TMoBrisanto_passFrm central;
        // This version has started: the one it replaced is no longer needed for a roll-back. Done
        // before the login's update check, which may keep this version as the next .old.
        pexa::UpdateClient::confirmStarted(QCoreApplication::applicationFilePath());
        // Ended from the login: the program stops without ever using the menu.
        const std::unique_ptr<pexa::TMainFrm> menu = pexa::TMainFrm::startBehindLogin();
        if (!menu) return 0;
        return app.exec();
    } catch (const std::exception& e) {
        pexa::showErrorBox(pexa::errorBoxText(e));
        return 1;
    }
}
