/*
 * Models the queries of a report as a chain of owners: the set holds items, each item one query,
 * each query its SQL lines and its fields, and each query field its type. Accessors hand out plain
 * pointers into this chain, which last only as long as their owner keeps the object. The
 * collections pass an item class to their base, and that choice is what makes the casts in the
 * typed accessors valid. The main flag has no public setter; the item and the set write it as
 * friends.
 */
#pragma once

// Queries of a report and their fields.

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "core/Ostrivo/UBICamposTipo.h"
#include "core/Ostrivo/UBIValidacao.h"
#include "platform/rtti/Persistent.h"

namespace ostrivo {

using platform::rtti::TStringList;

// Field lists handed out with their fields.
using TBICampoList = std::vector<std::pair<QString, class TBICampo *>>;

class TBICampoCollectionItem : public TCollectionItem
{
    OSTRIVO_RTTI(TBICampoCollectionItem)
public:
    explicit TBICampoCollectionItem(TCollection *owner) : TCollectionItem(owner) { }
};

// The item class given here decides what Add() creates, so each derived collection must pass the
// class its accessors cast to.
class TBICampoCollection : public TCollection
{
    OSTRIVO_RTTI(TBICampoCollection)
public:
    explicit TBICampoCollection(const ClassInfo &itemClass) : TCollection(itemClass) { }
};

class TBICampo : public TBICampoCollectionItem
{
    OSTRIVO_RTTI(TBICampo)
public:
    // These are positions in m_flags, not bit masks, and must stay below its size of 20. Visible,
    // ignored and calculated are published as properties only from TBICampoQuery on.
    enum Flag {
        fKey = 0,
        fList = 1,
        fFiltro = 2,
        fVisivel = 3,
        fIgnorado = 4,
        fCalculado = 5,
        fSearch = 8
    };

    explicit TBICampo(TCollection *owner);

    // Plain members: writing ID or IDConexao does not raise OnChange.
    int ID = 0;
    int IDConexao = 0;
    const QString &Nome() const { return m_nome; }
    virtual void SetNome(const QString &nome);
    const QString &Descricao() const { return m_descricao; }
    virtual void SetCaption(const QString &descricao);
    virtual bool GetFlag(int index) const;
    virtual void SetFlag(int index, bool value);
    bool IsKeyField() const { return GetFlag(fKey); }
    bool IsListField() const { return GetFlag(fList); }
    bool IsFiltro() const { return GetFlag(fFiltro); }
    bool IsSearchField() const { return GetFlag(fSearch); }
    virtual QString ToString() const;

    // A single slot, so assigning a listener replaces the previous one.
    NotifyEvent OnChange;
    virtual void DoNotify();

protected:
    void AssignTo(TPersistent &dest) const override;

protected:
    // All flags start false. Protected rather than private so that TBICampoQuery::AssignTo can
    // copy flags without notifying.
    std::array<bool, 20> m_flags {};

private:
    QString m_nome;
    QString m_descricao;
};

class TBICampos : public TBICampoCollection
{
    OSTRIVO_RTTI(TBICampos)
public:
    TBICampos() : TBICampoCollection(TBICampo::StaticClass()) { }
    // For derived collections, whose item class must descend from TBICampo because Campo() casts
    // without checking.
    explicit TBICampos(const ClassInfo &itemClass) : TBICampoCollection(itemClass) { }

    TBICampo *Campo(int i) const { return static_cast<TBICampo *>(Items(i)); }
    TBICampo *GetCampo(const QString &nome) const; // case-sensitive
    QString GetKeyFieldNames() const;
    TBICampoList GetKeyFieldNamesL() const;
    QString GetListFieldNames() const;
    TBICampoList GetListFieldNamesL() const;
    TBICampoList GetFiltroFieldNamesL() const;

private:
    TBICampoList namesWithFlag(int flag) const;
};

// Adds display flags, a key index and an owned field type to the plain field. A new one is visible
// and of type tcTexto, and its type is never null.
class TBICampoQuery : public TBICampo
{
    OSTRIVO_RTTI(TBICampoQuery)
public:
    explicit TBICampoQuery(TCollection *owner);

