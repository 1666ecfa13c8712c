#pragma once

// How many times each name occurs, for names already put in one form (case-folded, say) and
// hashed by the caller.
//
// A flat table probed linearly: a slot holds 32 bits of the hash and where the entry is, so
// asking for a name that is not there (every new name while a large definition loads) reads a
// few slots of 8 bytes, next to each other, instead of a node per slot. At 100,000 names the
// slots take 2 MB, which mostly stays in the processor's cache; a node-based hash of as many
// names missed it on most probes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QString>

namespace platform::rtl {

class NameCounts
{
public:
    // The count of the name (0 when absent).
    int count(QStringView name, std::size_t hash) const;
    // One more of the name.
    void add(const QString &name, std::size_t hash);
    // One fewer of the name; it goes at 0. A name that is absent is left alone.
    void remove(QStringView name, std::size_t hash);
    void reserve(std::size_t names);
    void clear();
    std::size_t size() const { return m_entries.size(); }

private:
    struct Slot
    {
        std::uint32_t tag = 0; // high bits of the hash
        std::uint32_t entry = 0; // index + 1; 0 = empty
    };
    struct Entry
    {
        QString name;
        std::size_t hash;
        int count;
    };

    // The slot that holds the name, or the empty slot where it would go.
    std::size_t find(QStringView name, std::size_t hash) const;
    std::size_t slotOfEntry(std::uint32_t entry) const;
    void eraseSlot(std::size_t slot);
    void rehash(std::size_t slotCount);
    static std::uint32_t tagOf(std::size_t hash)
    {
        return std::uint32_t(std::uint64_t(hash) >> 32);
    }

    std::vector<Slot> m_slots; // a power of two in size, at most three quarters used
    std::vector<Entry> m_entries;
};

} // namespace platform::rtl
