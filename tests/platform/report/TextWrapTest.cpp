// Breaking text into lines: ordinary texts break exactly as before, and a word longer than the
// box (a URL, a base64 value) breaks greedily without re-measuring it once per character.

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <string>
#include <vector>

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

namespace {

struct Face
{
    const char *family;
    int style;
};

// Families as reports ask for them (and one with ligatures), each in the styles that change its
// kerning.
std::vector<Face> faces()
{
    std::vector<Face> out;
    for (const char *family : {"Arial", "Times New Roman", "Courier New", "DejaVu Sans"}) {
        for (int style :
             {0, fontstyle::Bold, fontstyle::Italic, fontstyle::Bold | fontstyle::Italic})
            out.push_back({family, style});
    }
    return out;
}

TextStyle styleOf(const Face &face, double pointSize)
{
    TextStyle s;
    s.requestedFamily = QString::fromLatin1(face.family);
    s.family = resolveFamily(s.requestedFamily);
    s.style = face.style;
    s.pointSize = pointSize;
    return s;
}

// Runs check on every face at each size in a box of each width.
template<class Check>
void forEachFace(std::initializer_list<double> sizes, std::initializer_list<double> widths,
                 Check check)
{
    for (const Face &face : faces()) {
        for (double size : sizes) {
            const TextStyle style = styleOf(face, size);
            const QFontMetricsF fm = metrics(style);
            for (double width : widths) {
                TextBox box;
                box.width = width;
                box.height = 100;
                SCOPED_TRACE(QStringLiteral("%1 style %2 at %3pt in %4")
                                 .arg(QLatin1String(face.family))
                                 .arg(face.style)
                                 .arg(size)
                                 .arg(width)
                                 .toStdString());
                check(style, fm, box);
            }
        }
    }
}

QString repeated(const QString &piece, qsizetype size)
{
    QString out;
    while (out.size() < size)
        out += piece;
    out.truncate(size);
    return out;
}

struct LongWord
{
    const char *name;
    QString text;
};

// Words the shaped widths must get exactly right, and words they must leave to exact measurement.
std::vector<LongWord> longWords()
{
    QString base64;
    const QString alphabet
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    for (int i = 0; i < 700; ++i)
        base64 += alphabet[(i * 37 + i / 5) % alphabet.size()];
    return {
        {"kerned pairs", repeated(QStringLiteral("AVATAWAYToTaTeVaWaYoLT"), 700)},
        {"base64", base64},
        {"accented", repeated(QStringLiteral("ÁÉÍÓÚáéíóúñÑçÇàÀAVToôŸÿ«»"), 500)},
        {"punctuation", repeated(QStringLiteral("\"'(A)[V].,;:!?T-y_L'Y`f.r,"), 500)},
        // Lines of digits alone are shaped apart from the word's script.
        {"digits in a word",
         QStringLiteral("ID") + repeated(QStringLiteral("0123456789.,-/"), 600)
             + QStringLiteral("AyTo")},
        {"digits after a word", QStringLiteral("To") + repeated(QStringLiteral("7/1.4,"), 2500)},
        // Ligatures (in the fonts that have them), another script, a no-break space and a soft
        // hyphen: not one glyph per character as shaped, or not one shaping run.
        {"ligatures", repeated(QStringLiteral("officeffiflowaffluentfjordfl"), 500)},
        {"two scripts", repeated(QStringLiteral("Latinαβγδεζ"), 500)},
        {"no-break space", repeated(QStringLiteral("no\u00A0break\u00ADhere"), 500)},
    };
}

// Every line fits and one more character would not, measured exactly.
void expectGreedy(const QStringList &lines, const QString &word, const QFontMetricsF &fm,
                  double avail)
{
    EXPECT_EQ(lines.join(QString()), word);
    qsizetype at = 0;
    for (const QString &line : lines) {
        at += line.size();
        const std::string where = QStringLiteral("line of %1 at %2: %3")
                                      .arg(line.size())
                                      .arg(at)
                                      .arg(line.left(40))
                                      .toStdString();
        if (line.size() > 1) {
            EXPECT_LE(fm.horizontalAdvance(line), avail) << where;
        }
        if (at < word.size()) {
            EXPECT_GT(fm.horizontalAdvance(line + word[at]), avail) << where;
        }
    }
}

} // namespace

TEST(TextWrap, LongWordsBreakGreedilyInEveryFontAndStyle)
{
    const std::vector<LongWord> words = longWords();
    forEachFace({8.0, 10.0, 13.5}, {30.0, 150.0, 401.0},
                [&](const TextStyle &style, const QFontMetricsF &fm, const TextBox &box) {
                    for (const LongWord &w : words) {
                        SCOPED_TRACE(w.name);
                        const QStringList lines = texts(layoutText(w.text, style, box));
                        ASSERT_GT(lines.size(), 2);
                        expectGreedy(lines, w.text, fm, box.width - 2 * box.gapX);
                    }
                });
}

