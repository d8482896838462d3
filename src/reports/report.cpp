/*
 * Builds the pieces a report layout is made of: an A4 paper and the elements appended to a band.
 * Nothing is measured or drawn here; the engine reads the finished values later. Band methods
 * append an element and return a reference to it, and the element's modifiers hand the same
 * reference on, so position, content and looks can be set in one chain.
 */
#include "reports/report.h"

namespace pexa::reports {

// The sides are swapped here, so with 10 mm margins left and right the landscape content width is
// 277.
Paper Paper::a4(Orientation orientation, Margins margins) {
    Paper p;
    const bool landscape = orientation == Orientation::Landscape;
    p.width = landscape ? 297 : 210;
    p.height = landscape ? 210 : 297;
    p.orientation = orientation;
    p.margins = margins;
    p.name = QStringLiteral("A4");
    return p;
}

Element& Element::aligned(HAlign h, VAlign v) {
    hAlign = h;
    vAlign = v;
    return *this;
}

Element& Element::formatted(const DisplayFormat& f) {
    format = f;
    return *this;
}

Element& Element::withPrefix(const QString& text) {
    prefix = text;
    return *this;
}

Element& Element::withSuffix(const QString& text) {
    suffix = text;
    return *this;
}

Element& Element::coloured(const QColor& c) {
    colour = c;
    return *this;
}

// Sets the frame as well as the fill: leaving out the second argument turns the frame on again.
Element& Element::filledWith(const QColor& c, bool frame) {
    filled = true;
    fillColour = c;
    framed = frame;
    return *this;
}

Element& Element::named(const QString& n) {
    name = n;
    return *this;
}

Element& Element::asDotted() {
    dotted = true;
    return *this;
}

namespace {

// The reference points into the band's vector, and the next push_back may move the storage. Finish
// a chain before adding another element to the same band.
Element& add(Band& band, ElementKind kind, const QRectF& box) {
    Element e;
    e.kind = kind;
    e.box = box;
    band.elements.push_back(e);
    return band.elements.back();
}

} // namespace

Element& Band::label(const QRectF& box, const QString& text, const Font& font) {
    Element& e = add(*this, ElementKind::Label, box);
    e.text = text;
    e.font = font;
    return e;
}

Element& Band::field(const QRectF& box, const QString& column, const Font& font, const DisplayFormat& format) {
    Element& e = add(*this, ElementKind::Field, box);
    e.column = column;
    e.font = font;
    e.format = format;
    return e;
}

Element& Band::memo(const QRectF& box, const QString& column, const Font& font) {
    Element& e = add(*this, ElementKind::Memo, box);
    e.column = column;
    e.font = font;
    return e;
}

// Leaves the column empty, which makes the engine print the text as it stands instead of looking
// up a value.
Element& Band::memoText(const QRectF& box, const QString& text, const Font& font) {
    Element& e = add(*this, ElementKind::Memo, box);
    e.text = text;
    e.font = font;
    return e;
}

// The pen width is also the box height, and the engine takes a line's thickness from the box.
// Changing only penWidth afterwards does not thicken the line.
Element& Band::hline(double left, double top, double width, double penWidth) {
    Element& e = add(*this, ElementKind::HLine, QRectF(left, top, width, penWidth));
    e.penWidth = penWidth;
    return e;
}

Element& Band::vline(double left, double top, double height, double penWidth) {
    Element& e = add(*this, ElementKind::VLine, QRectF(left, top, penWidth, height));
    e.penWidth = penWidth;
    return e;
}

Element& Band::rect(const QRectF& box, double penWidth) {
    Element& e = add(*this, ElementKind::Rect, box);
    e.penWidth = penWidth;
    return e;
}

} // namespace pexa::reports
