#pragma once

// The rows behind a grid or pivot view, held column by column. Text columns are
// dictionary-encoded (one id per row, each distinct text stored once), so grouping and pivoting
// work on small integer keys and never go back to the database. The model is filled once (see
// DataModelLoader.h) and then only read; it belongs to one thread at a time, including the key
// caches that `keys` fills on first use.

#include "platform/rtl/Variant.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace platform::grid {

using platform::rtl::Variant;

enum class ColumnKind { Integer, Float, DateTime, Boolean, Text };

// The distinct texts of one column, numbered by first appearance.
class Dictionary
{
public:
    uint32_t intern(std::string_view utf8);
    std::string_view text(uint32_t id) const
    {
        return {m_chars.data() + m_offsets[id], size_t(m_offsets[id + 1] - m_offsets[id])};
    }
    uint32_t size() const { return uint32_t(m_offsets.size() - 1); }
    size_t memoryBytes() const;

private:
    void grow();

    std::vector<char> m_chars;
    std::vector<uint64_t> m_offsets {0};
    std::vector<uint32_t> m_hashes; // per id, so growing never re-reads the texts
    std::vector<uint32_t> m_slots; // open addressing: id + 1, 0 = empty
};

// The distinct values of a column in ascending order and each row's place among them: the key a
// grouping or pivot works with. Null, when the column has any, is key 0 (sorted first).
struct KeyIndex
{
    std::vector<uint32_t> rowKeys;
    std::vector<Variant> values; // by key
    bool hasNull = false;
    uint32_t size() const { return uint32_t(values.size()); }
};

class Column
{
public:
    Column(QString name, ColumnKind kind) : m_name(std::move(name)), m_kind(kind) { }

    const QString &name() const { return m_name; }
    ColumnKind kind() const { return m_kind; }
    int64_t size() const { return m_size; }

    void appendNull();
    void appendInt(int64_t v);
    void appendReal(double v); // Float and DateTime (serial date-time)
    void appendBool(bool v);
    void appendText(std::string_view utf8);

    bool isNull(int64_t row) const
    {
        const size_t word = size_t(row >> 6);
        return word < m_nulls.size() && (m_nulls[word] >> (row & 63) & 1);
    }
    bool hasNulls() const { return m_nullCount > 0; }
    // The stored arrays for tight loops: nullptr where the kind keeps none.
    const double *realData() const { return m_reals.empty() ? nullptr : m_reals.data(); }
    const int64_t *intData() const { return m_ints.empty() ? nullptr : m_ints.data(); }
    int64_t intAt(int64_t row) const { return m_ints[size_t(row)]; }
    double realAt(int64_t row) const { return m_reals[size_t(row)]; }
    bool boolAt(int64_t row) const { return m_bools[size_t(row)] != 0; }
    uint32_t textIdAt(int64_t row) const { return m_ids[size_t(row)]; }
    std::string_view textAt(int64_t row) const { return m_dict.text(m_ids[size_t(row)]); }
    const Dictionary &dictionary() const { return m_dict; }
    // The value as a number for sums and averages (Boolean 0/1, date-time serial); text gives 0.
    double numberAt(int64_t row) const;
    bool isNumeric() const { return m_kind != ColumnKind::Text; }

    Variant value(int64_t row) const;
    void reserve(int64_t rows);
    void shrinkToFit();
    size_t memoryBytes() const;

    // Distinct values and per-row keys; `byDate` drops the time of day of a date-time column.
    const KeyIndex &keys(bool byDate = false) const;
    void releaseKeys() const;
    // Rank of each dictionary id in the order of the texts (ignoring case, then by code point).
    const std::vector<uint32_t> &textRanks() const;

private:
    void markNull();
    std::unique_ptr<KeyIndex> buildKeys(bool byDate) const;

    QString m_name;
    ColumnKind m_kind;
    int64_t m_size = 0;
    int64_t m_nullCount = 0;
    std::vector<uint64_t> m_nulls; // bit per row, allocated at the first Null
    std::vector<int64_t> m_ints;
    std::vector<double> m_reals;
    std::vector<uint8_t> m_bools;
    std::vector<uint32_t> m_ids;
    Dictionary m_dict;
    mutable std::unique_ptr<KeyIndex> m_keys[2];
    mutable std::vector<uint32_t> m_textRanks;
};

class DataModel
{
public:
    DataModel() = default;
    DataModel(DataModel &&) = default;
    DataModel &operator=(DataModel &&) = default;

    int addColumn(const QString &name, ColumnKind kind);
    int columnCount() const { return int(m_columns.size()); }
    Column &column(int index) { return *m_columns.at(size_t(index)); }
    const Column &column(int index) const { return *m_columns.at(size_t(index)); }
    // By name without regard to case; -1 when absent.
    int columnIndex(const QString &name) const;
    int64_t rowCount() const { return m_columns.empty() ? 0 : m_columns.front()->size(); }
    Variant value(int64_t row, int column) const { return this->column(column).value(row); }
    void reserve(int64_t rows);
    void shrinkToFit(); // after the last row, so growth slack is not kept
    // Frees the keys built for grouping and pivoting (they are built again when needed).
    void releaseKeys() const;
    // Bytes held by the columns, dictionaries and null masks (key caches excluded).
    size_t memoryBytes() const;

private:
    std::vector<std::unique_ptr<Column>> m_columns;
};

} // namespace platform::grid
