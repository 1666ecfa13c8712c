#include "platform/rtti/MiddleXml.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <unordered_map>

#include "platform/rtl/RtlError.h"
#include "platform/rtti/ClassRegistry.h"
#include "platform/rtti/RTTIEnabler.h"

namespace platform::rtti {

namespace {

const QLatin1String kCrLf("\r\n");

// The platform's Trim: every character up to the blank is white space.
QStringView trimBlankView(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

bool isBlank(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() > 32)
            return false;
    return true;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

// Names compare without regard to case; a simple case fold keeps the length, so names of other
// lengths are told apart without comparing a character (the common case in every lookup here).
bool sameName(QStringView a, QStringView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

QString messageOf(const std::exception &e)
{
    if (auto *r = dynamic_cast<const ERttiError *>(&e))
        return r->message();
    if (auto *v = dynamic_cast<const rtl::EVariantError *>(&e))
        return v->message();
    return QString::fromUtf8(e.what());
}

// One copy of each name the parser meets: element and attribute names (and TYPE values) repeat
// in every item of a collection, so the tree shares them instead of holding a copy per node.
class NameTable
{
public:
    QString get(QStringView s)
    {
        const std::u16string_view key(s.utf16(), size_t(s.size()));
        if (auto it = m_names.find(key); it != m_names.end())
            return it->second;
        QString copy = s.toString();
        const std::u16string_view stored(reinterpret_cast<const char16_t *>(copy.utf16()),
                                         size_t(copy.size())); // the data moves with it
        return m_names.emplace(stored, std::move(copy)).first->second;
    }

private:
    std::unordered_map<std::u16string_view, QString> m_names;
};

// The text gathered for the element being read, trimmed when it closes. Mostly that is blanks
// followed by one piece of text: the piece is kept as a view of the source then, and copied only
// once, into the body; pieces are joined only when more than one holds text.
class BodyText
{
public:
    void add(QStringView piece)
    {
        m_any = true;
        if (m_joined) {
            m_text += piece;
        } else if (m_first.isEmpty()) {
            if (!isBlank(piece))
                m_first = piece; // blanks before the text are trimmed anyway
        } else {
            m_text.truncate(0);
            m_text += m_first;
            m_text += piece;
            m_joined = true;
        }
    }
    // As trimming the joined pieces gives it: null when there was no piece, empty when the
    // pieces were blank.
    QString take()
    {
        QString body;
        if (m_joined)
            body = trimBlankView(m_text).toString();
        else if (!m_first.isEmpty())
            body = trimBlankView(m_first).toString();
        else if (m_any)
            body = QStringView(u"").toString();
        clear();
        return body;
    }
    void clear()
    {
        m_first = {};
        m_text.truncate(0);
        m_joined = m_any = false;
    }

private:
    QStringView m_first;
    QString m_text; // pieces joined; its capacity is kept from element to element
    bool m_joined = false;
    bool m_any = false;
};

void parseAttributes(QStringView rest, std::pmr::vector<std::pair<QString, QString>> &out,
                     NameTable &names)
{
    for (QStringView part : trimBlankView(rest).split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq <= 0)
            continue; // a part without a name
        QStringView value = part.mid(eq + 1);
        if (value.startsWith(u'"'))
            value = value.mid(1);
        if (value.endsWith(u'"'))
            value.chop(1);
        out.emplace_back(names.get(part.left(eq)), names.get(value));
    }
}

} // namespace

QString XmlEscape(QStringView text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 32) {
            out += QLatin1String("&#");
            out += QChar(hex[u >> 4]);
            out += QChar(hex[u & 15]);
            out += u';';
            continue;
        }
        switch (u) {
        case '"':
            out += QLatin1String("&quot;");
            break;
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '\'':
            out += QLatin1String("&apos;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString XmlUnescape(QStringView text)
{
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c != u'&') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i + 1);
        if (semi < 0) {
            out += text.mid(i);
            break;
        }
        const QStringView seq = text.mid(i, semi - i + 1);
        if (seq.size() == 5 && seq[1] == u'#' && hexValue(seq[2]) >= 0 && hexValue(seq[3]) >= 0) {
            out += QChar(char16_t(hexValue(seq[2]) * 16 + hexValue(seq[3])));
        } else if (seq == u"&quot;") {
            out += u'"';
        } else if (seq == u"&amp;") {
            out += u'&';
        } else if (seq == u"&apos;") {
            out += u'\'';
        } else if (seq == u"&lt;") {
            out += u'<';
        } else if (seq == u"&gt;") {
            out += u'>';
        } else {
            out += seq;
        }
        i = semi + 1;
    }
    return out;
}

// ---- TMiddleXNode ----

struct TMiddleXNode::Arena
{
    static constexpr std::size_t kBlock = 256;
    struct FreeBlock
    {
        void operator()(TMiddleXNode *block) const { ::operator delete(block); }
    };

