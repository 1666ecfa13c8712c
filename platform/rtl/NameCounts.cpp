/*
 * Counts names with a table of small slots that point into a packed list of entries. Lookup,
 * insertion and removal share one linear probe, which starts at the low bits of the hash and wraps
 * round. A name must come with the same hash each time, since the hash fixes where its probe
 * starts.
 */
#include "platform/rtl/NameCounts.h"

#include <algorithm>
#include <bit>

namespace platform::rtl {

// Needs a table with at least one free slot, or the probe would not end. add grows the table
// first, and the other callers return early when there are no entries.
std::size_t NameCounts::find(QStringView name, std::size_t hash) const
{
    const std::size_t mask = m_slots.size() - 1;
    const std::uint32_t tag = tagOf(hash);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot &s = m_slots[i];
        if (s.entry == 0)
            return i;
        if (s.tag == tag) {
            const Entry &e = m_entries[s.entry - 1];
            if (e.hash == hash && e.name == name)
                return i;
        }
    }
}

int NameCounts::count(QStringView name, std::size_t hash) const
{
    if (m_entries.empty())
        return 0;
    const Slot &s = m_slots[find(name, hash)];
    return s.entry ? m_entries[s.entry - 1].count : 0;
}

void NameCounts::add(const QString &name, std::size_t hash)
{
    // Grows before the probe, because rehash would invalidate the slot reference. With 16 slots,
    // the 13th name doubles the table.
    if ((m_entries.size() + 1) * 4 > m_slots.size() * 3)
        rehash(std::max<std::size_t>(16, m_slots.size() * 2));
    Slot &s = m_slots[find(name, hash)];
    if (s.entry) {
        ++m_entries[s.entry - 1].count;
        return;
    }
    m_entries.push_back({name, hash, 1});
    s = {tagOf(hash), std::uint32_t(m_entries.size())};
}

void NameCounts::remove(QStringView name, std::size_t hash)
{
    if (m_entries.empty())
        return;
    const std::size_t slot = find(name, hash);
    const std::uint32_t entry = m_slots[slot].entry;
    if (!entry || --m_entries[entry - 1].count > 0)
        return;
    // Runs while the entries are still in place, as it reads their hashes, and before the last
    // entry's slot is looked up, as it may move that slot.
    eraseSlot(slot);
    // The last entry fills the hole, so entries stay packed.
    const std::uint32_t last = std::uint32_t(m_entries.size());
    if (entry != last) {
        m_slots[slotOfEntry(last)].entry = entry;
        m_entries[entry - 1] = std::move(m_entries.back());
    }
    m_entries.pop_back();
}

std::size_t NameCounts::slotOfEntry(std::uint32_t entry) const
{
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = m_entries[entry - 1].hash & mask;; i = (i + 1) & mask)
        if (m_slots[i].entry == entry)
            return i;
}

void NameCounts::eraseSlot(std::size_t slot)
{
    // Later slots of the same run move back into the hole when their home allows it, so that no
    // probe stops early at it (no tombstones to clean up later).
    const std::size_t mask = m_slots.size() - 1;
    std::size_t hole = slot;
    // With 16 slots, clearing 14 when slot 15 has home 14 and slot 0 has home 15 shifts both back
    // by one and leaves slot 0 empty.
    for (std::size_t i = (slot + 1) & mask; m_slots[i].entry; i = (i + 1) & mask) {
        const std::size_t home = m_entries[m_slots[i].entry - 1].hash & mask;
        // The slot may move into the hole only if its home is not inside (hole, i].
        const bool homeBetween
            = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (!homeBetween) {
            m_slots[hole] = m_slots[i];
            hole = i;
        }
    }
    m_slots[hole] = {};
}

void NameCounts::rehash(std::size_t slotCount)
{
    m_slots.assign(slotCount, Slot {});
    const std::size_t mask = slotCount - 1;
    // Entries are already distinct, so the first free slot will do and no names are compared.
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
        std::size_t i = m_entries[e].hash & mask;
        while (m_slots[i].entry)
            i = (i + 1) & mask;
        m_slots[i] = {tagOf(m_entries[e].hash), std::uint32_t(e + 1)};
    }
}

void NameCounts::reserve(std::size_t names)
{
    m_entries.reserve(names);
    // 100,000 names ask for 133,334 slots, rounded up to 262,144. A smaller request does not
    // shrink the table.
    const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(16, names * 4 / 3 + 1));
    if (slotCount > m_slots.size())
        rehash(slotCount);
}

void NameCounts::clear()
{
    m_slots.clear();
    m_entries.clear();
}

} // namespace platform::rtl
