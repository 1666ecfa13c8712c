#pragma once

// The persistent base classes the model derives from: TPersistent (assignable, described by a
// ClassInfo), TCollection / TCollectionItem (owned, ordered items with ids) and TStringList.

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/rtti/TypeInfo.h"

// Declares the descriptor accessors of a class; the .cpp defines T::StaticClass().
#define OSTRIVO_RTTI(T)                                                                            \
public:                                                                                            \
    static const ::platform::rtti::ClassInfo &StaticClass();                                       \
    const ::platform::rtti::ClassInfo &classInfo() const override                                  \
    {                                                                                              \
        return StaticClass();                                                                      \
    }                                                                                              \
                                                                                                   \
private:

namespace platform::rtti {

class TPersistent
{
public:
    TPersistent() = default;
    TPersistent(const TPersistent &) = delete;
    TPersistent &operator=(const TPersistent &) = delete;
    virtual ~TPersistent() = default;

    static const ClassInfo &StaticClass();
    virtual const ClassInfo &classInfo() const { return StaticClass(); }
    QString ClassName() const;
    bool InheritsFrom(const ClassInfo &cls) const { return classInfo().inheritsFrom(cls); }

    // Copies source into this object: source.AssignTo(*this) unless a class handles it here.
    virtual void Assign(const TPersistent &source);

protected:
    // Copies this object into dest; the base refuses with "Cannot assign a X to a Y".
    virtual void AssignTo(TPersistent &dest) const;
    [[noreturn]] void assignError(const TPersistent *source) const;
};

class TCollectionItem;

class TCollection : public TPersistent
{
    OSTRIVO_RTTI(TCollection)
public:
    explicit TCollection(const ClassInfo &itemClass);
    ~TCollection() override;

    const ClassInfo &ItemClass() const { return *m_itemClass; }
    int Count() const { return static_cast<int>(m_items.size()); }
    TCollectionItem *Items(int index) const;
    // A new item of the declared item class, appended.
    TCollectionItem *Add();
    // A new item of the given class (which must derive from the item class), appended.
    TCollectionItem *AddItem(const ClassInfo &cls);
    // Takes an item made for this collection (its owner is this collection) and appends it.
    TCollectionItem *Insert(std::unique_ptr<TCollectionItem> item);
    void Delete(int index);
    void Clear();
    // Room for count items before a reader adds them, so that a large collection is not
    // regrown (and its indexes rehashed) item by item; changes nothing visible.
    virtual void Reserve(int count);
    int IndexOf(const TCollectionItem *item) const;
    void Move(int from, int to);
    // Ids are handed out from here and never reused within a collection.
    int NextID() const { return m_nextId; }

    void Assign(const TPersistent &source) override;

private:
    friend class TCollectionItem;
    const ClassInfo *m_itemClass;
    std::vector<std::unique_ptr<TCollectionItem>> m_items;
    int m_nextId = 0;
};

class TCollectionItem : public TPersistent
{
    OSTRIVO_RTTI(TCollectionItem)
public:
    // The item takes its id from the owner; the owner appends it afterwards (TCollection::Add).
    explicit TCollectionItem(TCollection *owner);

    TCollection *Collection() const { return m_collection; }
    int ID() const { return m_id; }
    // Position in the collection; while being constructed, the position it will take.
    int Index() const;
    void SetIndex(int index);

private:
    friend class TCollection;
    TCollection *m_collection;
    int m_id = 0;
    int m_pendingIndex = 0;
};

class TStringList : public TPersistent
{
    OSTRIVO_RTTI(TStringList)
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(m_lines.size()); }
    const QString &operator[](int index) const { return m_lines.at(index); }
    const QStringList &Lines() const { return m_lines; }
    void Add(const QString &line);
    void Clear();
    void SetLines(const QStringList &lines);
    // Lines joined, each followed by CR LF (the platform's Text form).
    QString Text() const;
    // Splits at CR LF, LF or CR; a final line break does not add an empty line.
    void SetText(const QString &text);

    // Called after every change of the lines.
    NotifyEvent OnChange;

    void Assign(const TPersistent &source) override;

private:
    void changed();
    QStringList m_lines;
};

} // namespace platform::rtti