    bool IsVisivel() const { return GetFlag(fVisivel); }
    bool IsIgnorado() const { return GetFlag(fIgnorado); }
    bool IsCalculado() const { return GetFlag(fCalculado); }
    virtual std::uint16_t GetKeyIndex() const { return m_keyIndex; }
    // Stores the index without notifying, unlike the flag setters.
    virtual void SetKeyIndex(std::uint16_t v) { m_keyIndex = v; }
    TBICamposTipo *TipoCampo() const { return m_tipo.get(); }
    virtual void SetTipoCampo(std::unique_ptr<TBICamposTipo> tipo);
    virtual bool Valida(QString &erro) const;

protected:
    void AssignTo(TPersistent &dest) const override;

private:
    void hookTipo();
    std::uint16_t m_keyIndex = 0;
    std::unique_ptr<TBICamposTipo> m_tipo;
};

class TBICamposQuery : public TBICampos
{
    OSTRIVO_RTTI(TBICamposQuery)
public:
    TBICamposQuery() : TBICampos(TBICampoQuery::StaticClass()) { }
    TBICampoQuery *CampoQuery(int i) const { return static_cast<TBICampoQuery *>(Items(i)); }
    TBICampoQuery *GetCampoQuery(const QString &nome) const;
    TBICampoQuery *AddCampo(const QString &nome);
    void OrdenaCampos(bool grid);
    bool Valida(TBIErros *erros) const;
};

class TBIQuerie : public TPersistent
{
    OSTRIVO_RTTI(TBIQuerie)
public:
    TBIQuerie();
    ~TBIQuerie() override;

    TStringList *SQL() const { return m_sql.get(); }
    TBICamposQuery *Campos() const { return m_campos.get(); }
    const QString &Nome() const { return m_nome; }
    void SetNome(const QString &nome);
    QString Tabela;
    bool MainQuerie() const { return m_main; }
    // The name held before the latest SetNome that took effect; empty until the query has been
    // renamed after its first naming.
    const QString &OldNome() const { return m_oldNome; }
    void *RefQuerie = nullptr; // the data set running this query; not owned

    bool Valida(TBIErros *erros) const;
    QString ToString();

    NotifyEvent OnChange;

private:
    friend class TBIQuerieItem;
    friend class TBIQueries;
    std::unique_ptr<TStringList> m_sql;
    std::unique_ptr<TBICamposQuery> m_campos;
    QString m_nome;
    QString m_oldNome;
    // Set only by the item and the set of queries. Valida does not look at it, but ToString does
    // when the name is empty.
    bool m_main = false;
};

class TBIQuerieItem : public TCollectionItem
{
    OSTRIVO_RTTI(TBIQuerieItem)
public:
    explicit TBIQuerieItem(TCollection *owner);
    ~TBIQuerieItem() override;

    TBIQuerie *Querie() const { return m_querie.get(); }
    // Takes the query; at index 0 it becomes the main query.
    void SetQuerie(std::unique_ptr<TBIQuerie> querie);

protected:
    void AssignTo(TPersistent &dest) const override;

private:
    // Never null: the constructor creates a query and SetQuerie refuses null.
    std::unique_ptr<TBIQuerie> m_querie;
};

class TBIQueries : public TCollection
{
    OSTRIVO_RTTI(TBIQueries)
public:
    TBIQueries() : TCollection(TBIQuerieItem::StaticClass()) { }

    TBIQuerieItem *Item(int i) const { return static_cast<TBIQuerieItem *>(Items(i)); }
    // Gives the query itself, whereas Item() gives the collection item that owns it.
    TBIQuerie *GetItem(int i) const { return Item(i)->Querie(); }
    // The first item added to an empty set holds the main query, through the item's constructor.
    TBIQuerieItem *AddQuerie() { return static_cast<TBIQuerieItem *>(Add()); }
    TBIQuerieItem *GetQueryItem(const TBIQuerie *q) const;
    TBIQuerieItem *GetQueryByName(const QString &nome) const;
    TBIQuerieItem *GetMainQuerieItem() const;
    TBIQuerie *GetMainQuerie() const;
    // Replaces the main query (freeing it with its item) by the given one, in a new item.
    void SetMainQuerie(std::unique_ptr<TBIQuerie> querie);
    bool Valida(TBIErros *erros) const;
};

// Also registers the field type classes, so a caller needs no separate call for those.
void RegisterQueriesClasses();

} // namespace ostrivo
