#include "reports/report_fonts.h"

#include <QFontDatabase>
#include <QHash>
#include <QSet>
#include <cmath>

namespace pexa::reports {

namespace {

// Scales of the stand-ins for Angsana: the largest at which the captions of the Angsana layouts
// still fit the gaps their designers left before the next element (for instance "HN ::" at 12 pt
// in 6.3 mm, "13:30" at 16 pt in 8.3 mm).
QList<FontCandidate> angsanaStandIns() {
    return {{QStringLiteral("Norasi"), 0.60},
            {QStringLiteral("Kinnari"), 0.60},
            {QStringLiteral("Garuda"), 0.56},
            {QStringLiteral("Loma"), 0.56}};
}

QList<FontCandidate> thaiFallback() {
    return {{QStringLiteral("Tahoma"), 1.0},
            {QStringLiteral("Loma"), 1.0},
            {QStringLiteral("Garuda"), 1.0},
            {QStringLiteral("Kinnari"), 1.0}};
}

bool isInstalled(const QString& family) {
    // Asked of the font list itself: QFontDatabase::hasFamily() follows fontconfig's aliases and
    // would call "Angsana New" installed where it only maps to another family.
    static const QSet<QString> installed = [] {
        QSet<QString> s;
        for (const QString& f : QFontDatabase::families())
            s.insert(f.toCaseFolded());
        return s;
    }();
    return installed.contains(family.toCaseFolded());
}

} // namespace

const QList<FontSubstitution>& printFontSubstitutions() {
    static const QList<FontSubstitution> table = [] {
        QList<FontSubstitution> t;
        const QString angsanaUpc = QStringLiteral("AngsanaUPC");
        const QString angsanaNew = QStringLiteral("Angsana New");
        t.append({angsanaUpc, QList<FontCandidate>{{angsanaUpc, 1.0}, {angsanaNew, 1.0}} + angsanaStandIns()});
        t.append({angsanaNew, QList<FontCandidate>{{angsanaNew, 1.0}, {angsanaUpc, 1.0}} + angsanaStandIns()});
        return t;
    }();
    return table;
}

FontCandidate resolvePrintFamily(const QString& family) {
    static QHash<QString, FontCandidate> cache;
    const QString key = family.toCaseFolded();
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    QList<FontCandidate> candidates = {{family, 1.0}};
    for (const FontSubstitution& s : printFontSubstitutions()) {
        if (s.family.compare(family, Qt::CaseInsensitive) == 0) {
            candidates = s.candidates;
            break;
        }
    }
    candidates += thaiFallback();
    FontCandidate chosen{family, 1.0}; // nothing installed at all: leave it to Qt's own fallback
    for (const FontCandidate& c : candidates) {
        if (isInstalled(c.family)) {
            chosen = c;
            break;
        }
    }
    cache.insert(key, chosen);
    return chosen;
}

QFont printFont(const Font& font) {
    const FontCandidate c = resolvePrintFamily(font.family);
    QFont f(c.family);
    f.setPixelSize(std::max(1, int(std::lround(font.pointSize * c.scale * kLayoutDpi / 72.0))));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

} // namespace pexa::reports
