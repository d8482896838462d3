#include "app/main.h"

namespace pexa {

TMainFrm::TMainFrm(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("TMainFrm")); }

bool TMainFrm::start() {
    showMaximized();
    return true;
}

} // namespace pexa
