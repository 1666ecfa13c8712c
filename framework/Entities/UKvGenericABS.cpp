/*
 * Keeps an entity's save state in step with its ID and change flag, and manages lists of raw
 * entity pointers. Subclasses supply Compare for sorting and CompareKey for searching, and
 * BuscaBinaria needs a list already sorted in the order CompareKey follows. Entities with an ID
 * that Deleta takes out wait in a second vector, which PurgeDelCache empties one by one and
 * RestoreDelCache refills.
 */
#include "framework/Entities/UKvGenericABS.h"

#include "platform/rtti/ClassBuilder.h"

#include <algorithm>

namespace framework {

using namespace platform::rtti;

const ClassInfo &TKvGenericABS::StaticClass()
{
    // The names stand in ordinal order and must follow TObjABSState, where oasDIRTY is 1.
    static const EnumInfo states{QStringLiteral("TObjABSState"),
                                 {QStringLiteral("oasCLEAN"), QStringLiteral("oasDIRTY"),
                                  QStringLiteral("oasGHOST")}};
    static const ClassInfo info = [] {
        ClassBuilder<TKvGenericABS> b(QStringLiteral("TKvGenericABS"), TPersistent::StaticClass());
        // The lambdas call the virtual setters, so a subclass override also runs when a property
        // is written through RTTI.
        b.enumeration(QStringLiteral("InternalState"), states, &TKvGenericABS::InternalState,
                      [](TKvGenericABS &o, std::int64_t v) {
                          o.SetInternalState(TObjABSState(v));
                      })
            .string(QStringLiteral("InternalID"), &TKvGenericABS::InternalID,
                    [](TKvGenericABS &o, const QString &v) { o.SetInternalID(v); })
            .boolean(QStringLiteral("Changed"), &TKvGenericABS::Changed,
                     [](TKvGenericABS &o, bool v) { o.SetChanged(v); });
        return ClassInfo(b.name(), b.parent(), b.takeProps(), b.factory());
    }();
    return info;
}

// A non-empty ID makes the entity clean, even if it was dirty; an empty one leaves the state as it
// is.
void TKvGenericABS::SetInternalID(const QString &value)
{
    FInternalID = value;
    if (!value.isEmpty())
        FInternalState = oasCLEAN;
}

// Only an entity with an ID turns dirty; without one it keeps its state, oasGHOST by default.
// Passing false clears the flag but not the state.
void TKvGenericABS::SetChanged(bool value)
{
    FChanged = value;
    if (value && !FInternalID.isEmpty())
        FInternalState = oasDIRTY;
}

// ---------------------------------------------------------------------------------------------

TKvGenericABSList::~TKvGenericABSList() = default;

int TKvGenericABSList::Add(TKvGenericABS *entity)
{
    m_items.push_back(entity);
    return Count() - 1;
}

int TKvGenericABSList::IndexOf(const TKvGenericABS *entity) const
{
    auto it = std::find(m_items.begin(), m_items.end(), entity);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

void TKvGenericABSList::Remove(TKvGenericABS *entity)
{
    const int i = IndexOf(entity);
    if (i >= 0)
        m_items.erase(m_items.begin() + i);
}

// Sorts L..R in place, recursing into the left part and looping on the right. Entities that
// compare equal may change their relative order.
void TKvGenericABSList::QuickSort(int L, int R)
{
    int I;
    do {
        I = L;
        int J = R;
        // The pivot is held as a pointer, so swaps that move its slot do not change what is
        // compared.
        TKvGenericABS *pivot = m_items[(L + R) / 2];
        do {
            while (Compare(*m_items[I], *pivot) < 0)
                ++I;
            while (Compare(*m_items[J], *pivot) > 0)
                --J;
            if (I <= J) {
                std::swap(m_items[I], m_items[J]);
                ++I;
                --J;
            }
        } while (I <= J);
        if (L < J)
            QuickSort(L, J);
        L = I;
    } while (I < R);
}

void TKvGenericABSList::Sort()
{
    // An empty list would reach QuickSort with R = -1 and read element 0, which does not exist.
    if (Count() > 0)
        QuickSort(0, Count() - 1);
}

// Returns the index of a match or -1; among equal keys it may be any of them. With five entries
// the first probe is index 2, and a negative result narrows the search to 0..1.
int TKvGenericABSList::BuscaBinaria(std::span<const platform::rtl::Variant> key) const
{
    int low = 0, high = Count() - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int r = CompareKey(*m_items[middle], key);
        if (r == 0)
            return middle;
        if (r < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

// Frees the listed entities, so each may be listed only once; the delete cache is left alone.
void TKvGenericABSList::LimpaLista()
{
    for (TKvGenericABS *e : m_items)
        delete e;
    m_items.clear();
}

void TKvGenericABSList::Deleta(TKvGenericABS *entity)
{
    const int i = IndexOf(entity);
    if (i < 0)
        return;
    m_items.erase(m_items.begin() + i);
    // Only an entity with an ID is cached; one without is just taken off the list.
    if (!entity->InternalID().isEmpty())
        FCachedDeleta.push_back(entity);
}

TKvGenericABS *TKvGenericABSList::PurgeDelCache()
{
    if (FCachedDeleta.empty())
        return nullptr;
    TKvGenericABS *e = FCachedDeleta.front();
    FCachedDeleta.erase(FCachedDeleta.begin());
    return e;
}

void TKvGenericABSList::RestoreDelCache(const std::vector<TKvGenericABS *> &entities)
{
    // If a and b were taken out and c is still waiting, restoring {a, b} gives a, b, c.
    FCachedDeleta.insert(FCachedDeleta.begin(), entities.begin(), entities.end());
}

}  // namespace framework
