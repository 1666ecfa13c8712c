#include "platform/report/Variables.h"

namespace rpt {

static bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

const Variables::Entry *Variables::find(QStringView name) const
{
    for (const Entry &e : m_entries) {
        if (!e.isCategory() && sameName(e.name, name))
            return &e;
    }
    return nullptr;
}

QStringList Variables::names() const
{
    QStringList out;
    for (const Entry &e : m_entries) {
        if (!e.isCategory())
            out << e.name;
    }
    return out;
}

void Variables::addCategory(const QString &name)
{
    const QString full = name.startsWith(u' ') ? name : u' ' + name;
    for (const Entry &e : m_entries) {
        if (e.isCategory() && sameName(e.name, full))
            return;
    }
    m_entries.push_back(Entry {full, false, {}, {}});
}

void Variables::deleteCategory(QStringView name)
{
    const QString full = name.startsWith(u' ') ? name.toString() : u' ' + name.toString();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].isCategory() && sameName(m_entries[i].name, full)) {
            size_t end = i + 1;
            while (end < m_entries.size() && !m_entries[end].isCategory())
                ++end;
            m_entries.erase(m_entries.begin() + i, m_entries.begin() + end);
            return;
        }
    }
}

void Variables::put(Entry entry, const QString &category)
{
    for (Entry &e : m_entries) {
        if (!e.isCategory() && sameName(e.name, entry.name)) {
            e = std::move(entry);
            return;
        }
    }
    if (category.isEmpty()) {
        m_entries.push_back(std::move(entry));
        return;
    }
    addCategory(category);
    const QString full = category.startsWith(u' ') ? category : u' ' + category;
    size_t i = 0;
    while (!(m_entries[i].isCategory() && sameName(m_entries[i].name, full)))
        ++i;
    ++i;
    while (i < m_entries.size() && !m_entries[i].isCategory())
        ++i;
    m_entries.insert(m_entries.begin() + i, std::move(entry));
}

void Variables::setExpression(const QString &name, const QString &expression,
                              const QString &category)
{
    put(Entry {name, true, expression, {}}, category);
}

void Variables::setConstant(const QString &name, const Value &value, const QString &category)
{
    put(Entry {name, false, {}, value}, category);
}

void Variables::remove(QStringView name)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (!it->isCategory() && sameName(it->name, name)) {
            m_entries.erase(it);
            return;
        }
    }
}

Value Variables::constantFromLiteral(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(u'\'') && t.endsWith(u'\'')) {
        const QStringView inner = t.mid(1, t.size() - 2);
        // Only a well-formed literal is unquoted: a lone quote inside means this is not one
        // literal (e.g. x') + F('), so the raw text is kept as it is.
        QString out;
        for (qsizetype i = 0; i < inner.size(); ++i) {
            if (inner[i] == u'\'') {
                if (i + 1 < inner.size() && inner[i + 1] == u'\'') {
                    out += u'\'';
                    ++i;
                    continue;
                }
                return text.toString();
            }
            out += inner[i];
        }
        return out;
    }
    if (t.compare(u"NULL", Qt::CaseInsensitive) == 0)
        return Value();
    bool ok = false;
    const qint64 i = t.toLongLong(&ok);
    if (ok)
        return i;
    const double d = t.toDouble(&ok);
    if (ok && !t.isEmpty() && (t[0].isDigit() || t[0] == u'-' || t[0] == u'+' || t[0] == u'.'))
        return d;
    return text.toString();
}

} // namespace rpt
