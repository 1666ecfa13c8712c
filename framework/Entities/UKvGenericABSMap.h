#pragma once

// The process-wide registry of entity classes for the generic list and record forms: display
// name, list and DAO classes, and the metadata of the properties to show.

#include "framework/Entities/UKvGenericABS.h"
#include "platform/rtti/ClassMapLookup.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

namespace framework {

class TKvGenericDAO;

// A class reference of a list or DAO class: its name, its type and how to make one.
template<class Base, class... Args>
struct TKvClassRef
{
    QString Name;
    std::type_index Type;
    std::function<std::unique_ptr<Base>(Args...)> Create;

    template<class T>
    static const TKvClassRef *Of(const QString &name)
    {
        static const TKvClassRef ref{name, std::type_index(typeid(T)), [](Args... a) {
                                         return std::unique_ptr<Base>(std::make_unique<T>(a...));
                                     }};
        return &ref;
    }
};
using TKvGenericABSListclazz = const TKvClassRef<TKvGenericABSList> *;
using TKvGenericDAOclazz = const TKvClassRef<TKvGenericDAO, const QString &> *;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// An editor kind a property map can ask for.
struct TKvEditorRepoItem
{
    QString Value;
    QString Description;
};
struct TKvEditorRepoKind
{
    QString ClassName;
    QString PropertiesClassName;
    QString Editor;  // "ImageComboBox", "PopupMemo"
    std::vector<TKvEditorRepoItem> Items;
};
const TKvEditorRepoKind &TKvGenericREPO_Ativo_Inativo();
const TKvEditorRepoKind &TKvGenericREPO_Memo();

class TKvGenericABSPropertyMap : public platform::rtti::IPropertyMap
{
public:
    QString PropertyMapDisplay() const override { return FDisplay; }

    QString FName;
    QString FDisplay;
    std::uint32_t FMaxSize = 0;
    bool FReadOnly = false;
    bool FVisible = true;
    bool FRequired = false;
    TAlignment FAlign = taLeftJustify;
    const TKvEditorRepoKind *FPropRepoType = nullptr;
    const platform::rtti::ClassInfo *FPropValueType = nullptr;

    std::unique_ptr<TKvGenericABSPropertyMap> Clone() const
    {
        return std::make_unique<TKvGenericABSPropertyMap>(*this);
    }
};

class TKvGenericABSPropertyMapList
{
public:
    TKvGenericABSPropertyMap *AddProp(const QString &name, const QString &display,
                                      std::uint32_t maxSize, bool readOnly, bool visible,
                                      bool required, TAlignment align,
                                      const TKvEditorRepoKind *repoType = nullptr,
                                      const platform::rtti::ClassInfo *valueType = nullptr);
    TKvGenericABSPropertyMap *Find(const QString &name) const;
    std::unique_ptr<TKvGenericABSPropertyMapList> GetList_Visible() const;
    int Count() const { return int(m_items.size()); }
    TKvGenericABSPropertyMap *Items(int i) const { return m_items.at(i).get(); }
    void LimpaLista() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TKvGenericABSPropertyMap>> m_items;
};

class TKvGenericABSMap : public platform::rtti::IClassMap
{
public:
    QString ClassMapDisplay() const override { return fDisplay; }
    const platform::rtti::IPropertyMap *FindPropertyMap(const QString &name) const override
    {
        return fPropList.Find(name);
    }

    TKvGenericABSclazz fabsClazz = nullptr;
    TKvGenericABSListclazz fabsListClazz = nullptr;
    TKvGenericDAOclazz fabsDAOclazz = nullptr;
    QString fDisplay;
    TKvGenericABSPropertyMapList &PropList() { return fPropList; }

private:
    TKvGenericABSPropertyMapList fPropList;
};

class TKvGenericABSMapList
{
public:
    TKvGenericABSMap *AddClazz(const QString &display, TKvGenericABSclazz clazz,
                               TKvGenericABSListclazz listClazz, TKvGenericDAOclazz daoClazz);
    // First map whose class is exactly the entity's (a derived class does not match).
    TKvGenericABSMap *Find(const TKvGenericABS &entity) const;
    TKvGenericABSMap *Find(TKvGenericABSclazz clazz) const;
    TKvGenericABSMap *Find(const TKvGenericABSList &list) const;
    TKvGenericABSMap *Find(TKvGenericABSListclazz listClazz) const;
    int Count() const { return int(m_items.size()); }
    void LimpaLista() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<TKvGenericABSMap>> m_items;
};

// The registry; its first use also installs it as the property accessor's class-map lookup
// (TRTTIEnabler::GetObjMap).
TKvGenericABSMapList &GlobalMapList();

}  // namespace framework
