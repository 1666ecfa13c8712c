/*
 * Turns the inspected object into XML text and fills it back from such text. The base class packs
 * the published values into option structures, and TMiddleXQuickRTTI hands these, together with
 * the object, to the free writer and reader functions. Both directions build the options anew, so
 * a changed setting applies from the next call on.
 */
#include "platform/rtti/XmlRTTI.h"

namespace platform::rtti {

// ---- TCustomXMLRTTI ----

TCustomXMLRTTI::TCustomXMLRTTI(const rtl::FormatSettings &fs)
    : TRTTIEnabler(fs, VariantTextForm::Xml)
{
}

TCustomXMLRTTI::~TCustomXMLRTTI() = default;

QString TCustomXMLRTTI::XML() const
{
    return outputXML(0);
}

QString TCustomXMLRTTI::outputSchema() const
{
    return QStringLiteral("<Not Supported/>");
}

void TCustomXMLRTTI::inputSchema(const QString &) { }

XmlElementOptions TCustomXMLRTTI::elementOptions() const
{
    XmlElementOptions o;
    o.showType = m_showType;
    o.objectId = m_objectId;
    // Names are trimmed and blank ones dropped, so "A, ,B" gives A and B.
    for (const QString &name : m_inTagProperties.split(u',', Qt::SkipEmptyParts)) {
        const QString n = name.trimmed();
        if (!n.isEmpty())
            o.inTagProperties.append(n);
    }
    o.propKinds = FindTypes();
    return o;
}

XmlOptions TCustomXMLRTTI::xmlOptions() const
{
    XmlOptions o;
    o.formatSettings = &formatSettings();
    return o;
}

// ---- TMiddleXQuickRTTI ----

TMiddleXQuickRTTI::TMiddleXQuickRTTI(const rtl::FormatSettings &fs) : TCustomXMLRTTI(fs) { }

TMiddleXQuickRTTI::~TMiddleXQuickRTTI() = default;

QString TMiddleXQuickRTTI::GetOutputXML() const
{
    QString out;
    out += XmlHeader;
    out += QLatin1String("\r\n");
    out += outputXML(0);
    return out;
}

QString TMiddleXQuickRTTI::outputXML(int level) const
{
    if (!RTTIObject())
        return {};
    QString out;
    WriteObjectElement(out, *RTTIObject(), TagName(), level, elementOptions(), xmlOptions());
    return out;
}

void TMiddleXQuickRTTI::inputXML(const QString &text)
{
    if (!RTTIObject())
        throw ERttiError(QStringLiteral("There is no object to read the XML text into"));
    // m_node outlives the call because Node() shows the last tree, so the nodes of the previous
    // text are dropped before parsing.
    m_node.Clear();
    const XmlOptions opt = xmlOptions();
    ParseXmlText(m_node, text, opt);
    ReadObjectNode(*RTTIObject(), m_node, opt, elementOptions());
    // The read may have given absent class-typed properties an object: list them again.
    SetObject(RTTIObject());
}

} // namespace platform::rtti
