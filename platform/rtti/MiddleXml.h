#pragma once

// The report XML form: a line-oriented writer driven by the descriptor tables, a small
// tokenizer into an element tree (TMiddleXNode), and a reader that fills objects from that tree
// through the same tables. The format is not standard XML ("&#20;" character references,
// unquoted structure rules), so no general-purpose parser is used.

#include <memory>
#include <memory_resource>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtti/Persistent.h"

namespace platform::rtti {

// Value escaping: codes 0..32 as "&#XX;" (two upper-case hex digits), the five named entities,
// everything else as it is.
QString XmlEscape(QStringView text);
// The reverse: "&#" + exactly two hex digits + ";", the five names (case-sensitive); any other
// "&...;" kept as it is; an "&" without a later ";" leaves the rest unchanged.
QString XmlUnescape(QStringView text);

// A failure while reading: the message names the element path where it happened.
class EXmlReadError : public ERttiError
{
    using ERttiError::ERttiError;
};

class TMiddleXNode
{
public:
    TMiddleXNode();
    ~TMiddleXNode();
    TMiddleXNode(const TMiddleXNode &) = delete;
    TMiddleXNode &operator=(const TMiddleXNode &) = delete;

    QString Tag;
    // The lists of the nodes below the one parsed into live in that node's arena (see m_arena).
    std::pmr::vector<std::pair<QString, QString>> Properties; // attributes, values without quotes
    QString Body; // trimmed, still escaped
    // Owned by the node the text was parsed into (see m_arena), which outlives them all.
    std::pmr::vector<TMiddleXNode *> Children;
    TMiddleXNode *Parent = nullptr;
    bool ShortTags = true;

    // Parses a text into this node (the first open tag names this node). Throws EXmlReadError
    // when the nesting goes deeper than maxDepth and when the text is not one whole element:
    // cut short, text outside the element, a NUL character.
    void Parse(QStringView text, int maxDepth = 256);
    // Empties the node (name, attributes, body, children) for a new parse.
    void Clear();
    QString Attribute(QStringView name) const; // case-insensitive; empty when absent
    const TMiddleXNode *FindChild(QStringView name) const; // first, case-insensitive
    // Re-writes the element with its children (an empty one as "<Tag />").
    QString XML() const;
    // The body followed by the re-written children.
    QString StoredValue() const;
    int Depth() const;

private:
    struct Arena;
    explicit TMiddleXNode(std::pmr::memory_resource *lists);
    TMiddleXNode *addChild(TMiddleXNode *parent);
    // Every node below this one, made in blocks, and their lists of attributes and children,
    // taken from one growing buffer: a large text makes hundreds of thousands of nodes, and an
    // allocation (and a free) for each node and list would dominate reading it. Only the node
    // parsed into has one, so the others carry a null pointer instead of the bookkeeping.
    std::unique_ptr<Arena> m_arena;
};

struct XmlOptions
{
    const rtl::FormatSettings *formatSettings = &rtl::FormatSettings::defaults();
    int maxDepth = 256;
    qsizetype maxInputChars = 64 * 1024 * 1024;
    // Items read into one collection; far above any real definition, it bounds what a hostile
    // text can make the model build.
    int maxItems = 100000;
};

// What the accessor of one element decides about that element alone. Nested objects and
// collection items are always written with the defaults (TYPE shown, no ID, nothing in the tag).
struct XmlElementOptions
{
    bool showType = true;
    // Written as ID="..." after TYPE when not empty (never read back).
    QString objectId;
    // Simple properties written as attributes of the open tag instead of as elements, and read
    // back from there. Names compare without regard to case; class-typed ones stay elements.
    QStringList inTagProperties;
    // The property kinds listed (bit = PropKind ordinal); the others are neither written nor read.
    std::uint32_t propKinds = ~std::uint32_t(0);

    bool listed(const PropInfo &prop) const;
    bool inTag(const PropInfo &prop) const;
};

inline constexpr QStringView XmlHeader = u"<?xml version=\"1.0\" encoding=\"Latin1\"?>";

// Writes the object's element at level 0 under rootName (no TYPE on the root), preceded by the
// header line. Every line ends with CR LF.
QString WriteObjectXml(const TPersistent &obj, const QString &rootName, const XmlOptions &opt = {});
// Appends one element for obj at the given level.
void WriteObjectElement(QString &out, const TPersistent &obj, const QString &elementName, int level,
                        const XmlElementOptions &elem, const XmlOptions &opt);

// Parses a text into root, refusing texts above the size cap.
void ParseXmlText(TMiddleXNode &root, QStringView text, const XmlOptions &opt);
// Fills obj from the text (the root element's name is not checked).
void ReadObjectXml(TPersistent &obj, QStringView text, const XmlOptions &opt = {});
void ReadObjectNode(TPersistent &obj, const TMiddleXNode &node, const XmlOptions &opt,
                    const XmlElementOptions &elem = {});

} // namespace platform::rtti
