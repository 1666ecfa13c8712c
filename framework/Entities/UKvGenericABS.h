#pragma once

// The entity base: the state that decides whether a save inserts or updates, and the entity
// list base with its cache of removed entities, sorting and binary search.

#include "platform/rtl/Variant.h"
#include "platform/rtti/Persistent.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace framework {

enum TObjABSState { oasCLEAN = 0, oasDIRTY = 1, oasGHOST = 2 };

class TKvGenericABS : public platform::rtti::TPersistent
{
    OSTRIVO_RTTI(TKvGenericABS)
public:
    TKvGenericABS() = default;

    TObjABSState InternalState() const { return FInternalState; }
    const QString &InternalID() const { return FInternalID; }
    bool Changed() const { return FChanged; }
    bool Deleted() const { return FDeleted; }

    virtual void SetInternalState(TObjABSState value) { FInternalState = value; }
    virtual void SetInternalID(const QString &value);
    virtual void SetChanged(bool value);

private:
    TObjABSState FInternalState = oasGHOST;
    QString FInternalID;
    bool FChanged = false;
    bool FDeleted = false;
};

// The metaclass: entity classes are named by their descriptor.
using TKvGenericABSclazz = const platform::rtti::ClassInfo *;

// A list of entity references; it does not own its entities (LimpaLista frees them).
class TKvGenericABSList
{
public:
    TKvGenericABSList() = default;
    virtual ~TKvGenericABSList();
    TKvGenericABSList(const TKvGenericABSList &) = delete;
    TKvGenericABSList &operator=(const TKvGenericABSList &) = delete;

    int Count() const { return int(m_items.size()); }
    TKvGenericABS *Items(int index) const { return m_items.at(index); }
    TKvGenericABS *operator[](int index) const { return m_items.at(index); }
    int Add(TKvGenericABS *entity);
    int IndexOf(const TKvGenericABS *entity) const;
    // Takes the entry out without freeing it.
    void Remove(TKvGenericABS *entity);
    void Clear() { m_items.clear(); }
    void Exchange(int a, int b) { std::swap(m_items.at(a), m_items.at(b)); }

    virtual void QuickSort(int L, int R);
    virtual int Compare(const TKvGenericABS &a, const TKvGenericABS &b) const = 0;
    // The order of the key relative to the entity (negative when the key sorts before it).
    virtual int CompareKey(const TKvGenericABS &entity,
                           std::span<const platform::rtl::Variant> key) const = 0;
    virtual void Sort();
    virtual int BuscaBinaria(std::span<const platform::rtl::Variant> key) const;
    virtual void LimpaLista();
    virtual void Deleta(TKvGenericABS *entity);
    // Takes the first entity out of the delete cache; null when it is empty. The caller owns it.
    virtual TKvGenericABS *PurgeDelCache();

    // Puts entities taken out by PurgeDelCache back in front of the cache, in the given order
    // (a unit of work that was rolled back).
    void RestoreDelCache(const std::vector<TKvGenericABS *> &entities);

    int CachedDeletaCount() const { return int(FCachedDeleta.size()); }
    TKvGenericABS *CachedDeleta(int index) const { return FCachedDeleta.at(index); }

private:
    std::vector<TKvGenericABS *> m_items;
    std::vector<TKvGenericABS *> FCachedDeleta;
};

}  // namespace framework
