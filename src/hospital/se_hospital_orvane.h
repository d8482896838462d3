#pragma once

#include "ui/screen.h"

#include <QStringList>
#include <memory>

namespace Ui {
class TSe_hospital_orvaneFrm;
}

namespace pexa {

// The CUP sub-menu: one tile per CUP of the province (the site settings name them, in order), each
// opening the price-matching screen on that CUP's standard lists.
class TSe_hospital_orvaneFrm : public Screen {
    Q_OBJECT
public:
    static constexpr int tileCount = 14;

    explicit TSe_hospital_orvaneFrm(QWidget* parent = nullptr);
    ~TSe_hospital_orvaneFrm() override;

    // The fourteen CUP names of the site settings ([cup] orvane_1 to orvane_14), in tile order; a
    // tile whose name is not set shows no CUP and cannot be pressed.
    static QStringList cupNames();

    // The CUP of the tile pressed last (the value the price-matching screen gets).
    QString cup_orvane_;

private:
    void openCup(const QString& cup);

    std::unique_ptr<Ui::TSe_hospital_orvaneFrm> ui;
};

} // namespace pexa
