#pragma once

// Reads the words of a PDF with poppler's pdftotext -bbox, in millimetres, to check printed
// positions from the outside.

#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>

namespace pexa::test {

struct PdfWord {
    QString text;
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0; // mm from the page's top-left corner
};

struct PdfText {
    QList<QSizeF> pages; // mm
    QList<PdfWord> words;
};

bool havePdfToText();

// The words of the PDF, or nothing when pdftotext fails.
std::optional<PdfText> readPdfText(const QString& pdfPath);

// Text as pdftotext gives Thai back: compatibility-decomposed, without combining marks (tone marks
// and vowels above and below are dropped or displaced by the extraction, some as private-use
// characters) and without spaces.
QString foldForComparison(const QString& text);

// The first run of consecutive words on one line of a page that spells `text` (compared folded).
// The result spans the run: the first word's left and top, the furthest right edge.
std::optional<PdfWord> findText(const PdfText& pdf, const QString& text, int page = 0);

} // namespace pexa::test