// Words of a few lines among ordinary words break as the reference rule does in every font.
TEST(TextWrap, ShortWordsAcrossLinesBreakAsBeforeInEveryFont)
{
    const QString text
        = QStringLiteral("AVATAWAYToTaTeVaWaYoLT y ÁÉÍÓÚáéíóú officeffiflow 1234567890/1234567890 "
                         "dGhpcyBpcyBiYXNlNjQ+/= fin");
    forEachFace({8.0, 13.5}, {25.0, 60.0, 90.0},
                [&](const TextStyle &style, const QFontMetricsF &fm, const TextBox &box) {
                    EXPECT_EQ(texts(layoutText(text, style, box)),
                              referenceBreak(text, fm, box.width - 2 * box.gapX));
                });
}

// A box exactly as wide as a prefix, or a 64th of a pixel short of one character more, takes
// exactly that prefix as its first line: lines short and long, one across the places a long word
// is shaped apart, and longer than Qt shapes in one piece (so it kerns nothing across the join),
// in a word whose every pair of letters is kerned.
TEST(TextWrap, TheFirstLineEndsAtTheCharacterTheBoxAllows)
{
    const QString word = repeated(QStringLiteral("AVATAWAY"), 9000);
    for (const Face &face :
         {Face {"Arial", 0}, Face {"Times New Roman", fontstyle::Bold | fontstyle::Italic},
          Face {"DejaVu Sans", 0}}) {
        const TextStyle style = styleOf(face, 10);
        const QFontMetricsF fm = metrics(style);
        for (qsizetype n : {7, 40, 999, 1000, 1001, 1500, 2100, 4097, 4500}) {
            const double fitting = fm.horizontalAdvance(word.left(n));
            const double tooWide = fm.horizontalAdvance(word.left(n + 1));
            ASSERT_LT(fitting, tooWide - 1.0 / 64);
            for (double avail : {fitting, tooWide - 1.0 / 64}) {
                SCOPED_TRACE(QStringLiteral("%1 style %2, %3 characters in %4")
                                 .arg(QLatin1String(face.family))
                                 .arg(face.style)
                                 .arg(n)
                                 .arg(avail)
                                 .toStdString());
                TextBox box;
                box.width = avail + 2 * box.gapX;
                box.height = 20;
                const QStringList lines = texts(layoutText(word, style, box));
                ASSERT_GE(lines.size(), 2);
                EXPECT_EQ(lines[0].size(), n);
                expectGreedy(lines, word, fm, avail);
            }
        }
    }
}

// Words from a mix of what data fields hold: scripts in both directions, marks, joiners, soft
// hyphens, characters outside the basic plane. Whatever path a word takes, no character is lost
// and no line of more than one character is wider than the box.
TEST(TextWrap, RandomWordsOfAnyScriptLoseNothingAndFit)
{
    const QString pool = QStringLiteral(
        "AVToaeiofflfi0123456789.,-/+=ÁÑçαβγабв日本語中文ไทยשלוםمرحبا\u0301\u0308\u200D\u200B"
        "\u00AD\u00A0\t");
    std::mt19937 random(11);
    for (int round = 0; round < 200; ++round) {
        QString word;
        const int size = 50 + int(random() % 3000);
        for (int i = 0; i < size; ++i) {
            if (random() % 50 == 0) { // an emoji: a surrogate pair
                word += QChar(0xD83D);
                word += QChar(char16_t(0xDE00 + random() % 50));
            } else {
                word += pool[random() % pool.size()];
            }
        }
        const Face face = faces()[random() % faces().size()];
        const TextStyle style = styleOf(face, 6 + random() % 10);
        const QFontMetricsF fm = metrics(style);
        TextBox box;
        box.width = 10 + random() % 400;
        box.height = 100;
        SCOPED_TRACE(QStringLiteral("round %1, %2 at %3pt in %4")
                         .arg(round)
                         .arg(QLatin1String(face.family))
                         .arg(style.pointSize)
                         .arg(box.width)
                         .toStdString());
        const QStringList lines = texts(layoutText(word, style, box));
        ASSERT_EQ(lines.join(QString()), word);
        for (const QString &line : lines) {
            if (line.size() > 1) {
                ASSERT_LE(fm.horizontalAdvance(line), box.width - 2 * box.gapX) << line.size();
            }
        }
    }
}

// Random words of Latin letters, digits and punctuation in random faces, sizes and widths break
// exactly greedily, as measuring each prefix would.
TEST(TextWrap, RandomLatinWordsBreakGreedily)
{
    const QString pool = QStringLiteral(
        "AVTWYLoaeyrfjiklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTU0123456789.,-/+=_'\"()[]ÁÑçàôŸÿ«»");
    std::mt19937 random(5);
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        QString word;
        const int size = 50 + int(random() % 6000);
        for (int i = 0; i < size; ++i)
            word += pool[random() % pool.size()];
        const Face face = faces()[random() % faces().size()];
        const TextStyle style = styleOf(face, 6 + (random() % 40) / 4.0);
        const QFontMetricsF fm = metrics(style);
        TextBox box;
        box.width = 10 + (random() % 4000) / 7.0;
        box.height = 100;
        SCOPED_TRACE(QStringLiteral("round %1").arg(round).toStdString());
        expectGreedy(texts(layoutText(word, style, box)), word, fm, box.width - 2 * box.gapX);
    }
}
