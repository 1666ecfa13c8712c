#include "platform/rtti/Persistent.h"

#include <algorithm>

#include "platform/rtti/ClassBuilder.h"

namespace platform::rtti {

const ClassInfo &TPersistent::StaticClass()
{
    static const auto info = std::make_unique<const ClassInfo>(
        QStringLiteral("TPersistent"), nullptr, std::vector<PropInfo> {}, Factory {});
    return *info;
}

QString TPersistent::ClassName() const
{
    return classInfo().name();
}

void TPersistent::Assign(const TPersistent &source)
{
    source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent &dest) const
{
    dest.assignError(this);
}

void TPersistent::assignError(const TPersistent *source) const
{
    const QString from = source ? source->ClassName() : QStringLiteral("nil");
    throw EConvertError(QStringLiteral("Cannot assign a %1 to a %2").arg(from, ClassName()));
}

// ---- TCollection ----

const ClassInfo &TCollection::StaticClass()
{
    static const auto info = makeClass(
        ClassBuilder<TCollection>(QStringLiteral("TCollection"), TPersistent::StaticClass())
            .itemClass(TCollectionItem::StaticClass())
            .abstract());
    return *info;
}

TCollection::TCollection(const ClassInfo &itemClass) : m_itemClass(&itemClass) { }

TCollection::~TCollection()
{
    Clear();
}

TCollectionItem *TCollection::Items(int index) const
{
    if (index < 0 || index >= Count())
        throw ERttiError(QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_items[static_cast<size_t>(index)].get();
}

TCollectionItem *TCollection::Add()
{
    return AddItem(*m_itemClass);
}

TCollectionItem *TCollection::AddItem(const ClassInfo &cls)
{
    if (!cls.inheritsFrom(*m_itemClass))
        throw ERttiError(
            QStringLiteral("Class %1 is not an item class of %2").arg(cls.name(), ClassName()));
    std::unique_ptr<TPersistent> obj = cls.create(this);
    auto *item = static_cast<TCollectionItem *>(obj.release());
    return Insert(std::unique_ptr<TCollectionItem>(item));
}

TCollectionItem *TCollection::Insert(std::unique_ptr<TCollectionItem> item)
{
    if (item->m_collection != this)
        throw ERttiError(QStringLiteral("Item does not belong to %1").arg(ClassName()));
    m_items.push_back(std::move(item));
    return m_items.back().get();
}

void TCollection::Delete(int index)
{
    Items(index); // range check
    std::unique_ptr<TCollectionItem> gone = std::move(m_items[static_cast<size_t>(index)]);
    m_items.erase(m_items.begin() + index);
}

void TCollection::Clear()
{
    // Items are freed last to first, and each sees the collection without itself.
    while (!m_items.empty()) {
        std::unique_ptr<TCollectionItem> gone = std::move(m_items.back());
        m_items.pop_back();
    }
}

void TCollection::Reserve(int count)
{
    if (count > 0)
        m_items.reserve(static_cast<size_t>(count));
}

int TCollection::IndexOf(const TCollectionItem *item) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

void TCollection::Move(int from, int to)
{
    Items(from);
    Items(to);
    auto item = std::move(m_items[static_cast<size_t>(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
}

void TCollection::Assign(const TPersistent &source)
{
    if (!source.InheritsFrom(TCollection::StaticClass())) {
        TPersistent::Assign(source);
        return;
    }
    const auto &src = static_cast<const TCollection &>(source);
    if (&src == this)
        return;
    Clear();
    for (const auto &item : src.m_items)
        AddItem(item->classInfo())->Assign(*item);
}

// ---- TCollectionItem ----

const ClassInfo &TCollectionItem::StaticClass()
{
    static const auto info = makeClass(
        ClassBuilder<TCollectionItem>(QStringLiteral("TCollectionItem"), TPersistent::StaticClass())
            .abstract());
    return *info;
}

TCollectionItem::TCollectionItem(TCollection *owner) : m_collection(owner)
{
    if (owner) {
        m_id = owner->m_nextId++;
        m_pendingIndex = owner->Count();
    }
}

int TCollectionItem::Index() const
{
    if (!m_collection)
        return -1;
    const int i = m_collection->IndexOf(this);
    return i >= 0 ? i : m_pendingIndex;
}

void TCollectionItem::SetIndex(int index)
{
    if (m_collection)
        m_collection->Move(Index(), index);
}

// ---- TStringList ----

const ClassInfo &TStringList::StaticClass()
{
    static const auto info = makeClass(
        ClassBuilder<TStringList>(QStringLiteral("TStringList"), TPersistent::StaticClass()));
    return *info;
}

void TStringList::Add(const QString &line)
{
    m_lines.append(line);
    changed();
}

void TStringList::Clear()
{
    if (m_lines.isEmpty())
        return;
    m_lines.clear();
    changed();
}

void TStringList::SetLines(const QStringList &lines)
{
    m_lines = lines;
    changed();
}

QString TStringList::Text() const
{
    QString out;
    for (const QString &l : m_lines) {
        out += l;
        out += QLatin1String("\r\n");
    }
    return out;
}

void TStringList::SetText(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.append(text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        ++i;
    }
    if (start < n)
        lines.append(text.mid(start));
    SetLines(lines);
}

void TStringList::Assign(const TPersistent &source)
{
    if (source.InheritsFrom(TStringList::StaticClass())) {
        SetLines(static_cast<const TStringList &>(source).m_lines);
        return;
    }
    TPersistent::Assign(source);
}

void TStringList::changed()
{
    if (OnChange)
        OnChange(this);
}

} // namespace platform::rtti