    ~Arena()
    {
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            const std::size_t made = b + 1 == blocks.size() ? used : kBlock;
            for (std::size_t i = 0; i < made; ++i)
                blocks[b].get()[i].~TMiddleXNode();
        }
    }

    TMiddleXNode *make()
    {
        if (used == kBlock) {
            std::unique_ptr<TMiddleXNode, FreeBlock> block(
                static_cast<TMiddleXNode *>(::operator new(kBlock * sizeof(TMiddleXNode))));
            blocks.push_back(std::move(block));
            used = 0;
        }
        TMiddleXNode *node = new (blocks.back().get() + used) TMiddleXNode(&lists);
        ++used;
        return node;
    }

    // Lists are never freed one by one: the buffer goes with the arena, after the nodes.
    std::pmr::monotonic_buffer_resource lists;
    std::vector<std::unique_ptr<TMiddleXNode, FreeBlock>> blocks; // raw storage, kBlock nodes
    std::size_t used = kBlock; // nodes made in the last block
};

TMiddleXNode::TMiddleXNode() = default;
TMiddleXNode::TMiddleXNode(std::pmr::memory_resource *lists)
    : Properties(lists), Children(lists) { }
TMiddleXNode::~TMiddleXNode() = default;

TMiddleXNode *TMiddleXNode::addChild(TMiddleXNode *parent)
{
    if (!m_arena)
        m_arena = std::make_unique<Arena>();
    TMiddleXNode *child = m_arena->make();
    child->Parent = parent;
    // Most elements hold a few children: room for them at once instead of regrowing 1, 2, 4.
    if (parent->Children.empty())
        parent->Children.reserve(4);
    parent->Children.push_back(child);
    return child;
}

int TMiddleXNode::Depth() const
{
    int d = 0;
    for (const TMiddleXNode *p = Parent; p; p = p->Parent)
        ++d;
    return d;
}

void TMiddleXNode::Clear()
{
    Tag.clear();
    Properties.clear();
    Body.clear();
    Children.clear();
    m_arena.reset();
}

namespace {

QString elementPath(const TMiddleXNode *node)
{
    QString path = node->Tag;
    for (const TMiddleXNode *p = node->Parent; p; p = p->Parent)
        path = p->Tag + u'/' + path;
    return path;
}

} // namespace

