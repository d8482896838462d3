/*
 * Paints a bar chart of village shares with a target line and a legend. setBars stores the data
 * and asks for a repaint, and paintEvent works out the whole layout again from the widget's
 * current size and font heights. Bars, scale lines and target go through the same percent-to-pixel
 * function, so they stay in line with each other.
 */
#include "screening/coverage_chart.h"

#include <QPainter>
#include <QPainterPath>

namespace pexa {

const QColor CoverageChart::reachedColour(0x2e, 0x8b, 0x57);
const QColor CoverageChart::belowColour(0xe0, 0x7b, 0x00);
const QColor CoverageChart::targetColour(0xc0, 0x1f, 0x1f);

namespace {
QFont chartFont(int pointSize, bool bold = false) {
    QFont f(QStringLiteral("Segoe UI Light"), pointSize);
    f.setBold(bold);
    return f;
}
} // namespace

CoverageChart::CoverageChart(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent must cover the whole widget itself. Its
    // white fill comes before any early return for that reason.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(220);
}

void CoverageChart::setBars(const QString& title, const QList<coverage::Bar>& bars, double target) {
    title_ = title;
    bars_ = bars;
    target_ = target;
    // Only schedules the painting, so several calls in a row may end in one repaint.
    update();
}

void CoverageChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);

    const QFont titleFont = chartFont(12, true), textFont = chartFont(10), valueFont = chartFont(10, true);
    const QFontMetrics titleMetrics(titleFont), textMetrics(textFont);
    const int line = textMetrics.height();

    // Title on top, the legend at the foot, the plot between them with the share's scale on the left.
    p.setPen(Qt::black);
    p.setFont(titleFont);
    const QRect titleRect(8, 6, width() - 16, titleMetrics.height() + 4);
    p.drawText(titleRect, Qt::AlignCenter, title_);

    const int legendTop = height() - line - 10;
    // Room for the widest scale number, the upright caption and gaps: 21 pixels of text and a line
    // height of 16 give 21 + 16 + 12 = 49.
    const int scaleWidth = textMetrics.horizontalAdvance(QStringLiteral("100")) + line + 12;
    // A line of room above 100 for the share written over a full bar.
    const int plotTop = titleRect.bottom() + line + 10;
    const QRect plot(scaleWidth, plotTop, width() - scaleWidth - 16, legendTop - line - 10 - plotTop);
    // A small widget shows the title alone, since the sizes below could become negative.
    if (plot.width() < 40 || plot.height() < 40) return;
    // Shares outside 0 to 100 are held at the edge, while the number over the bar stays as given.
    auto yOf = [&](double percent) { return plot.bottom() - plot.height() * std::clamp(percent, 0.0, 100.0) / 100.0; };

    p.setFont(textFont);
    for (int tick = 0; tick <= 100; tick += 20) {
        const int y = int(yOf(tick));
        p.setPen(QColor(225, 225, 225));
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(Qt::black);
        p.drawText(QRect(0, y - line / 2, scaleWidth - 6, line), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(tick));
    }
    // After the turn the x axis runs up the widget, so the text box is as long as the plot is
    // high.
    p.save();
    p.translate(4 + line / 2.0, plot.center().y());
    p.rotate(-90);
    p.drawText(QRect(-plot.height() / 2, -line / 2, plot.height(), line), Qt::AlignCenter, QStringLiteral("ร้อยละ"));
    p.restore();
    p.setPen(Qt::black);
    p.drawLine(plot.bottomLeft(), plot.bottomRight());

    // One bar a village, its share written at its top, the village's number under it.
    const int n = int(bars_.size());
    // Five bars on 600 pixels get slots of 120 and bars of 72. Two get slots of 300, where the
    // limit of 90 holds.
    const double slot = n > 0 ? double(plot.width()) / n : plot.width();
    for (int i = 0; i < n; ++i) {
        const coverage::Bar& b = bars_[i];
        const double barWidth = std::min(slot * 0.6, 90.0);
        const double x = plot.left() + slot * i + (slot - barWidth) / 2;
        const QRectF bar(x, yOf(b.percent), barWidth, plot.bottom() - yOf(b.percent));
        // The exact share decides: 79.96 is below a target of 80 although its label reads 80.0.
        p.fillRect(bar, isBelowTarget(i) ? belowColour : reachedColour);
        p.setFont(valueFont);
        p.setPen(Qt::black);
        const QRectF valueRect(x - slot * 0.2, bar.top() - line - 2, barWidth + slot * 0.4, line);
        p.drawText(valueRect, Qt::AlignCenter, QString::number(b.percent, 'f', 1));
        p.setFont(textFont);
        // The village's number alone: the table beside the chart names it, and twenty still fit.
        p.drawText(QRectF(plot.left() + slot * i, plot.bottom() + 3, slot, line), Qt::AlignCenter,
                   b.label.section(u' ', 0, 0));
    }

    // The target across the whole plot.
    p.setPen(QPen(targetColour, 2.5, Qt::DashLine));
    // Drawn after the bars so that they do not hide it.
    const int ty = int(yOf(target_));
    p.drawLine(plot.left(), ty, plot.right(), ty);

    // The legend: what each colour and the line mean.
    struct Entry {
        QString text;
        QColor colour;
        bool isLine;
    };
    const Entry entries[] = {{QStringLiteral("ร้อยละที่คัดกรองแล้ว"), reachedColour, false},
                             {QStringLiteral("ต่ำกว่าเป้าหมาย"), belowColour, false},
                             {QStringLiteral("เป้าหมายร้อยละ %1").arg(target_), targetColour, true}};
    // The widths are added up first to centre the row, so both loops must use the same 22 and 18.
    int legendWidth = 0;
    for (const Entry& e : entries)
        legendWidth += 22 + textMetrics.horizontalAdvance(e.text) + 18;
    int x = std::max(8, (width() - legendWidth) / 2);
    p.setFont(textFont);
    for (const Entry& e : entries) {
        const QRect swatch(x, legendTop + line / 2 - 6, 16, 12);
        if (e.isLine) {
            p.setPen(QPen(e.colour, 2.5, Qt::DashLine));
            p.drawLine(swatch.left(), swatch.center().y(), swatch.right(), swatch.center().y());
        } else {
            p.fillRect(swatch, e.colour);
        }
        p.setPen(Qt::black);
        const int w = textMetrics.horizontalAdvance(e.text);
        p.drawText(QRect(x + 22, legendTop, w + 4, line), Qt::AlignLeft | Qt::AlignVCenter, e.text);
        x += 22 + w + 18;
    }
}

} // namespace pexa
