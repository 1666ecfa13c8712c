#pragma once

// The field values of one row handed to an expression: an ordered list keyed by field name
// (matched ignoring case, the first entry of a name wins).

#include <vector>

#include <QString>
#include <QStringList>

#include "platform/rtl/Variant.h"

namespace ostrivo {

struct TBIExprFieldsValue
{
    QString Field;
    platform::rtl::Variant Value;
};

// The current record of a data set as LoadFromDataSet reads it.
class IBIExprDataSetRow
{
public:
    virtual ~IBIExprDataSetRow() = default;
    virtual int FieldCount() const = 0;
    virtual QString FieldName(int AIndex) const = 0;
    virtual bool IsCalculated(int AIndex) const = 0;
    virtual platform::rtl::Variant FieldValue(int AIndex) const = 0;
};

class TBIExprFieldsValues
{
public:
    void AddFieldValue(const QString &AField, const platform::rtl::Variant &AValue);
    // One entry per field that is not calculated, in field order, with its current value.
    void LoadFromDataSet(const IBIExprDataSetRow &ADataSet);
    void Clear() { m_items.clear(); }

    int Count() const { return int(m_items.size()); }
    const TBIExprFieldsValue &Item(int AIndex) const { return m_items.at(size_t(AIndex)); }
    // Lets a caller reuse one list for every row of a data set.
    void SetValue(int AIndex, const platform::rtl::Variant &AValue);
    int IndexOf(const QString &AField) const; // -1 when absent
    QStringList FieldNames() const;

private:
    std::vector<TBIExprFieldsValue> m_items;
};

} // namespace ostrivo
