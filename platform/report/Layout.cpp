#include "platform/report/Layout.h"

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

const char kNotOurFormat[] = "The layout is not in the supported format (expected a "
                             "<ReportLayout> root). Layouts made with the previous report system "
                             "must be re-created.";

class Reader
{
public:
    Reader(QByteArrayView xml, QStringList *warnings)
        : m_xml(xml.toByteArray()), m_warnings(warnings)
    {
    }

    Layout run()
    {
        Layout layout;
        if (!m_xml.readNextStartElement() || m_xml.name() != u"ReportLayout") {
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
            const auto name = m_xml.name();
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
            if (m_xml.name() != u"Variable")
                fail(nullptr, QStringLiteral("unknown element '%1'").arg(m_xml.name()));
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
        if (&ci != &ReportRoot::staticClass() && attrs.hasAttribute(QLatin1String("Name"))) {
            const QString name = attrs.value(QLatin1String("Name")).toString();
            if (!isValidObjectName(name))
                fail(o.parent(), QStringLiteral("invalid object name '%1'").arg(name));
            const QString key = name.toLower();
            if (m_names.contains(key))
                fail(o.parent(), QStringLiteral("duplicate name '%1'").arg(name));
            m_names.insert(key, true);
            o.setName(name);
        }
        for (const QXmlStreamAttribute &a : attrs) {
            const QByteArray key = a.name().toLatin1();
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
                                           .arg(a.name()));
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

    void readObject(Object &parent)
    {
        const QString element = m_xml.name().toString();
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
        Object &o = parent.insert(ci->create());
        readAttributes(o);
        while (m_xml.readNextStartElement()) {
            const QByteArray child = m_xml.name().toLatin1();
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
            if (!write)
                continue;
            m_out += ' ';
            m_out.append(p.name.data(), qsizetype(p.name.size()));
            m_out += "=\"";
            escape(valueToText(p, v), true);
            m_out += '"';
        }
    }

    void writeObject(const Object &o, int depth)
    {
        const QByteArray indent(depth * 2, ' ');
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
