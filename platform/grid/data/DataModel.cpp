#include "platform/grid/data/DataModel.h"

#include "platform/rtl/DateTimeUtils.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace platform::grid {

// ---- Dictionary ----

uint32_t Dictionary::intern(std::string_view utf8)
{
    if ((size() + 1) * 2 > m_slots.size())
        grow();
    const uint32_t hash = uint32_t(std::hash<std::string_view> {}(utf8));
    const size_t mask = m_slots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint32_t slot = m_slots[i];
        if (slot == 0) {
            const uint32_t id = size();
            m_chars.insert(m_chars.end(), utf8.begin(), utf8.end());
            m_offsets.push_back(m_chars.size());
            m_hashes.push_back(hash);
            m_slots[i] = id + 1;
            return id;
        }
        if (m_hashes[slot - 1] == hash && text(slot - 1) == utf8)
            return slot - 1;
    }
}

void Dictionary::grow()
{
    std::vector<uint32_t> table(std::max<size_t>(64, m_slots.size() * 2), 0);
    const size_t mask = table.size() - 1;
    for (uint32_t id = 0; id < size(); ++id) {
        size_t i = m_hashes[id] & mask;
        while (table[i] != 0)
            i = (i + 1) & mask;
        table[i] = id + 1;
    }
    m_slots = std::move(table);
}

size_t Dictionary::memoryBytes() const
{
    return m_chars.capacity() + m_offsets.capacity() * sizeof(uint64_t)
        + m_hashes.capacity() * sizeof(uint32_t) + m_slots.capacity() * sizeof(uint32_t);
}

// ---- Column ----

void Column::markNull()
{
    if (m_nulls.size() * 64 < size_t(m_size) + 1)
        m_nulls.resize(size_t(m_size / 64 + 1) + m_nulls.size() / 2, 0);
    m_nulls[size_t(m_size >> 6)] |= uint64_t(1) << (m_size & 63);
    ++m_nullCount;
}

void Column::appendNull()
{
    markNull();
    switch (m_kind) {
    case ColumnKind::Integer:
        m_ints.push_back(0);
        break;
    case ColumnKind::Float:
    case ColumnKind::DateTime:
        m_reals.push_back(0);
        break;
    case ColumnKind::Boolean:
        m_bools.push_back(0);
        break;
    case ColumnKind::Text:
        m_ids.push_back(m_dict.intern({}));
        break;
    }
    ++m_size;
}

void Column::appendInt(int64_t v)
{
    m_ints.push_back(v);
    ++m_size;
}

void Column::appendReal(double v)
{
    m_reals.push_back(v);
    ++m_size;
}

void Column::appendBool(bool v)
{
    m_bools.push_back(v ? 1 : 0);
    ++m_size;
}

void Column::appendText(std::string_view utf8)
{
    m_ids.push_back(m_dict.intern(utf8));
    ++m_size;
}

double Column::numberAt(int64_t row) const
{
    switch (m_kind) {
    case ColumnKind::Integer:
        return double(m_ints[size_t(row)]);
    case ColumnKind::Float:
    case ColumnKind::DateTime:
        return m_reals[size_t(row)];
    case ColumnKind::Boolean:
        return m_bools[size_t(row)];
    case ColumnKind::Text:
        break;
    }
    return 0;
}

Variant Column::value(int64_t row) const
{
    if (isNull(row))
        return Variant::null();
    switch (m_kind) {
    case ColumnKind::Integer:
        return Variant::fromInteger(intAt(row));
    case ColumnKind::Float:
        return Variant(realAt(row));
    case ColumnKind::DateTime:
        return Variant::fromDateTime(realAt(row));
    case ColumnKind::Boolean:
        return Variant(boolAt(row));
    case ColumnKind::Text: {
        const std::string_view t = textAt(row);
        return Variant(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
    }
    return Variant::null();
}

void Column::reserve(int64_t rows)
{
    switch (m_kind) {
    case ColumnKind::Integer:
        m_ints.reserve(size_t(rows));
        break;
    case ColumnKind::Float:
    case ColumnKind::DateTime:
        m_reals.reserve(size_t(rows));
        break;
    case ColumnKind::Boolean:
        m_bools.reserve(size_t(rows));
        break;
    case ColumnKind::Text:
        m_ids.reserve(size_t(rows));
        break;
    }
}

void Column::shrinkToFit()
{
    m_nulls.shrink_to_fit();
    m_ints.shrink_to_fit();
    m_reals.shrink_to_fit();
    m_bools.shrink_to_fit();
    m_ids.shrink_to_fit();
}

size_t Column::memoryBytes() const
{
    return m_nulls.capacity() * sizeof(uint64_t) + m_ints.capacity() * sizeof(int64_t)
        + m_reals.capacity() * sizeof(double) + m_bools.capacity()
        + m_ids.capacity() * sizeof(uint32_t) + m_dict.memoryBytes();
}

const std::vector<uint32_t> &Column::textRanks() const
{
    if (m_textRanks.size() != m_dict.size()) {
        const uint32_t n = m_dict.size();
        std::vector<QString> texts(n);
        for (uint32_t id = 0; id < n; ++id) {
            const std::string_view t = m_dict.text(id);
            texts[id] = QString::fromUtf8(t.data(), qsizetype(t.size()));
        }
        std::vector<uint32_t> order(n);
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const int c = texts[a].compare(texts[b], Qt::CaseInsensitive);
            return c != 0 ? c < 0 : texts[a] < texts[b];
        });
        m_textRanks.assign(n, 0);
        for (uint32_t r = 0; r < n; ++r)
            m_textRanks[order[r]] = r;
    }
    return m_textRanks;
}

