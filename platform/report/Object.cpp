#include "platform/report/Object.h"

#include <algorithm>
#include <cmath>

#include "platform/report/Layout.h"

namespace rpt {

int EnumInfo::indexOf(QStringView name) const
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return int(i);
    }
    return -1;
}

bool ClassInfo::inherits(const ClassInfo &other) const
{
    for (const ClassInfo *c = this; c; c = c->base) {
        if (c == &other)
            return true;
    }
    return false;
}

const PropInfo *ClassInfo::find(std::string_view prop) const
{
    for (const PropInfo &p : props) {
        if (p.name == prop)
            return &p;
    }
    return nullptr;
}

Object::~Object() = default;

Layout *Object::layout() const
{
    const Object *o = this;
    while (o->m_parent)
        o = o->m_parent;
    return o->m_layout;
}

QString Object::path() const
{
    QString result;
    for (const Object *o = this; o && o->m_parent; o = o->m_parent)
        result = result.isEmpty() ? o->m_name : o->m_name + u'/' + result;
    return result;
}

Object &Object::insert(std::unique_ptr<Object> child, int index)
{
    const ClassInfo &ci = classInfo();
    if (!ci.accepts || !ci.accepts(child->classInfo())) {
        throw PropertyError(
            QStringLiteral("%1 cannot hold %2")
                .arg(QString::fromLatin1(ci.name.data(), qsizetype(ci.name.size())),
                     QString::fromLatin1(child->classInfo().name.data(),
                                         qsizetype(child->classInfo().name.size()))));
    }
    child->m_parent = this;
    Object &ref = *child;
    if (index < 0 || index >= int(m_children.size()))
        m_children.push_back(std::move(child));
    else
        m_children.insert(m_children.begin() + index, std::move(child));
    return ref;
}

std::unique_ptr<Object> Object::take(Object &child)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() == &child) {
            std::unique_ptr<Object> out = std::move(*it);
            m_children.erase(it);
            out->m_parent = nullptr;
            return out;
        }
    }
    return nullptr;
}

static const PropInfo &requireProp(const Object &o, std::string_view prop)
{
    const PropInfo *p = o.classInfo().find(prop);
    if (!p) {
        throw PropertyError(QStringLiteral("%1 has no property %2")
                                .arg(QString::fromLatin1(o.classInfo().name.data(),
                                                         qsizetype(o.classInfo().name.size())),
                                     QString::fromLatin1(prop.data(), qsizetype(prop.size()))));
    }
    return *p;
}

Value Object::get(std::string_view prop) const
{
    return requireProp(*this, prop).get(*this);
}

void Object::set(std::string_view prop, const Value &value)
{
    requireProp(*this, prop).set(*this, value);
}

bool Object::isDefault(std::string_view prop) const
{
    const PropInfo &p = requireProp(*this, prop);
    return sameValue(p, p.get(*this), p.def);
}

void Object::reset(std::string_view prop)
{
    const PropInfo &p = requireProp(*this, prop);
    p.set(*this, p.def);
}

void Object::applyDefaults()
{
    for (const PropInfo &p : classInfo().props) {
        if (p.def.isValid())
            p.set(*this, p.def);
    }
}

std::unique_ptr<Object> Object::clone() const
{
    std::unique_ptr<Object> copy = classInfo().create();
    copy->m_name = m_name;
    for (const PropInfo &p : classInfo().props)
        p.set(*copy, p.get(*this));
    cloneInto(*copy);
    for (const auto &child : m_children)
        copy->insert(child->clone());
    return copy;
}

// ---- values ----