void TMiddleXNode::Parse(QStringView text, int maxDepth)
{
    // The structure is checked as it is read: a text that is not one whole element (cut short,
    // not XML at all, or not 8-bit text) is refused instead of giving a partial tree. What the
    // format leaves loose stays loose: names are not checked against anything, "<?...?>" tags
    // are skipped anywhere, close tags are not matched by name, and text before a child's open
    // tag still joins that child's body.
    TMiddleXNode *current = this;
    int depth = 0;
    bool rootOpen = false, rootClosed = false;
    BodyText acc;
    NameTable names;
    qsizetype pos = 0; // start of the piece being handled, for messages

    auto lineAt = [&](qsizetype at) {
        return static_cast<int>(text.left(at).count(u'\n')) + 1;
    };
    auto fail = [&](const QString &message) {
        throw EXmlReadError(message);
    };

    auto handleData = [&](QStringView d) {
        if (rootOpen && !rootClosed) {
            acc.add(d);
            return;
        }
        if (isBlank(d))
            return;
        if (!rootOpen)
            fail(QStringLiteral("The XML text has text before its first element (line %1)")
                     .arg(lineAt(pos)));
        fail(QStringLiteral("The XML text goes on after its element %1 ends (line %2)")
                 .arg(Tag)
                 .arg(lineAt(pos)));
    };

    auto handleTag = [&](QStringView t) {
        if (t.startsWith(u'?'))
            return;
        if (rootClosed)
            fail(QStringLiteral("The XML text goes on after its element %1 ends (line %2)")
                     .arg(Tag)
                     .arg(lineAt(pos)));
        if (t.startsWith(u'/')) {
            // Close tags are not matched by name (the format never relied on it); only their
            // number counts.
            if (!rootOpen)
                fail(QStringLiteral("The XML text closes an element before opening any (line %1)")
                         .arg(lineAt(pos)));
            current->Body = acc.take();
            if (current->Parent && current != this) {
                current = current->Parent;
                --depth;
            } else {
                rootClosed = true;
            }
            return;
        }
        const qsizetype slash = t.indexOf(u'/');
        if (slash >= 0 && slash == t.size() - 1) {
            if (!rootOpen)
                fail(QStringLiteral("The XML text is one empty element, not a document (line %1)")
                         .arg(lineAt(pos)));
            TMiddleXNode *child = addChild(current);
            const QStringView inner = t.left(t.size() - 1);
            const qsizetype sp = inner.indexOf(u' ');
            if (sp >= 0) {
                child->Tag = names.get(inner.left(sp));
                parseAttributes(inner.mid(sp + 1), child->Properties, names);
            }
            acc.clear();
            return;
        }
        if (rootOpen) {
            if (++depth > maxDepth)
                throw EXmlReadError(
                    QStringLiteral("The XML text nests deeper than %1 elements").arg(maxDepth));
            current = addChild(current);
        }
        rootOpen = true;
        const qsizetype sp = t.indexOf(u' ');
        current->Tag = names.get(sp < 0 ? t : t.left(sp));
        if (sp >= 0)
            parseAttributes(t.mid(sp + 1), current->Properties, names);
    };

    if (const qsizetype nul = text.indexOf(QChar(u'\0')); nul >= 0)
        fail(QStringLiteral("The XML text holds a NUL character (line %1): it is not 8-bit text "
                            "(UTF-16?)")
                 .arg(lineAt(nul)));

    qsizetype start = 0;
    bool inTag = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'<' && c != u'>')
            continue;
        if (i > start) {
            const QStringView piece = text.mid(start, i - start);
            pos = start;
            if (inTag)
                handleTag(piece);
            else
                handleData(piece);
        }
        inTag = (c == u'<');
        start = i + 1;
    }
    if (inTag)
        fail(QStringLiteral("The XML text is cut short: it ends inside a tag (line %1)")
                 .arg(lineAt(n)));
    if (!rootOpen) {
        // An empty or blank text is nothing stored (an empty column), not a damaged document: it
        // reads as a new object, as it always did.
        if (isBlank(text))
            return;
        fail(QStringLiteral("The text holds no XML element"));
    }
    if (start < n) {
        pos = start;
        handleData(text.mid(start));
    }
    if (!rootClosed)
        fail(QStringLiteral("The XML text is cut short: element %1 is not closed")
                 .arg(elementPath(current)));
}

QString TMiddleXNode::Attribute(QStringView name) const
{
    for (const auto &[k, v] : Properties)
        if (sameName(name, k))
            return v;
    return {};
}

const TMiddleXNode *TMiddleXNode::FindChild(QStringView name) const
{
    for (const TMiddleXNode *c : Children)
        if (sameName(name, c->Tag))
            return c;
    return nullptr;
}

QString TMiddleXNode::XML() const
{
    QString out = u'<' + Tag;
    for (const auto &[k, v] : Properties)
        out += u' ' + k + QLatin1String("=\"") + v + u'"';
    if (ShortTags && Body.isEmpty() && Children.empty())
        return out + QLatin1String(" />");
    out += u'>';
    out += StoredValue();
    out += QLatin1String("</") + Tag + u'>';
    return out;
}

QString TMiddleXNode::StoredValue() const
{
    QString out = Body;
    for (const auto &c : Children)
        out += c->XML();
    return out;
}

// ---- writer ----

bool XmlElementOptions::listed(const PropInfo &prop) const
{
    return propKinds & (std::uint32_t(1) << static_cast<unsigned>(prop.kind));
}

bool XmlElementOptions::inTag(const PropInfo &prop) const
{
    if (prop.isObject())
        return false;
    for (const QString &name : inTagProperties)
        if (sameName(name, prop.name))
            return true;
    return false;
}

namespace {

[[noreturn]] void outputError(const PropInfo &p, const std::exception &e)
{
    throw ERttiError(QStringLiteral("Error Outputting for property [%1]").arg(p.name)
                     + messageOf(e));
}

} // namespace

