/*
 * Finds filter tags in SQL text and splices replacement text into their place. ExtractTags walks
 * the text once from left to right and keeps each named tag's exact source text, so that it can
 * serve as the search string for ReplaceAndComplete. That function replaces one occurrence per
 * call, so two identical tags need two calls. Offsets are 0-based except in CopyEx, and no state
 * is kept between calls.
 */
#include "core/Ostrivo/runtime/UBIFiltrosTags.h"

#include <QStringList>

namespace ostrivo {

namespace {

const QString kOpen = QStringLiteral("&<");
const QString kClose = QStringLiteral("/>");
const QString kMarker = QStringLiteral("/*%_TAG_REPLACE_%*/");

// Lines as a string list reads them: CR LF, LF or CR end a line; a final break adds no line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

} // namespace

// The pointer refers into m_items, so a later AddOption can leave it dangling.
const TBIFiltrosTagOption *TBIFiltrosTagOptions::GetOption(const QString &option) const
{
    for (const auto &o : m_items)
        if (o.Option.compare(option, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

TBIFiltrosTags ExtractTags(const QString &sql)
{
    TBIFiltrosTags tags;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = sql.indexOf(kOpen, pos);
        if (open < 0)
            break;
        const qsizetype close = sql.indexOf(kClose, open + kOpen.size());
        // An unterminated tag ends the scan; the tags found before it are still returned.
        if (close < 0)
            break;
        const QString inner = sql.mid(open + kOpen.size(), close - open - kOpen.size());
        const QString tagText = sql.mid(open, close + kClose.size() - open);
        pos = close + kClose.size();

        TBIFiltrosTag tag;
        bool named = false;
        qsizetype p = 0;
        for (;;) {
            const qsizetype eq = inner.indexOf(QLatin1String("=\""), p);
            if (eq < 0)
                break;
            // For name="Cliente" filtro="C.X" the first = is at 4, the value starts at 6 and its
            // closing quote is at 13, so p becomes 15, the f of filtro.
            const qsizetype valueStart = eq + 2;
            const qsizetype valueEnd = inner.indexOf(u'"', valueStart);
            if (valueEnd < 0)
                break;
            const QString name = inner.mid(p, eq - p).trimmed();
            const QString value = inner.mid(valueStart, valueEnd - valueStart);
            if (!named && name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0) {
                named = true;
                tag.Name = value;
            } else {
                tag.Options.AddOption(name, value);
            }
            // Exactly one separator follows a value and never belongs to the next name.
            p = valueEnd + 2;
        }
        if (!named)
            continue;
        tag.BindName = u':' + tag.Name;
        tag.TagText = tagText;
        tags.push_back(std::move(tag));
    }
    return tags;
}

QString CopyEx(const QString &s, int from, int to)
{
    // Only from is clamped: (0, 3) gives the first three characters, while (0, 0) gives an empty
    // text.
    if (from < 1)
        from = 1;
    if (to < from)
        return {};
    return s.mid(from - 1, to - from + 1);
}

QString ReplaceAndComplete(const QString &aText, const QString &aTag, const QString &aReplace)
{
    const qsizetype at = aText.indexOf(aTag);
    // An empty tag would be found at offset 0, so it needs its own test.
    if (at < 0 || aTag.isEmpty())
        return aText;
    QString text = aText;
    text.replace(at, aTag.size(), kMarker);

    // Characters in front of the marker on its own line (a tab counts as one).
    qsizetype lineStart = at;
    while (lineStart > 0 && text.at(lineStart - 1) != u'\n' && text.at(lineStart - 1) != u'\r')
        --lineStart;
    const QString indent(at - lineStart, u' ');

    // A final line break in aReplace is lost here, and inner breaks become CR LF. With 6
    // characters in front of the tag, the second line gets 6 spaces.
    QStringList lines = splitLines(aReplace);
    for (qsizetype i = 1; i < lines.size(); ++i)
        lines[i].prepend(indent);
    text.replace(at, kMarker.size(), lines.join(QLatin1String("\r\n")));
    return text;
}

} // namespace ostrivo
