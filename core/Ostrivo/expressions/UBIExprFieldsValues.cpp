/*
 * Keeps one row's name and value pairs in arrival order and looks names up by a linear scan, so an
 * index from IndexOf stays good for SetValue until Clear.
 */
#include "core/Ostrivo/expressions/UBIExprFieldsValues.h"

namespace ostrivo {

void TBIExprFieldsValues::AddFieldValue(const QString &AField, const platform::rtl::Variant &AValue)
{
    m_items.push_back({AField, AValue});
}

// Appends without clearing, so a caller refilling the list calls Clear first; otherwise lookups
// would still find the earlier row's entries.
void TBIExprFieldsValues::LoadFromDataSet(const IBIExprDataSetRow &ADataSet)
{
    for (int i = 0; i < ADataSet.FieldCount(); ++i) {
        if (!ADataSet.IsCalculated(i))
            AddFieldValue(ADataSet.FieldName(i), ADataSet.FieldValue(i));
    }
}

void TBIExprFieldsValues::SetValue(int AIndex, const platform::rtl::Variant &AValue)
{
    // at() throws for an index out of range, including the -1 of a failed IndexOf.
    m_items.at(size_t(AIndex)).Value = AValue;
}

int TBIExprFieldsValues::IndexOf(const QString &AField) const
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i].Field.compare(AField, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QStringList TBIExprFieldsValues::FieldNames() const
{
    QStringList names;
    names.reserve(qsizetype(m_items.size()));
    for (const auto &item : m_items)
        names.append(item.Field);
    return names;
}

} // namespace ostrivo