void WriteObjectElement(QString &out, const TPersistent &obj, const QString &elementName, int level,
                        const XmlElementOptions &elem, const XmlOptions &opt)
{
    static const XmlElementOptions nested;
    const QString ls(2 * level, u' ');
    const ClassInfo &ci = obj.classInfo();
    out += ls;
    out += u'<';
    out += elementName;
    if (elem.showType) {
        out += QLatin1String(" TYPE=\"");
        out += obj.ClassName();
        out += u'"';
    }
    if (!elem.objectId.isEmpty()) {
        // Escaped, so that an id with a blank, a quote or a bracket cannot break the text.
        out += QLatin1String(" ID=\"");
        out += XmlEscape(elem.objectId);
        out += u'"';
    }
    if (!elem.inTagProperties.isEmpty()) {
        for (const PropInfo *p : ci.properties()) {
            if (!elem.listed(*p) || !elem.inTag(*p))
                continue;
            try {
                const QString value
                    = XmlEscape(GetPropText(obj, *p, *opt.formatSettings, VariantTextForm::Xml));
                out += u' ';
                out += p->name;
                out += QLatin1String("=\"");
                out += value;
                out += QLatin1String("\" ");
            } catch (const std::exception &e) {
                outputError(*p, e);
            }
        }
    }
    out += u'>';
    out += kCrLf;

    for (const PropInfo *p : ci.properties()) {
        if (!elem.listed(*p) || elem.inTag(*p))
            continue;
        try {
            if (!p->isObject()) {
                out += ls;
                out += QLatin1String("  <");
                out += p->name;
                out += u'>';
                out += XmlEscape(GetPropText(obj, *p, *opt.formatSettings, VariantTextForm::Xml));
                out += QLatin1String("</");
                out += p->name;
                out += u'>';
                out += kCrLf;
            } else if (const TPersistent *sub = p->getObj(obj)) {
                WriteObjectElement(out, *sub, p->name, level + 1, nested, opt);
            }
        } catch (const std::exception &e) {
            outputError(*p, e);
        }
    }
    if (ci.isStringList()) {
        for (const QString &line : static_cast<const TStringList &>(obj).Lines()) {
            out += ls;
            out += QLatin1String("  <L>");
            out += XmlEscape(line);
            out += QLatin1String("</L>");
            out += kCrLf;
        }
    }
    if (ci.isCollection()) {
        const auto &coll = static_cast<const TCollection &>(obj);
        const QString itemName = coll.ItemClass().name().mid(1);
        for (int i = 0; i < coll.Count(); ++i)
            WriteObjectElement(out, *coll.Items(i), itemName, level + 1, nested, opt);
    }
    out += ls;
    out += QLatin1String("</");
    out += elementName;
    out += u'>';
    out += kCrLf;
}

QString WriteObjectXml(const TPersistent &obj, const QString &rootName, const XmlOptions &opt)
{
    QString out;
    out.reserve(64 * 1024);
    out += XmlHeader;
    out += kCrLf;
    XmlElementOptions root;
    root.showType = false;
    WriteObjectElement(out, obj, rootName, 0, root, opt);
    return out;
}

// ---- reader ----

namespace {

// Where the reader is, as a chain on the stack: the text of the path is made only for a message,
// so reading allocates nothing for it.
struct ElementPath
{
    const ElementPath *parent = nullptr;
    const QString *tag = nullptr;
    int index = -1; // a collection item's position
    const QString *attribute = nullptr; // an in-tag property

