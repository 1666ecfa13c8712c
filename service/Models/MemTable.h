#pragma once

// A small in-memory table and the data source that hands it to a view (the tray window's job
// grid); the data source owns the table it shows.

#include "platform/rtl/Variant.h"
#include "platform/sql/FieldInfo.h"

#include <QString>

#include <memory>
#include <vector>

namespace service {

struct TMemField
{
    QString FieldName;
    platform::sql::FieldType DataType = platform::sql::FieldType::Unknown;
    int Size = 0; // characters of a text field, 0 otherwise
};

class TMemTable
{
public:
    using Row = std::vector<platform::rtl::Variant>;

    void AddField(const TMemField &AField) { m_fields.push_back(AField); }
    const std::vector<TMemField> &Fields() const { return m_fields; }
    int FieldIndex(const QString &AName) const; // without regard to case; -1 when absent

    // Appends a row of Null values and answers it; Cancel() drops the row being appended.
    Row &Append();
    void Cancel();

    int RecordCount() const { return int(m_rows.size()); }
    const Row &Record(int AIndex) const { return m_rows.at(AIndex); }
    // The value of a field in a row; throws when the field is unknown.
    const platform::rtl::Variant &Value(int ARow, const QString &AFieldName) const;

    void First() { m_recNo = m_rows.empty() ? -1 : 0; }
    int RecNo() const { return m_recNo; } // 0-based; -1 when empty

private:
    std::vector<TMemField> m_fields;
    std::vector<Row> m_rows;
    int m_recNo = -1;
};

class TDataSource
{
public:
    TMemTable *DataSet() const { return m_dataSet.get(); }
    void SetDataSet(std::unique_ptr<TMemTable> ADataSet) { m_dataSet = std::move(ADataSet); }
    void FreeDataSet() { m_dataSet.reset(); }

private:
    std::unique_ptr<TMemTable> m_dataSet;
};

} // namespace service
