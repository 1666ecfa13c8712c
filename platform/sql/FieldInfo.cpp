/*
 * Names column types by using the enumerator's value as an array index, so names must follow the
 * enum's order.
 */
#include "platform/sql/FieldInfo.h"

namespace platform::sql {

QString fieldTypeName(FieldType type)
{
    static const char *const names[]
        = {"Unknown", "Boolean", "SmallInt", "Integer", "LargeInt", "Float",
           "String",  "Memo",    "Date",     "Time",    "DateTime", "Blob"};
    return QString::fromLatin1(names[static_cast<int>(type)]);
}

} // namespace platform::sql
