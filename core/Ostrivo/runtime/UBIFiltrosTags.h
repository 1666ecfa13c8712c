#pragma once

// Filter tags in a report query's SQL ("&<name="Cliente" filtro="C.X"/>"): the scanner and the
// text replacement that puts an expanded piece in a tag's place.

#include <QString>

#include <vector>

namespace ostrivo {

struct TBIFiltrosTagOption
{
    QString Option; // attribute name as written, trimmed
    QString Value; // attribute value as written
};

class TBIFiltrosTagOptions
{
public:
    void AddOption(const QString &option, const QString &value)
    {
        m_items.push_back({option, value});
    }
    // The first option of that name (without regard to case), or null.
    const TBIFiltrosTagOption *GetOption(const QString &option) const;
    int Count() const { return int(m_items.size()); }
    const TBIFiltrosTagOption &operator[](int i) const { return m_items.at(size_t(i)); }

private:
    std::vector<TBIFiltrosTagOption> m_items;
};

struct TBIFiltrosTag
{
    QString Name;
    QString BindName; // ":" + Name; informative only
    QString TagText; // from "&<" to "/>" inclusive, as it stands in the SQL
    TBIFiltrosTagOptions Options; // every attribute but name, in the order written
};

using TBIFiltrosTags = std::vector<TBIFiltrosTag>;

// The tags of a text in text order; tags without a name attribute are not listed.
TBIFiltrosTags ExtractTags(const QString &sql);

// Characters of s from position from to position to inclusive (1-based).
QString CopyEx(const QString &s, int from, int to);

// aText with the first occurrence of aTag replaced by aReplace; lines of aReplace after the
// first are indented by the number of characters in front of the tag on its line.
QString ReplaceAndComplete(const QString &aText, const QString &aTag, const QString &aReplace);

} // namespace ostrivo