    QString text() const
    {
        QString out = parent ? parent->text() + u'/' : QString();
        if (tag)
            out += *tag;
        if (index >= 0)
            out += u'[' + QString::number(index) + u']';
        if (attribute)
            out += u'@' + *attribute;
        return out;
    }
};

[[noreturn]] void failAt(const ElementPath &path, const QString &message)
{
    throw EXmlReadError(message + QStringLiteral(" (element %1)").arg(path.text()));
}

const ClassInfo *classByTypeName(const QString &type)
{
    if (type.isEmpty())
        return nullptr;
    if (const ClassInfo *c = GetClass(type))
        return c;
    return GetClass(u'T' + type);
}

const XmlElementOptions kNested;

// Sets the simple properties named in the element options from the open tag's attributes; a
// missing attribute leaves the property as it is, as a missing element does.
void readInTag(TPersistent &obj, const TMiddleXNode &node, const XmlOptions &opt,
               const XmlElementOptions &elem, const ElementPath &path)
{
    for (const PropInfo *p : obj.classInfo().properties()) {
        if (!elem.listed(*p) || !elem.inTag(*p) || !p->hasSetter())
            continue;
        const auto attr = std::find_if(node.Properties.begin(), node.Properties.end(),
                                       [p](const auto &kv) { return sameName(kv.first, p->name); });
        if (attr == node.Properties.end())
            continue;
        try {
            SetPropText(obj, *p, XmlUnescape(attr->second), *opt.formatSettings,
                        VariantTextForm::Xml);
        } catch (const std::exception &e) {
            failAt(ElementPath {&path, nullptr, -1, &p->name}, messageOf(e));
        }
    }
}

void readInto(TPersistent &obj, const TMiddleXNode &node, const XmlOptions &opt,
              const ElementPath &path, int depth, const XmlElementOptions &elem = kNested)
{
    if (depth > opt.maxDepth)
        failAt(path,
               QStringLiteral("The XML text nests deeper than %1 elements").arg(opt.maxDepth));
    const ClassInfo &ci = obj.classInfo();
    if (!elem.inTagProperties.isEmpty())
        readInTag(obj, node, opt, elem, path);
    for (const PropInfo *p : ci.properties()) {
        if (!elem.listed(*p) || elem.inTag(*p))
            continue;
        const TMiddleXNode *child = node.FindChild(p->name);
        if (!child)
            continue;
        const ElementPath childPath {&path, &child->Tag};
        try {
            if (!p->isObject()) {
                if (!p->hasSetter())
                    continue;
                QString value = child->StoredValue();
                if (value.contains(u'&')) // otherwise the stored text is the value itself, shared
                    value = XmlUnescape(value);
                SetPropText(obj, *p, value, *opt.formatSettings, VariantTextForm::Xml);
            } else if (TPersistent *sub = p->getObj(obj)) {
                readInto(*sub, *child, opt, childPath, depth + 1);
            } else {
                const QString type = child->Attribute(u"TYPE");
                const ClassInfo *cls = classByTypeName(type);
                if (!cls || !p->setObj)
                    continue; // an unknown class leaves the property empty
                if (!cls->inheritsFrom(*p->classType))
                    failAt(childPath,
                           QStringLiteral("Class %1 is not a %2")
                               .arg(cls->name(), p->classType->name()));
                std::unique_ptr<TPersistent> made = cls->create(nullptr);
                readInto(*made, *child, opt, childPath, depth + 1);
                p->setObj(obj, std::move(made));
            }
        } catch (const EXmlReadError &) {
            throw;
        } catch (const std::exception &e) {
            failAt(childPath, messageOf(e));
        }
    }

    if (ci.isStringList()) {
        QStringList lines;
        for (const auto &c : node.Children)
            lines.append(XmlUnescape(c->Body));
        static_cast<TStringList &>(obj).SetLines(lines);
    }
    if (ci.isCollection()) {
        auto &coll = static_cast<TCollection &>(obj);
        coll.Clear();
        // Every child element is taken for an item (empty ones are not, but are rare), so the
        // children are not visited an extra time just to count them.
        coll.Reserve(int(std::min<qsizetype>(qsizetype(node.Children.size()), opt.maxItems)));
        // Items of one collection mostly name the same class, and the parser shares equal names:
        // the last class found is kept instead of asking the registry for every item.
        QString lastType;
        const ClassInfo *lastClass = nullptr;
        int index = 0;
        for (const auto &c : node.Children) {
            if (c->Children.empty())
                continue;
            if (index >= opt.maxItems)
                failAt(path,
                       QStringLiteral("The collection holds more than %1 items").arg(opt.maxItems));
            const ElementPath childPath {&path, &c->Tag, index++};
            const QString type = c->Attribute(u"TYPE");
            if (!lastClass || type != lastType) {
                lastType = type;
                lastClass = GetClass(type);
            }
            const ClassInfo *cls = lastClass;
            if (!cls)
                failAt(childPath,
                       QStringLiteral("Error Handling class [%1]Class %1 not found").arg(type));
            if (!cls->inheritsFrom(coll.ItemClass()) || !cls->canCreate())
                failAt(childPath,
                       QStringLiteral("Error Handling class [%1]Class %1 is not a %2")
                           .arg(type, coll.ItemClass().name()));
            TCollectionItem *item = coll.AddItem(*cls);
            readInto(*item, *c, opt, childPath, depth + 1);
        }
    }
}

} // namespace

void ReadObjectNode(TPersistent &obj, const TMiddleXNode &node, const XmlOptions &opt,
                    const XmlElementOptions &elem)
{
    readInto(obj, node, opt, ElementPath {nullptr, &node.Tag}, 0, elem);
}

void ParseXmlText(TMiddleXNode &root, QStringView text, const XmlOptions &opt)
{
    if (text.size() > opt.maxInputChars)
        throw EXmlReadError(
            QStringLiteral("The XML text is larger than %1 characters").arg(opt.maxInputChars));
    root.Parse(text, opt.maxDepth);
}

void ReadObjectXml(TPersistent &obj, QStringView text, const XmlOptions &opt)
{
    TMiddleXNode root;
    ParseXmlText(root, text, opt);
    ReadObjectNode(obj, root, opt);
}

} // namespace platform::rtti
