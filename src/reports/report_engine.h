#pragma once

// Lays a report out on pages and draws it. layoutReport() is the single source of every position:
// the painting only draws what it computed, so callers and tests can check a printed document on
// the element list without reading PDFs.

#include "reports/report.h"

#include <QPageLayout>
#include <QString>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace pexa::reports {

struct PlacedLine {
    QString text;
    QRectF rect;     // mm from the page's top-left corner: advance width x (ascent + descent)
    double baseline; // mm from the page's top edge
};

struct PlacedElement {
    Element element; // as the layout gives it
    BandKind band = BandKind::Detail;
    int row = -1;                  // the data row of a detail band, else -1
    QRectF rect;                   // mm from the page's top-left corner (the paper's edge, not the margin)
    QString text;                  // the label's text, or prefix + formatted value + suffix; empty for shapes
    std::vector<PlacedLine> lines; // the text lines as printed
    bool clipped = false;          // a memo whose text did not all fit in its box
};

struct PlacedPage {
    std::vector<PlacedElement> elements;

    // The first / every element with the given name.
    const PlacedElement* find(const QString& name) const;
    std::vector<const PlacedElement*> findAll(const QString& name) const;
};

// Computes the pages. There is always at least one page.
std::vector<PlacedPage> layoutReport(const Report& report);

// Draws one computed page. The painter's origin is the paper's top-left corner and its unit a
// device dot; dotsPerMm tells the device's resolution.
void paintPage(QPainter& painter, const PlacedPage& page, double dotsPerMmX, double dotsPerMmY);

// The page a device is given for a paper: exactly the paper, no margins of its own (the bands
// already sit inside the report's margins).
QPageLayout pageLayoutFor(const Paper& paper);

// Prints to any paged device (a QPrinter is switched to full-page mode). Returns false with a
// reason in *error when the device cannot be painted on.
bool renderReport(const Report& report, QPagedPaintDevice& device, QString* error = nullptr);

// Writes the report as a PDF whose pages are exactly the paper.
bool renderReportToPdf(const Report& report, const QString& filePath, QString* error = nullptr);

} // namespace pexa::reports
