#include "hospital/se_hospital_orvane.h"

#include "data/settings.h"
#include "hospital/mapping_drugs_1.h"
#include "ui/guard.h"
#include "ui_se_hospital_orvane.h"

#include <QLabel>
#include <QToolButton>

namespace pexa {

TSe_hospital_orvaneFrm::TSe_hospital_orvaneFrm(QWidget* parent)
    : Screen(parent), ui(std::make_unique<Ui::TSe_hospital_orvaneFrm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("TSe_hospital_orvaneFrm"));
    const QString province = site::value(QStringLiteral("health_centre"), QStringLiteral("province")).trimmed();
    ui->Heading->setText(province.isEmpty() ? QStringLiteral("Cup") : QStringLiteral("Cup ") + province);

    const QStringList names = cupNames();
    for (int i = 0; i < tileCount; ++i) {
        auto* tile = findChild<QToolButton*>(QStringLiteral("cxButton%1").arg(i + 1));
        auto* caption = findChild<QLabel*>(QStringLiteral("cupCaption%1").arg(i + 1));
        const QString cup = names.value(i);
        caption->setText(QStringLiteral("Cup ") + cup);
        caption->setToolTip(caption->text());
        tile->setToolTip(caption->text());
        tile->setEnabled(!cup.isEmpty());
        connect(tile, &QToolButton::clicked, this, guarded([this, cup] { openCup(cup); }));
    }
    initScreen(winColor(16769702), 245);
}

TSe_hospital_orvaneFrm::~TSe_hospital_orvaneFrm() = default;

QStringList TSe_hospital_orvaneFrm::cupNames() {
    QStringList names;
    for (int i = 1; i <= tileCount; ++i)
        names << site::value(QStringLiteral("cup"), QStringLiteral("orvane_%1").arg(i)).trimmed();
    return names;
}

void TSe_hospital_orvaneFrm::openCup(const QString& cup) {
    if (cup.isEmpty()) return;
    cup_orvane_ = cup;
    TMapping_drugsCUP_orvaneFrm screen(this);
    screen.cup_orvane_ = cup;
    screen.exec();
}

} // namespace pexa