void Column::releaseKeys() const
{
    m_keys[0].reset();
    m_keys[1].reset();
    std::vector<uint32_t>().swap(m_textRanks);
}

const KeyIndex &Column::keys(bool byDate) const
{
    const int slot = byDate && m_kind == ColumnKind::DateTime ? 1 : 0;
    if (!m_keys[slot] || m_keys[slot]->rowKeys.size() != size_t(m_size))
        m_keys[slot] = buildKeys(slot == 1);
    return *m_keys[slot];
}

std::unique_ptr<KeyIndex> Column::buildKeys(bool byDate) const
{
    auto k = std::make_unique<KeyIndex>();
    k->hasNull = hasNulls();
    const uint32_t base = k->hasNull ? 1 : 0;
    if (k->hasNull)
        k->values.push_back(Variant::null());
    k->rowKeys.resize(size_t(m_size));

    if (m_kind == ColumnKind::Text) {
        // Only ids that occur on a non-Null row become keys (Null rows carry the empty text's id).
        const auto &ranks = textRanks();
        std::vector<uint8_t> used(m_dict.size(), 0);
        for (int64_t r = 0; r < m_size; ++r)
            if (!isNull(r))
                used[m_ids[size_t(r)]] = 1;
        std::vector<uint32_t> byRank(m_dict.size(), UINT32_MAX);
        for (uint32_t id = 0; id < m_dict.size(); ++id)
            if (used[id])
                byRank[ranks[id]] = id;
        std::vector<uint32_t> keyOfId(m_dict.size(), 0);
        for (uint32_t id : byRank) {
            if (id == UINT32_MAX)
                continue;
            keyOfId[id] = uint32_t(k->values.size());
            const std::string_view t = m_dict.text(id);
            k->values.emplace_back(QString::fromUtf8(t.data(), qsizetype(t.size())));
        }
        for (int64_t r = 0; r < m_size; ++r)
            k->rowKeys[size_t(r)] = isNull(r) ? 0 : keyOfId[m_ids[size_t(r)]];
        return k;
    }

    // Numbers, dates and Booleans: distinct values by a hash map, then sorted.
    auto rowNumber = [&](int64_t r) -> double {
        double v = numberAt(r);
        if (byDate)
            v = platform::rtl::DateOf(v);
        return v == 0 ? 0.0 : v; // -0 and 0 are one key
    };
    std::unordered_map<double, uint32_t> firstId;
    std::vector<double> distinct;
    std::vector<uint32_t> provisional(static_cast<size_t>(m_size));
    for (int64_t r = 0; r < m_size; ++r) {
        if (isNull(r))
            continue;
        const double v = rowNumber(r);
        auto [it, inserted] = firstId.try_emplace(v, uint32_t(distinct.size()));
        if (inserted)
            distinct.push_back(v);
        provisional[size_t(r)] = it->second;
    }
    std::vector<uint32_t> order(distinct.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return distinct[a] < distinct[b]; });
    std::vector<uint32_t> keyOf(distinct.size());
    for (uint32_t i = 0; i < order.size(); ++i) {
        keyOf[order[i]] = base + i;
        const double v = distinct[order[i]];
        switch (m_kind) {
        case ColumnKind::Integer:
            k->values.push_back(Variant::fromInteger(int64_t(v)));
            break;
        case ColumnKind::Float:
            k->values.emplace_back(v);
            break;
        case ColumnKind::DateTime:
            k->values.push_back(Variant::fromDateTime(v));
            break;
        case ColumnKind::Boolean:
            k->values.emplace_back(v != 0);
            break;
        case ColumnKind::Text:
            break;
        }
    }
    for (int64_t r = 0; r < m_size; ++r)
        k->rowKeys[size_t(r)] = isNull(r) ? 0 : keyOf[provisional[size_t(r)]];
    return k;
}

// ---- DataModel ----

int DataModel::addColumn(const QString &name, ColumnKind kind)
{
    m_columns.push_back(std::make_unique<Column>(name, kind));
    return int(m_columns.size()) - 1;
}

int DataModel::columnIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i]->name().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void DataModel::reserve(int64_t rows)
{
    for (auto &c : m_columns)
        c->reserve(rows);
}

void DataModel::shrinkToFit()
{
    for (auto &c : m_columns)
        c->shrinkToFit();
}

void DataModel::releaseKeys() const
{
    for (const auto &c : m_columns)
        c->releaseKeys();
}

size_t DataModel::memoryBytes() const
{
    size_t total = 0;
    for (const auto &c : m_columns)
        total += c->memoryBytes();
    return total;
}

} // namespace platform::grid
