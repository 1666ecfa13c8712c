#pragma once

// The bind list of a filter-tag expansion: filters hand values here and write the returned
// placeholder into the SQL, so no value is ever pasted into SQL text.

#include <vector>

#include "platform/rtl/Variant.h"

namespace ostrivo {

struct TBIBindVariable
{
    QString Name;
    platform::rtl::Variant Value;
};

class TBIBindVariables
{
public:
    // Appends "BIF<n>" (n from 1 after each Clear) and answers ":BIF<n>".
    QString Add(const platform::rtl::Variant &value);
    void Clear() { m_items.clear(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    const TBIBindVariable &operator[](int i) const { return m_items.at(static_cast<size_t>(i)); }
    const std::vector<TBIBindVariable> &Items() const { return m_items; }

private:
    std::vector<TBIBindVariable> m_items;
};

} // namespace ostrivo
