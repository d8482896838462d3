/*
 * Turns a PDF into words with positions by running pdftotext and scanning its output, then looks
 * up phrases among them. Coordinates are converted from points to millimetres while reading, and
 * page numbers count from 0. Searching compares folded text on both sides, so spacing and
 * combining marks do not affect a match.
 */
#include "support/pdf_text.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace pexa::test {

namespace {

// A point is 1/72 inch and an inch is 25.4 mm, so 144 points become 50.8 mm.
constexpr double kMmPerPoint = 25.4 / 72.0;

QString unescapeHtml(QString s) {
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // The ampersand comes last: "&amp;lt;" must end as the literal text "&lt;", and replacing it
    // first would turn that into "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

} // namespace

bool havePdfToText() {
    return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty();
}

std::optional<PdfText> readPdfText(const QString& pdfPath) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("words.html"));
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdfPath, out});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString html = QString::fromUtf8(f.readAll());

    PdfText text;
    static const QRegularExpression token(QString::fromLatin1(
        R"re(<page width="(-?[\d.]+)" height="(-?[\d.]+)">|)re"
        R"re(<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" yMax="(-?[\d.]+)">([^<]*)</word>)re"));
    for (auto it = token.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Group 1 is filled only by the page alternative of the pattern; a word match leaves it
        // empty and fills groups 3 to 7.
        if (!m.captured(1).isEmpty()) {
            text.pages.append(QSizeF(m.captured(1).toDouble() * kMmPerPoint, m.captured(2).toDouble() * kMmPerPoint));
            continue;
        }
        PdfWord w;
        // A page element precedes its words, so the last page appended is the current one. Pages
        // without words are appended too, which keeps the index in step.
        w.page = int(text.pages.size()) - 1;
        w.xMin = m.captured(3).toDouble() * kMmPerPoint;
        w.yMin = m.captured(4).toDouble() * kMmPerPoint;
        w.xMax = m.captured(5).toDouble() * kMmPerPoint;
        w.yMax = m.captured(6).toDouble() * kMmPerPoint;
        w.text = unescapeHtml(m.captured(7));
        text.words.append(w);
    }
    return text;
}

QString foldForComparison(const QString& text) {
    QString folded;
    // Form KD splits the Thai vowel sara am into a combining nikhahit, dropped below, and a plain
    // sara aa, which stays. Letter case is left alone.
    for (const QChar c : text.normalized(QString::NormalizationForm_KD)) {
        const QChar::Category cat = c.category();
        // Fonts draw displaced tone marks with private-use glyphs, and that is what comes back.
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing ||
            cat == QChar::Other_PrivateUse)
            continue;
        if (c.isSpace()) continue;
        folded += c;
    }
    return folded;
}

std::optional<PdfWord> findText(const PdfText& pdf, const QString& text, int page) {
    const QString wanted = foldForComparison(text);
    if (wanted.isEmpty()) return std::nullopt;
    const QList<PdfWord>& words = pdf.words;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const PdfWord& first = words[i];
        const QString head = foldForComparison(first.text);
        // An empty head is skipped because every string starts with the empty string, which would
        // let a run begin at a word of marks alone.
        if (first.page != page || head.isEmpty() || !(wanted.startsWith(head) || head.startsWith(wanted))) continue;
        QString joined;
        PdfWord span = first;
        for (qsizetype j = i; j < words.size(); ++j) {
            const PdfWord& w = words[j];
            // Height is compared with the first word, not the previous one, so small steps cannot
            // add up and drift to another line.
            if (w.page != page || std::abs(w.yMin - first.yMin) > 0.3) break;
            joined += foldForComparison(w.text);
            span.xMax = std::max(span.xMax, w.xMax);
            if (joined.size() >= wanted.size()) break;
        }
        // The last word may run past the wanted text: "Total 12" matches the words "Total" and
        // "12.50", and the result then holds "Total12.50", folded and spanning both whole words.
        if (joined.startsWith(wanted)) {
            span.text = joined;
            return span;
        }
    }
    return std::nullopt;
}

} // namespace pexa::test
