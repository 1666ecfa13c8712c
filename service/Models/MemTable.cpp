/*
 * Keeps rows as plain vectors of variants, matched to the field list by position, with names
 * resolved to positions on lookup.
 */
#include "service/Models/MemTable.h"

#include "framework/Session/KvExceptions.h"

namespace service {

int TMemTable::FieldIndex(const QString &AName) const
{
    for (int i = 0; i < int(m_fields.size()); ++i) {
        if (m_fields[i].FieldName.compare(AName, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TMemTable::Row &TMemTable::Append()
{
    // The row takes its width from the fields known now, so all fields must be added before the
    // first row.
    m_rows.emplace_back(m_fields.size(), platform::rtl::Variant::null());
    return m_rows.back();
}

void TMemTable::Cancel()
{
    if (!m_rows.empty())
        m_rows.pop_back();
}

const platform::rtl::Variant &TMemTable::Value(int ARow, const QString &AFieldName) const
{
    const int index = FieldIndex(AFieldName);
    if (index < 0)
        throw framework::Exception(QStringLiteral("Field '%1' not found").arg(AFieldName));
    return m_rows.at(ARow).at(index);
}

} // namespace service
