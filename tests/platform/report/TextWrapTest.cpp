// Breaking text into lines: ordinary texts break exactly as before, and a word longer than the
// box (a URL, a base64 value) breaks greedily without re-measuring it once per character.

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>

#include "platform/report/Fonts.h"

using namespace rpt;

namespace {

TextStyle arial()
{
    TextStyle s;
    s.requestedFamily = QStringLiteral("Arial");
    s.family = resolveFamily(s.requestedFamily);
    s.pointSize = 10;
    return s;
}

QFontMetricsF metrics(const TextStyle &style)
{
    static QImage device = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return QFontMetricsF(makeFont(style, style.pointSize), &device);
}

// The breaking rule as first written (a long word shortened one character at a time): the
// reference for ordinary texts, usable only on short words.
QStringList referenceBreak(const QString &text, const QFontMetricsF &fm, double avail)
{
    QStringList lines;
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    for (const QString &para : normalized.split(u'\n')) {
        if (fm.horizontalAdvance(para) <= avail) {
            lines << para;
            continue;
        }
        QString current;
        bool started = false;
        for (const QString &word : para.split(u' ')) {
            const QString candidate = started ? current + u' ' + word : word;
            if (fm.horizontalAdvance(candidate) <= avail) {
                current = candidate;
                started = true;
                continue;
            }
            if (started)
                lines << current;
            QString rest = word;
            while (rest.size() > 1 && fm.horizontalAdvance(rest) > avail) {
                qsizetype cut = rest.size() - 1;
                while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > avail)
                    --cut;
                lines << rest.left(cut);
                rest = rest.mid(cut);
            }
            current = rest;
            started = true;
        }
        lines << current;
    }
    return lines;
}

QStringList texts(const std::vector<TextLine> &lines)
{
    QStringList out;
    for (const TextLine &l : lines)
        out << l.text;
    return out;
}

} // namespace

TEST(TextWrap, OrdinaryTextsBreakAsBefore)
{
    const TextStyle style = arial();
    const QFontMetricsF fm = metrics(style);
    const QString cases[] = {
        QStringLiteral("Ventas por mes del año 2024, agrupadas por cliente y vendedor"),
        QStringLiteral("  dos  blancos   y tres  "),
        QStringLiteral("Línea uno\r\nLínea dos\rLínea tres\nfin"),
        QStringLiteral("Referencia: ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghij fin"),
        QStringLiteral("https://example.invalid/informes/ventas?desde=2024-01-01&hasta=2024-12-31"),
        QStringLiteral("WWWWWWWWWWWWWWWWWWWWiiiiiiiiiiiiiiiiiiii AV To Ta"),
        QStringLiteral("x"),
        QString(),
    };
    for (double width : {0.0, 10.0, 25.0, 60.0, 120.0, 400.0}) {
        TextBox box;
        box.width = width;
        box.height = 100;
        for (const QString &text : cases) {
            SCOPED_TRACE(QStringLiteral("%1 in %2").arg(text).arg(width).toStdString());
            const double avail = std::max(0.0, width - 2 * box.gapX);
            EXPECT_EQ(texts(layoutText(text, style, box)), referenceBreak(text, fm, avail));
        }
    }
}

TEST(TextWrap, ALongWordBreaksGreedily)
{
    const TextStyle style = arial();
    const QFontMetricsF fm = metrics(style);
    QString word;
    const QString alphabet
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (int i = 0; i < 20000; ++i)
        word += alphabet[(i * 7 + i / 64) % alphabet.size()];
    TextBox box;
    box.width = 150;
    box.height = 20;
    const double avail = box.width - 2 * box.gapX;
    const QStringList lines = texts(layoutText(word, style, box));
    ASSERT_GT(lines.size(), 100);
    EXPECT_EQ(lines.join(QString()), word);
    qsizetype at = 0;
    for (const QString &line : lines) {
        at += line.size();
        EXPECT_LE(fm.horizontalAdvance(line), avail) << line.toStdString();
        if (at < word.size()) // one more character would not have fitted
            EXPECT_GT(fm.horizontalAdvance(line + word[at]), avail) << line.toStdString();
    }
}
