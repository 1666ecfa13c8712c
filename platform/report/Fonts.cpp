#include "platform/report/Fonts.h"

#include <algorithm>
#include <mutex>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>

namespace rpt {

namespace {

struct Substitute
{
    const char *from;
    const char *to;
};
constexpr Substitute kSubstitutes[] = {
    {"Arial", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"MS Sans Serif", "Liberation Sans"},
    {"Tahoma", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"Lucida Console", "DejaVu Sans Mono"},
};

std::mutex g_familyMutex;
QHash<QString, std::pair<QString, bool>> g_families;

// The reference device: metrics never come from the screen.
const QImage &referenceDevice()
{
    thread_local QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(3780);
        i.setDotsPerMeterY(3780);
        return i;
    }();
    return img;
}

// The longest prefix of a word that fits the width (at least one character, the whole word when
// it fits). Prefix widths grow with their length, so doubling and then halving finds it with
// O(log n) measurements of prefixes no longer than twice the answer; a long token (a URL, base64)
// costs about linear time instead of re-measuring the word one character shorter each time.
qsizetype longestFittingPrefix(const QFontMetricsF &fm, QStringView word, double avail)
{
    auto fits = [&](qsizetype n) {
        return fm.horizontalAdvance(word.left(n).toString()) <= avail;
    };
    qsizetype good = 0; // longest prefix known to fit
    qsizetype bad = 0; // shortest prefix known not to
    for (qsizetype n = 1;; n = std::min(2 * n, word.size())) {
        if (!fits(n)) {
            bad = n;
            break;
        }
        good = n;
        if (n == word.size())
            return n;
    }
    while (bad - good > 1) {
        const qsizetype mid = good + (bad - good) / 2;
        if (fits(mid))
            good = mid;
        else
            bad = mid;
    }
    return std::max<qsizetype>(good, 1);
}

} // namespace

QString resolveFamily(const QString &requested, bool *substituted)
{
    std::lock_guard lock(g_familyMutex);
    auto it = g_families.find(requested.toLower());
    if (it == g_families.end()) {
        QString used;
        bool warn = false;
        for (const Substitute &s : kSubstitutes) {
            if (requested.compare(QLatin1String(s.from), Qt::CaseInsensitive) == 0)
                used = QString::fromLatin1(s.to);
        }
        if (used.isEmpty()) {
            if (QFontDatabase::hasFamily(requested)) {
                used = requested;
            } else {
                used = QStringLiteral("Liberation Sans");
                warn = true;
            }
        }
        it = g_families.insert(requested.toLower(), {used, warn});
    }
    if (substituted)
        *substituted = it->second;
    return it->first;
}

QFont makeFont(const TextStyle &style, double pointSize)
{
    QFont f(style.family);
    f.setPointSizeF(pointSize);
    f.setBold(style.style & fontstyle::Bold);
    f.setItalic(style.style & fontstyle::Italic);
    f.setUnderline(style.style & fontstyle::Underline);
    f.setStrikeOut(style.style & fontstyle::StrikeOut);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

std::vector<TextLine> layoutText(const QString &text, const TextStyle &style, const TextBox &box)
{
    const QFontMetricsF fm(makeFont(style, style.pointSize),
                           const_cast<QImage *>(&referenceDevice()));
    const double avail = std::max(0.0, box.width - 2 * box.gapX);

    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    QStringList lines;
    for (const QString &para : normalized.split(u'\n')) {
        if (!box.wordWrap || fm.horizontalAdvance(para) <= avail) {
            lines << para;
            continue;
        }
        // Greedy breaking at blanks; a word wider than the box breaks between characters.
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
            QStringView rest = word;
            while (rest.size() > 1) {
                const qsizetype cut = longestFittingPrefix(fm, rest, avail);
                if (cut == rest.size())
                    break;
                lines << rest.left(cut).toString();
                rest = rest.mid(cut);
            }
            current = rest.toString();
            started = true;
        }
        lines << current;
    }

    const double lineHeight = fm.height();
    const double total = lines.size() * lineHeight + (lines.size() - 1) * box.lineSpacing;
    double top = box.gapY;
    if (box.vAlign == VAlign::Center)
        top = (box.height - total) / 2;
    else if (box.vAlign == VAlign::Bottom)
        top = box.height - box.gapY - total;

    std::vector<TextLine> out;
    out.reserve(size_t(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        const double adv = fm.horizontalAdvance(lines[i]);
        double x = box.gapX;
        if (box.hAlign == HAlign::Right)
            x = box.width - box.gapX - adv;
        else if (box.hAlign == HAlign::Center)
            x = (box.width - adv) / 2;
        TextLine l;
        l.x = toStored(x);
        l.baseline = toStored(top + i * (lineHeight + box.lineSpacing) + fm.ascent());
        l.text = lines[i];
        out.push_back(std::move(l));
    }
    return out;
}

} // namespace rpt
