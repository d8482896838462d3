#pragma once

#include "screening/screening_coverage_sql.h"

#include <QWidget>

namespace pexa {

// Bars of screening coverage, one a village, against the target share drawn as a dashed line; a
// village under the target is drawn in the warning colour. Drawn by the program itself, so the
// chart looks the same wherever Pexa runs and loads nothing more at start.
class CoverageChart : public QWidget {
    Q_OBJECT
public:
    explicit CoverageChart(QWidget* parent = nullptr);

    void setBars(const QString& title, const QList<coverage::Bar>& bars, double target);
    const QList<coverage::Bar>& bars() const { return bars_; }
    double target() const { return target_; }
    bool isBelowTarget(int i) const { return i >= 0 && i < bars_.size() && bars_[i].percent < target_; }

    static const QColor reachedColour;
    static const QColor belowColour;
    static const QColor targetColour;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString title_;
    QList<coverage::Bar> bars_;
    double target_ = 80;
};

} // namespace pexa
