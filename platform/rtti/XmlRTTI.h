#pragma once

// Accessors that write the inspected object as report XML and read it back: TCustomXMLRTTI holds
// the options of the object's own element, TMiddleXQuickRTTI is the writer and reader over the
// free functions of MiddleXml.h (the only writer and reader of the format).

#include <QString>

#include "platform/rtti/MiddleXml.h"
#include "platform/rtti/RTTIEnabler.h"

namespace platform::rtti {

class TCustomXMLRTTI : public TRTTIEnabler
{
public:
    explicit TCustomXMLRTTI(const rtl::FormatSettings &fs = rtl::FormatSettings::defaults());
    ~TCustomXMLRTTI() override;

    // Names, separated by commas, of simple properties written as attributes of the open tag
    // (and read from there) instead of as elements.
    const QString &InTagProperties() const { return m_inTagProperties; }
    void SetInTagProperties(const QString &names) { m_inTagProperties = names; }
    // Write the TYPE attribute on the object's own element (nested elements always have it).
    bool ShowType() const { return m_showType; }
    void SetShowType(bool value) { m_showType = value; }
    // When not empty, written as the attribute ID after TYPE.
    const QString &ObjectID() const { return m_objectId; }
    void SetObjectID(const QString &id) { m_objectId = id; }

    // Reading writes the inspected object; writing reads the text into it.
    virtual QString XML() const;
    void SetXML(const QString &text) { inputXML(text); }
    // No schema form exists: reading gives "<Not Supported/>", writing does nothing.
    QString Schema() const { return outputSchema(); }
    void SetSchema(const QString &text) { inputSchema(text); }

    // The object's element at the given level (empty when no object is set).
    virtual QString outputXML(int level) const = 0;
    // Fills the inspected object from the text; ERttiError when no object is set.
    virtual void inputXML(const QString &text) = 0;
    virtual QString outputSchema() const;
    virtual void inputSchema(const QString &text);

protected:
    // The options of the object's own element, from the published values above.
    XmlElementOptions elementOptions() const;
    XmlOptions xmlOptions() const;

private:
    QString m_inTagProperties;
    bool m_showType = true;
    QString m_objectId;
};

class TMiddleXQuickRTTI : public TCustomXMLRTTI
{
public:
    explicit TMiddleXQuickRTTI(const rtl::FormatSettings &fs = rtl::FormatSettings::defaults());
    ~TMiddleXQuickRTTI() override;

    // The header line followed by the object written at level 0.
    QString GetOutputXML() const;
    QString XML() const override { return GetOutputXML(); }

    QString outputXML(int level) const override;
    void inputXML(const QString &text) override;

    // The element tree of the text last read.
    const TMiddleXNode &Node() const { return m_node; }

private:
    TMiddleXNode m_node;
};

} // namespace platform::rtti
