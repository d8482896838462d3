#include "app/main.h"
#include "app/application.h"
#include "app/mo_brisanto_pass.h"
#include "app/module.h"

int main(int argc, char** argv) {
    pexa::Application app(argc, argv);
    // Start-up order: health-centre data module, central data module, then the main menu, which
    // shows the login over itself.
    pexa::TModuleFrm module;
    // A bad PORT in Mysetting.ini is reported with its own text; the connection keeps its port.
    if (!module.startupError().isEmpty()) pexa::Application::showError(module.startupError());
    pexa::TMoBrisanto_passFrm central;
    pexa::TMainFrm menu;
    // Ended from the login: the program stops without ever using the menu.
    if (!menu.start()) return 0;
    return app.exec();
}