QString numberToText(double v)
{
    if (v == 0)
        return QStringLiteral("0");
    QString s = QString::number(v, 'f', 4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    if (s == u"-0")
        s = QStringLiteral("0");
    return s;
}

QString colorToText(const QColor &c)
{
    if (!c.isValid())
        return QStringLiteral("none");
    if (c.alpha() == 255)
        return QStringLiteral("#%1").arg(c.rgb() & 0xFFFFFF, 6, 16, QChar(u'0')).toUpper();
    return QStringLiteral("#%1").arg(c.rgba(), 8, 16, QChar(u'0')).toUpper();
}

bool colorFromText(QStringView text, QColor *out)
{
    if (text == u"none") {
        *out = QColor();
        return true;
    }
    if (!text.startsWith(u'#') || (text.size() != 7 && text.size() != 9))
        return false;
    bool ok = false;
    const uint v = text.mid(1).toUInt(&ok, 16);
    if (!ok)
        return false;
    *out = text.size() == 7 ? QColor::fromRgb(0xFF000000u | v) : QColor::fromRgba(v);
    return true;
}

static bool isRealKind(PropKind k)
{
    return k == PropKind::Real || k == PropKind::Length || k == PropKind::Millimetres
        || k == PropKind::Points;
}

bool sameValue(const PropInfo &p, const Value &a, const Value &b)
{
    if (isRealKind(p.kind))
        return std::abs(a.toDouble() - b.toDouble()) < 0.00005;
    if (p.kind == PropKind::Int)
        return a.toLongLong() == b.toLongLong();
    if (p.kind == PropKind::Bool)
        return a.toBool() == b.toBool();
    return a.toString() == b.toString();
}

QString valueToText(const PropInfo &p, const Value &v)
{
    if (p.kind == PropKind::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (p.kind == PropKind::Int)
        return QString::number(v.toLongLong());
    if (isRealKind(p.kind))
        return numberToText(v.toDouble());
    return v.toString();
}

static QString propName(const PropInfo &p)
{
    return QString::fromLatin1(p.name.data(), qsizetype(p.name.size()));
}

Value valueFromText(const PropInfo &p, QStringView text)
{
    auto invalid = [&]() {
        return PropertyError(QStringLiteral("invalid value '%1' for %2").arg(text, propName(p)));
    };
    switch (p.kind) {
    case PropKind::Bool:
        if (text == u"true")
            return true;
        if (text == u"false")
            return false;
        throw invalid();
    case PropKind::Int: {
        bool ok = false;
        const qint64 v = text.toLongLong(&ok);
        if (!ok)
            throw invalid();
        if (!p.choices.empty()) {
            if (std::find(p.choices.begin(), p.choices.end(), v) == p.choices.end()) {
                QStringList allowed;
                for (qint64 c : p.choices)
                    allowed << QString::number(c);
                throw PropertyError(QStringLiteral("unknown value '%1' for %2 (one of %3)")
                                        .arg(text, propName(p), allowed.join(QLatin1String(", "))));
            }
        } else if (v < p.minValue || v > p.maxValue) {
            throw PropertyError(QStringLiteral("value '%1' out of range for %2 (%3 to %4)")
                                    .arg(text, propName(p))
                                    .arg(p.minValue)
                                    .arg(p.maxValue));
        }
        return v;
    }
    case PropKind::Real:
    case PropKind::Length:
    case PropKind::Millimetres:
    case PropKind::Points: {
        // C locale only: QStringView::toDouble never uses the process locale.
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || text.contains(u',') || !std::isfinite(v))
            throw invalid();
        return v;
    }
    case PropKind::Color: {
        QColor c;
        if (!colorFromText(text, &c))
            throw invalid();
        return colorToText(c);
    }
    case PropKind::Enum:
        if (!p.names || p.names->indexOf(text) < 0)
            throw PropertyError(QStringLiteral("unknown value '%1' for %2").arg(text, propName(p)));
        return text.toString();
    case PropKind::Set: {
        if (text.isEmpty())
            return QString();
        for (QStringView part : text.split(u',')) {
            if (!p.names || p.names->indexOf(part) < 0)
                throw PropertyError(
                    QStringLiteral("unknown value '%1' for %2").arg(part, propName(p)));
        }
        return text.toString();
    }
    default:
        return text.toString();
    }
}

} // namespace rpt
