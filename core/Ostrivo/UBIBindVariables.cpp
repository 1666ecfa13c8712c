/*
 * Numbers each value by list size: the third Add stores BIF3, answers ":BIF3".
 */
#include "core/Ostrivo/UBIBindVariables.h"

namespace ostrivo {

QString TBIBindVariables::Add(const platform::rtl::Variant &value)
{
    const QString name = QStringLiteral("BIF%1").arg(m_items.size() + 1);
    m_items.push_back({name, value});
    return u':' + name;
}

} // namespace ostrivo
