/*
 * Turns a record's changed fields into the SET list of an UPDATE and the matching parameters, in
 * one pass that keeps the field order.
 */
#include "framework/Gui/UIntHistUpdate.h"

#include "framework/Rotinas/UTessamoPrivileges.h"
#include "framework/Session/KvExceptions.h"

namespace framework {

TSqlUpdateSet MontaSqlUpdate(const std::vector<TUpdateField> &fields, bool ARespeitaTag)
{
    constexpr int maxLine = 230;
    TSqlUpdateSet result;
    QString line;
    for (const TUpdateField &f : fields) {
        if (!f.IsData || f.OldValue == f.NewValue)
            continue;
        if (ARespeitaTag && TagExists(ctag_NAO_GERA_UPDATE, f.Tag))
            continue;
        const QString name = CheckSqlIdentifier(f.FieldName);
        if (!result.Params.empty()) {
            line += QLatin1Char(',');
            // The length is tested after the comma is added, so a line breaks between columns and
            // may exceed the limit: at 231 characters it is stored and the next column starts a
            // new line.
            if (line.size() > maxLine) {
                result.Lines << line;
                line.clear();
            } else {
                line += QLatin1Char(' ');
            }
        }
        line += name + QLatin1String(" = :") + name;
        result.Params.push_back({name, f.NewValue});
    }
    if (!line.isEmpty())
        result.Lines << line;
    return result;
}

} // namespace framework
