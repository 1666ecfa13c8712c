#pragma once

#include <QString>

namespace platform::sql {

// Column type as the layer reports it, whatever the database calls it.
enum class FieldType {
    Unknown,
    Boolean,
    SmallInt,
    Integer,
    LargeInt,
    Float, // float, double and (mapped to double) fixed-point decimals
    String, // bounded text (size = declared length, 0 when unbounded)
    Memo, // unbounded text
    Date,
    Time,
    DateTime,
    Blob,
};

QString fieldTypeName(FieldType type);

struct FieldInfo
{
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0; // declared length of text columns, 0 otherwise
    int precision = 0; // numeric precision when declared
    int scale = 0; // numeric scale when declared
    bool nullable = true; // known only through the table metadata queries
};

} // namespace platform::sql
