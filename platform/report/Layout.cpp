#include "platform/report/Layout.h"

#include <algorithm>

#include <QHash>
#include <QXmlStreamReader>

namespace rpt {

LayoutError::LayoutError(QString path, int line, QString message)
    : std::runtime_error((path.isEmpty()
                              ? QStringLiteral("line %1: %2").arg(line).arg(message)
                              : QStringLiteral("%1, line %2: %3").arg(path).arg(line).arg(message))
                             .toStdString()),
      m_path(std::move(path)), m_line(line), m_message(std::move(message))
{
}

bool isValidObjectName(QStringView name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool alpha = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        if (!alpha && !(i > 0 && c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

// ---- value semantics ----

Layout::Layout()
    : m_root(std::unique_ptr<ReportRoot>(static_cast<ReportRoot *>(ReportRoot::create().release())))
{
    adopt();
}

Layout::Layout(const Layout &other)
    : script(other.script), variables(other.variables),
      m_root(
          std::unique_ptr<ReportRoot>(static_cast<ReportRoot *>(other.m_root->clone().release())))
{
    adopt();
}

Layout::Layout(Layout &&other) noexcept
    : script(std::move(other.script)), variables(std::move(other.variables)),
      m_root(std::move(other.m_root))
{
    adopt();
    other.m_root.reset(static_cast<ReportRoot *>(ReportRoot::create().release()));
    other.adopt();
}

Layout &Layout::operator=(const Layout &other)
{
    if (this != &other) {
        Layout copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Layout &Layout::operator=(Layout &&other) noexcept
{
    if (this != &other) {
        script = std::move(other.script);
        variables = std::move(other.variables);
        std::swap(m_root, other.m_root);
        adopt();
        other.adopt();
    }
    return *this;
}

Layout::~Layout() = default;

void Layout::adopt()
{
    if (m_root)
        m_root->m_layout = this;
}

std::vector<Page *> Layout::pages() const
{
    std::vector<Page *> out;
    for (const auto &c : m_root->children()) {
        if (c->inherits(Page::staticClass()))
            out.push_back(static_cast<Page *>(c.get()));
    }
    return out;
}

std::vector<Object *> Layout::allPages() const
{
    std::vector<Object *> out;
    for (const auto &c : m_root->children())
        out.push_back(c.get());
    return out;
}

Page &Layout::addPage()
{
    auto page = Page::create();
    page->setName(uniqueName(u"Page"));
    return static_cast<Page &>(m_root->insert(std::move(page)));
}

static void collect(const Object &o, std::vector<Object *> &out)
{
    for (const auto &c : o.children()) {
        out.push_back(c.get());
        collect(*c, out);
    }
}

std::vector<Object *> Layout::all() const
{
    std::vector<Object *> out;
    collect(*m_root, out);
    return out;
}

Object *Layout::find(QStringView name) const
{
    if (name.isEmpty())
        return nullptr;
    for (Object *o : all()) {
        if (o->name().compare(name, Qt::CaseInsensitive) == 0)
            return o;
    }
    return nullptr;
}

QString Layout::uniqueName(QStringView prefix) const
{
    for (int i = 1;; ++i) {
        const QString candidate = prefix.toString() + QString::number(i);
        if (!find(candidate))
            return candidate;
    }
}

// ---- reading ----

namespace {

// A kept dialog page is read without recursion, but a layout is still refused before it can
// hold an absurd tree.
constexpr int kMaxDialogDepth = 256;
constexpr int kMaxDialogElements = 100000;

const char kNotOurFormat[] = "The layout is not in the supported format (expected a "
                             "<ReportLayout> root). Layouts made with the previous report system "
                             "must be re-created.";

class Reader
{
public:
    Reader(QByteArrayView xml, QStringList *warnings)
        : m_xml(xml.toByteArray()), m_warnings(warnings)
    {
        // The format has no namespaces: a prefixed name is just a name (unknown to the model),
        // and a dialog page keeps prefixes and xmlns attributes as written, so it reads back the
        // same wherever it stands.
        m_xml.setNamespaceProcessing(false);
    }

    Layout run()
    {
        Layout layout;
        if (!m_xml.readNextStartElement() || m_xml.qualifiedName() != u"ReportLayout") {
            if (m_xml.hasError() && m_xml.error() != QXmlStreamReader::NotWellFormedError)
                fail(nullptr, m_xml.errorString());
            throw LayoutError(QString(), line(), QString::fromLatin1(kNotOurFormat));
        }
        const auto version = m_xml.attributes().value(QLatin1String("Version"));
        bool ok = false;
        const int v = version.toInt(&ok);
        if (!ok)
            fail(nullptr, QStringLiteral("missing or invalid layout Version '%1'").arg(version));
        if (v > Layout::kVersion)
            fail(nullptr,
                 QStringLiteral("layout version %1 is newer than this program reads "
                                "(version %2)")
                     .arg(v)
                     .arg(Layout::kVersion));
        readAttributes(layout.root());

        while (m_xml.readNextStartElement()) {
            const auto name = m_xml.qualifiedName();
            if (name == u"Script") {
                layout.script = readText(nullptr);
            } else if (name == u"Variables") {
                readVariables(layout);
            } else {
                readObject(layout.root());
            }
        }
        checkError(nullptr);
        return layout;
    }

private:
    int line() const { return int(m_xml.lineNumber()); }

    [[noreturn]] void fail(const Object *at, const QString &message)
    {
        throw LayoutError(at ? at->path() : QString(), line(), message);
    }

    void checkError(const Object *at)
    {
        if (m_xml.hasError())
            fail(at, m_xml.errorString());
    }

    QString readText(const Object *at)
    {
        QString text = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        checkError(at);
        return text;
    }

    void readVariables(Layout &layout)
    {
        while (m_xml.readNextStartElement()) {
            if (m_xml.qualifiedName() != u"Variable")
                fail(nullptr, QStringLiteral("unknown element '%1'").arg(m_xml.qualifiedName()));
            const auto attrs = m_xml.attributes();
            Variables::Entry e;
            e.name = attrs.value(QLatin1String("Name")).toString();
            if (attrs.hasAttribute(QLatin1String("Expression"))) {
                e.isExpression = true;
                e.expression = attrs.value(QLatin1String("Expression")).toString();
            } else if (attrs.hasAttribute(QLatin1String("Value"))) {
                e.value = attrs.value(QLatin1String("Value")).toString();
            }
            if (e.isCategory())
                layout.variables.addCategory(e.name);
            else if (e.isExpression)
                layout.variables.setExpression(e.name, e.expression);
            else
                layout.variables.setConstant(e.name, e.value);
            m_xml.skipCurrentElement();
        }
        checkError(nullptr);
    }

    void readAttributes(Object &o)
    {
        const ClassInfo &ci = o.classInfo();
        const auto attrs = m_xml.attributes();
        // Name first, so every later message carries the object's own path.
        if (&ci != &ReportRoot::staticClass() && attrs.hasAttribute(QLatin1String("Name")))
            claimName(o, attrs.value(QLatin1String("Name")).toString());
        for (const QXmlStreamAttribute &a : attrs) {
            const QByteArray key = a.qualifiedName().toLatin1();
            if (key == "Name" && &ci != &ReportRoot::staticClass())
                continue;
            const PropInfo *p = ci.find(std::string_view(key.constData(), size_t(key.size())));
            if (!p || p->kind == PropKind::Text) {
                if (m_warnings) {
                    const QString where
                        = o.path().isEmpty() ? QString() : o.path() + QStringLiteral(", ");
                    m_warnings->append(QStringLiteral("%1line %2: unknown attribute '%3' dropped")
                                           .arg(where)
                                           .arg(line())
                                           .arg(a.qualifiedName()));
                }
                continue;
            }
            try {
                p->set(o, valueFromText(*p, a.value()));
            } catch (const PropertyError &e) {
                fail(&o, e.message());
            }
        }
    }

    // Names are valid and unique in the layout, ignoring case.
    void claimName(Object &o, const QString &name)
    {
        if (!isValidObjectName(name))
            fail(o.parent(), QStringLiteral("invalid object name '%1'").arg(name));
        const QString key = name.toLower();
        if (m_names.contains(key))
            fail(o.parent(), QStringLiteral("duplicate name '%1'").arg(name));
        m_names.insert(key, true);
        o.setName(name);
    }

    // The current element's attributes as written. Names cannot be escaped, so only 7-bit
    // ones keep the output pure ASCII.
    std::vector<DialogPage::Attribute> keptAttributes(const Object &at)
    {
        std::vector<DialogPage::Attribute> out;
        for (const QXmlStreamAttribute &a : m_xml.attributes()) {
            if (a.isDefault())
                continue;
            requireAscii(at, a.qualifiedName());
            out.push_back({a.qualifiedName().toString(), a.value().toString()});
        }
        return out;
    }

    void requireAscii(const Object &at, QStringView name)
    {
        for (QChar c : name) {
            if (c.unicode() > 126)
                fail(&at,
                     QStringLiteral("name '%1' in a dialog page is not 7-bit ASCII").arg(name));
        }
    }

    // A dialog page is never run: everything inside it is kept as read, and only its own Name
    // is checked, as it joins the layout's names.
    void readDialogPage(Object &parent)
    {
        auto &page = static_cast<DialogPage &>(parent.insert(DialogPage::create()));
        if (m_xml.attributes().hasAttribute(QLatin1String("Name")))
            claimName(page, m_xml.attributes().value(QLatin1String("Name")).toString());
        DialogPage::Content content;
        content.attributes = keptAttributes(page);
        using Kind = DialogPage::Node::Kind;
        int depth = 0;
        int elements = 0;
        for (;;) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                if (++depth > kMaxDialogDepth)
                    fail(&page,
                         QStringLiteral("dialog page nested deeper than %1 elements")
                             .arg(kMaxDialogDepth));
                if (++elements > kMaxDialogElements)
                    fail(&page,
                         QStringLiteral("dialog page holds more than %1 elements")
                             .arg(kMaxDialogElements));
                requireAscii(page, m_xml.qualifiedName());
                content.nodes.push_back(
                    {Kind::Start, m_xml.qualifiedName().toString(), keptAttributes(page)});
                break;
            case QXmlStreamReader::EndElement:
                if (depth-- == 0) {
                    page.setContent(std::move(content));
                    return;
                }
                content.nodes.push_back({Kind::End, m_xml.qualifiedName().toString(), {}});
                break;
            case QXmlStreamReader::Characters:
                // CDATA and entity references come in pieces; one text keeps the output stable.
                if (m_xml.text().isEmpty())
                    break;
                if (!content.nodes.empty() && content.nodes.back().kind == Kind::Text)
                    content.nodes.back().text += m_xml.text();
                else
                    content.nodes.push_back({Kind::Text, m_xml.text().toString(), {}});
                break;
            case QXmlStreamReader::Invalid:
                checkError(&page);
                fail(&page, QStringLiteral("the dialog page is not closed"));
            default:
                // Comments and processing instructions are not kept, as anywhere in a layout.
                break;
            }
        }
    }

    void readObject(Object &parent)
    {
        const QString element = m_xml.qualifiedName().toString();
        const ClassInfo *ci = findClass(element);
        if (!ci)
            fail(&parent, QStringLiteral("unknown element '%1'").arg(element));
        if (!parent.classInfo().accepts(*ci)) {
            fail(&parent,
                 QStringLiteral("%1 cannot hold %2")
                     .arg(QLatin1String(parent.classInfo().name.data(),
                                        qsizetype(parent.classInfo().name.size())),
                          element));
        }
        if (ci == &DialogPage::staticClass()) {
            readDialogPage(parent);
            return;
        }
        Object &o = parent.insert(ci->create());
        readAttributes(o);
        while (m_xml.readNextStartElement()) {
            const QByteArray child = m_xml.qualifiedName().toLatin1();
            const PropInfo *p = ci->find(std::string_view(child.constData(), size_t(child.size())));
            if (p && p->kind == PropKind::Text) {
                p->set(o, readText(&o));
                continue;
            }
            readObject(o);
        }
        checkError(&o);
    }

    QXmlStreamReader m_xml;
    QStringList *m_warnings;
    QHash<QString, bool> m_names;
};

// ---- writing ----

class Writer
{
public:
    QByteArray run(const Layout &layout)
    {
        const ReportRoot &root = layout.root();
        m_out += "<ReportLayout";
        writeAttributes(root);
        m_out += ">\n";
        if (!layout.script.isEmpty()) {
            m_out += "  <Script>";
            escape(layout.script, false);
            m_out += "</Script>\n";
        }
        if (!layout.variables.isEmpty()) {
            m_out += "  <Variables>\n";
            for (const auto &e : layout.variables.entries()) {
                m_out += "    <Variable Name=\"";
                escape(e.name, true);
                m_out += '"';
                if (e.isExpression) {
                    m_out += " Expression=\"";
                    escape(e.expression, true);
                    m_out += '"';
                } else if (!e.isCategory() && !e.value.isNull()) {
                    m_out += " Value=\"";
                    escape(e.value.toString(), true);
                    m_out += '"';
                }
                m_out += "/>\n";
            }
            m_out += "  </Variables>\n";
        }
        for (const auto &c : root.children())
            writeObject(*c, 1);
        m_out += "</ReportLayout>\n";
        return m_out;
    }

private:
    void writeAttributes(const Object &o)
    {
        for (const PropInfo &p : o.classInfo().props) {
            if (p.kind == PropKind::Text)
                continue;
            const Value v = p.get(o);
            bool write;
            if (p.stored)
                write = p.stored(o);
            else
                write = !sameValue(p, v, p.def);
            if (write)
                writeAttribute(QByteArray(p.name.data(), qsizetype(p.name.size())),
                               valueToText(p, v));
        }
    }

    // Names are 7-bit: the reader refuses any other.
    void writeAttribute(const QByteArray &name, const QString &value)
    {
        m_out += ' ';
        m_out += name;
        m_out += "=\"";
        escape(value, true);
        m_out += '"';
    }

    // Written as it was read, with the page's current Name in its place.
    void writeDialogPage(const DialogPage &page, const QByteArray &indent)
    {
        const DialogPage::Content &content = page.content();
        m_out += indent;
        m_out += "<DialogPage";
        const bool hasName = std::any_of(content.attributes.begin(), content.attributes.end(),
                                         [](const auto &a) { return a.name == u"Name"; });
        if (!hasName && !page.name().isEmpty())
            writeAttribute("Name", page.name());
        for (const DialogPage::Attribute &a : content.attributes) {
            if (a.name != u"Name")
                writeAttribute(a.name.toLatin1(), a.value);
            else if (!page.name().isEmpty())
                writeAttribute("Name", page.name());
        }
        if (content.nodes.empty()) {
            m_out += "/>\n";
            return;
        }
        m_out += '>';
        using Kind = DialogPage::Node::Kind;
        const auto &nodes = content.nodes;
        for (size_t i = 0; i < nodes.size(); ++i) {
            const DialogPage::Node &n = nodes[i];
            switch (n.kind) {
            case Kind::Start:
                m_out += '<';
                m_out += n.text.toLatin1();
                for (const DialogPage::Attribute &a : n.attributes)
                    writeAttribute(a.name.toLatin1(), a.value);
                if (i + 1 < nodes.size() && nodes[i + 1].kind == Kind::End) {
                    m_out += "/>";
                    ++i;
                } else {
                    m_out += '>';
                }
                break;
            case Kind::Text:
                escape(n.text, false);
                break;
            case Kind::End:
                m_out += "</";
                m_out += n.text.toLatin1();
                m_out += '>';
                break;
            }
        }
        m_out += "</DialogPage>\n";
    }

    void writeObject(const Object &o, int depth)
    {
        const QByteArray indent(depth * 2, ' ');
        if (o.is(DialogPage::staticClass())) {
            writeDialogPage(static_cast<const DialogPage &>(o), indent);
            return;
        }
        const ClassInfo &ci = o.classInfo();
        m_out += indent;
        m_out += '<';
        m_out.append(ci.name.data(), qsizetype(ci.name.size()));
        writeAttributes(o);
        QByteArray inner;
        bool hasText = false;
        for (const PropInfo &p : ci.props) {
            if (p.kind != PropKind::Text)
                continue;
            const QString v = p.get(o).toString();
            if (v.isEmpty())
                continue;
            hasText = true;
            m_out += hasText && inner.isEmpty() ? ">" : "";
            inner += '<';
            inner.append(p.name.data(), qsizetype(p.name.size()));
            inner += '>';
            std::swap(inner, m_out);
            escape(v, false);
            std::swap(inner, m_out);
            inner += "</";
            inner.append(p.name.data(), qsizetype(p.name.size()));
            inner += '>';
        }
        if (!hasText && o.children().empty()) {
            m_out += "/>\n";
            return;
        }
        if (!hasText)
            m_out += '>';
        m_out += inner;
        if (!o.children().empty()) {
            m_out += '\n';
            for (const auto &c : o.children())
                writeObject(*c, depth + 1);
            m_out += indent;
        }
        m_out += "</";
        m_out.append(ci.name.data(), qsizetype(ci.name.size()));
        m_out += ">\n";
    }

    void ref(uint code)
    {
        m_out += "&#x";
        m_out += QByteArray::number(code, 16).toUpper();
        m_out += ';';
    }

    // Pure 7-bit output: the layout travels inside an 8-bit document that goes through
    // code-page conversion, and its reader leaves hexadecimal references alone.
    void escape(const QString &s, bool attribute)
    {
        for (qsizetype i = 0; i < s.size(); ++i) {
            uint c = s[i].unicode();
            if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(s[i], s[i + 1]);
                ++i;
            }
            switch (c) {
            case '&':
                m_out += "&amp;";
                continue;
            case '<':
                m_out += "&lt;";
                continue;
            case '>':
                m_out += "&gt;";
                continue;
            case '"':
                if (attribute) {
                    m_out += "&quot;";
                    continue;
                }
                break;
            case '\n':
                if (attribute) {
                    ref(c);
                    continue;
                }
                break;
            default:
                break;
            }
            if (c < 0x20 && c != '\n')
                ref(c);
            else if (c > 126)
                ref(c);
            else
                m_out += char(c);
        }
    }

    QByteArray m_out;
};

} // namespace

Layout Layout::fromXml(QByteArrayView xml, QStringList *warnings)
{
    return Reader(xml, warnings).run();
}

QByteArray Layout::toXml() const
{
    return Writer().run(*this);
}

} // namespace rpt
