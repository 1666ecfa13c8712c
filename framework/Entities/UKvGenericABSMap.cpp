/*
 * Holds the registry that ties an entity class to its display name, list class, DAO class and
 * property metadata. AddClazz creates a map, whose property list is then filled through AddProp;
 * the Find overloads lead back to a map from an entity, a class descriptor, a list or a list
 * class. Lookups scan in order of insertion and return null when nothing matches. The lists own
 * their maps, and callers get plain pointers.
 */
#include "framework/Entities/UKvGenericABSMap.h"

namespace framework {

// The kind is a function static, so property maps can keep its address for the life of the
// process. Each item pairs a stored value with the text to show, such as "A" with "Activo".
const TKvEditorRepoKind &TKvGenericREPO_Ativo_Inativo()
{
    static const TKvEditorRepoKind kind{
        QStringLiteral("TKvGenericREPO_Ativo_Inativo"),
        QStringLiteral("TKvGenericREPO_Ativo_InativoProperties"),
        QStringLiteral("ImageComboBox"),
        {{QStringLiteral("A"), QStringLiteral("Activo")},
         {QStringLiteral("I"), QStringLiteral("Inactivo")},
         {QStringLiteral("O"), QStringLiteral("Evaluando")},
         {QStringLiteral("D"), QStringLiteral("Iniciado")}}};
    return kind;
}

// This kind has no fixed values to choose from, so its item list is empty.
const TKvEditorRepoKind &TKvGenericREPO_Memo()
{
    static const TKvEditorRepoKind kind{QStringLiteral("TKvGenericREPO_Memo"),
                                        QStringLiteral("TKvGenericREPO_MemoProperties"),
                                        QStringLiteral("PopupMemo"),
                                        {}};
    return kind;
}

// Names are not checked for duplicates; Find returns the first one added. The returned pointer
// survives later additions, because the vector moves only the owning pointers, but not LimpaLista.
TKvGenericABSPropertyMap *TKvGenericABSPropertyMapList::AddProp(
    const QString &name, const QString &display, std::uint32_t maxSize, bool readOnly,
    bool visible, bool required, TAlignment align, const TKvEditorRepoKind *repoType,
    const platform::rtti::ClassInfo *valueType)
{
    auto p = std::make_unique<TKvGenericABSPropertyMap>();
    p->FName = name;
    p->FDisplay = display;
    p->FMaxSize = maxSize;
    p->FReadOnly = readOnly;
    p->FVisible = visible;
    p->FRequired = required;
    p->FAlign = align;
    p->FPropRepoType = repoType;
    p->FPropValueType = valueType;
    m_items.push_back(std::move(p));
    return m_items.back().get();
}

TKvGenericABSPropertyMap *TKvGenericABSPropertyMapList::Find(const QString &name) const
{
    for (const auto &p : m_items)
        if (p->FName.compare(name, Qt::CaseInsensitive) == 0)
            return p.get();
    return nullptr;
}

// The result holds clones, so changing them or freeing the list leaves the registered maps
// untouched.
std::unique_ptr<TKvGenericABSPropertyMapList> TKvGenericABSPropertyMapList::GetList_Visible() const
{
    auto out = std::make_unique<TKvGenericABSPropertyMapList>();
    for (const auto &p : m_items)
        if (p->FVisible)
            out->m_items.push_back(p->Clone());
    return out;
}

TKvGenericABSMap *TKvGenericABSMapList::AddClazz(const QString &display, TKvGenericABSclazz clazz,
                                                 TKvGenericABSListclazz listClazz,
                                                 TKvGenericDAOclazz daoClazz)
{
    auto m = std::make_unique<TKvGenericABSMap>();
    m->fDisplay = display;
    m->fabsClazz = clazz;
    m->fabsListClazz = listClazz;
    m->fabsDAOclazz = daoClazz;
    m_items.push_back(std::move(m));
    return m_items.back().get();
}

TKvGenericABSMap *TKvGenericABSMapList::Find(const TKvGenericABS &entity) const
{
    return Find(&entity.classInfo());
}

TKvGenericABSMap *TKvGenericABSMapList::Find(TKvGenericABSclazz clazz) const
{
    for (const auto &m : m_items)
        if (m->fabsClazz == clazz)
            return m.get();
    return nullptr;
}

// typeid on the reference gives the list's dynamic type, so a list passed as its base class still
// finds its own map. Maps without a list class are passed over.
TKvGenericABSMap *TKvGenericABSMapList::Find(const TKvGenericABSList &list) const
{
    const std::type_index t(typeid(list));
    for (const auto &m : m_items)
        if (m->fabsListClazz && m->fabsListClazz->Type == t)
            return m.get();
    return nullptr;
}

TKvGenericABSMap *TKvGenericABSMapList::Find(TKvGenericABSListclazz listClazz) const
{
    // Two descriptors match by address or, when both are set, by the type they describe. A null
    // argument therefore finds the first map registered without a list class.
    for (const auto &m : m_items)
        if (m->fabsListClazz == listClazz
            || (m->fabsListClazz && listClazz && m->fabsListClazz->Type == listClazz->Type))
            return m.get();
    return nullptr;
}

TKvGenericABSMapList &GlobalMapList()
{
    static TKvGenericABSMapList list;
    // Initialising this static installs the lookup once, on the first call, even if several
    // threads arrive together. The lookup itself calls GlobalMapList again, by then fully
    // initialised, and finds maps by the object's exact class.
    static const bool hooked = [] {
        platform::rtti::SetClassMapLookup(
            [](const platform::rtti::TPersistent &obj) -> const platform::rtti::IClassMap * {
                return GlobalMapList().Find(&obj.classInfo());
            });
        return true;
    }();
    (void)hooked;
    return list;
}

}  // namespace framework
