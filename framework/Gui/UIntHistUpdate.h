#pragma once

// The SET list of an UPDATE statement built from a record's changed data fields. Values are
// never written into the text: each column is set from a parameter of the same name.

#include "framework/Session/TKvConnection.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace framework {

struct TUpdateField
{
    QString FieldName;
    platform::rtl::Variant OldValue;
    platform::rtl::Variant NewValue;
    bool IsData = true; // calculated and lookup fields are not columns
    int Tag = 0; // ctag_NAO_GERA_UPDATE leaves the field out
};

struct TSqlUpdateSet
{
    QStringList Lines; // "COL = :COL, COL2 = :COL2, ..." split after 230 chars
    std::vector<TKvQuery::TParam> Params; // one per column, in order, with the new value
    QString Text() const { return Lines.join(QLatin1Char('\n')); }
    bool IsEmpty() const { return Params.empty(); }
};

// Changed data fields only. ARespeitaTag: fields whose tag holds ctag_NAO_GERA_UPDATE are left
// out; without it they are kept. A field name that is not a plain column name fails with
// EArgumentException naming it.
TSqlUpdateSet MontaSqlUpdate(const std::vector<TUpdateField> &fields, bool ARespeitaTag);

} // namespace framework
