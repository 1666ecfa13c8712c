#pragma once

// Filter base, filter collection and the registry of filter kinds.

#include <vector>

#include <QHash>

#include "core/Ostrivo/UBIValidacao.h"
#include "platform/rtl/Variant.h"
#include "platform/rtti/Persistent.h"

namespace ostrivo {

using platform::rtl::Variant;
using platform::rtti::ClassInfo;
using platform::rtti::NotifyEvent;
using platform::rtti::TCollection;
using platform::rtti::TCollectionItem;
using platform::rtti::TPersistent;

class TBIBindVariables;
class TBIFiltro;

enum TBIFiltroOperador { foIgual, foMaior, foMaiorIgual, foMenor, foMenorIgual, foDiferente };
enum TBIFiltroSearch { tpOnCreate, tpTyped };

QString OperadorSQLText(TBIFiltroOperador op); // "=", ">", ...

class TBIFiltroEventos : public TPersistent
{
    OSTRIVO_RTTI(TBIFiltroEventos)
public:
    explicit TBIFiltroEventos(TBIFiltro *filtro = nullptr) : m_filtro(filtro) { }
    QString OnChange; // script procedure run when the value changes
    QString OnValidate; // script procedure run when the value is validated
    TBIFiltro *Filtro() const { return m_filtro; }
    void *EventosHandler = nullptr; // the script-event service; not owned

protected:
    void AssignTo(TPersistent &dest) const override;

private:
    TBIFiltro *m_filtro;
};

class TBIFiltroCollectionItem : public TCollectionItem
{
    OSTRIVO_RTTI(TBIFiltroCollectionItem)
public:
    explicit TBIFiltroCollectionItem(TCollection *owner) : TCollectionItem(owner) { }
};

class TBIFiltroCollection : public TCollection
{
    OSTRIVO_RTTI(TBIFiltroCollection)
public:
    explicit TBIFiltroCollection(const ClassInfo &itemClass) : TCollection(itemClass) { }
    ~TBIFiltroCollection() override;

private:
    friend class TBIFiltro;
    // Caption (exact case) -> the filters that refer to it, so that a rename reaches them without
    // visiting every filter.
    QHash<QString, std::vector<TBIFiltro *>> m_refs;
    bool m_closing = false;
};

class TBIFiltro : public TBIFiltroCollectionItem
{
    OSTRIVO_RTTI(TBIFiltro)
public:
    explicit TBIFiltro(TCollection *owner);
    ~TBIFiltro() override;

    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    const QString &Descricao() const { return m_descricao; }
    void SetDescricao(const QString &v);
    const Variant &ValorPadrao() const { return m_valorPadrao; }
    void SetValorPadrao(const Variant &v);
    bool Obrigatorio() const { return m_obrigatorio; }
    void SetObrigatorio(bool v);
    TBIFiltroOperador SQLOperador() const { return m_operador; }
    void SetSQLOperador(TBIFiltroOperador v);
    Variant NullValue = Variant::null();
    QString EmptyText = QStringLiteral("<< TODOS >>");
    bool ImprimirFiltro = true;
    QString CampoReferencia;
    TBIFiltroEventos *Eventos() const { return m_eventos.get(); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool v);
    bool IsValorSQLTuplas = false;

    const QString &OldCaption() const { return m_oldCaption; }
    bool Focused = false;
    QString BindName;
    TBIFiltroSearch FiltroSearchType = tpTyped;
    NotifyEvent OnChange;

    // Kind behaviour; a null bind list asks for the literal form (outside SQL text).
    virtual void SetDisplayText(QString &displayText, const Variant &value);
    virtual void SetTextoImpressao(QString &printText, const Variant &value);
    virtual bool DeveImprimirFiltro(const Variant &value);
    virtual QString GetOperadorSQL(const Variant &value, TBIBindVariables *binds);
    virtual QString GetValorSQL(const Variant &value, TBIBindVariables *binds);
    virtual Variant ConvertValue(const Variant &value);
    virtual bool IsRepoReadOnly() const { return false; }
    virtual bool Valida(QString &erro, const QString &connectionName, int idConexao);
    virtual int GetImageIndex() const { return -1; }
    virtual Variant GetEmptyValue();
    Variant BuscaValorPadrao();

    QString ToString() const;
    QStringList GetFiltros() const;

    // Called on every other filter of the collection that refers to the old caption (see
    // ReferenceChanged) when a filter's caption changes.
    virtual void CaptionRenamed(const QString &oldCaption, const QString &newCaption) { }

protected:
    void changed();
    // A kind that follows another filter's caption reports each change of the caption it refers
    // to (empty = none), so that renames find it.
    void ReferenceChanged(const QString &oldRef, const QString &newRef);
    // The base literal form of a value (no binding).
    static QString LiteralSQL(const Variant &w);

private:
    TBIFiltroCollection *filtroCollection() const;
    QString m_caption;
    QString m_oldCaption;
    QString m_descricao;
    Variant m_valorPadrao = Variant::null();
    bool m_obrigatorio = false;
    TBIFiltroOperador m_operador = foIgual;
    bool m_visible = true;
    std::unique_ptr<TBIFiltroEventos> m_eventos;
    Variant m_cachedDefault;
};

class TBIFiltros : public TBIFiltroCollection
{
    OSTRIVO_RTTI(TBIFiltros)
public:
    TBIFiltros() : TBIFiltroCollection(TBIFiltro::StaticClass()) { }
    TBIFiltro *Filtro(int i) const { return static_cast<TBIFiltro *>(Items(i)); }
    // A filter of the given kind class, appended.
    TBIFiltro *AddFiltro(const ClassInfo &kind) { return static_cast<TBIFiltro *>(AddItem(kind)); }
    TBIFiltro *FindByCaption(const QString &caption) const; // case-insensitive
    bool Valida(TBIErros *erros, const QString &connectionName, int idConexao) const;
};

// The process-wide list of filter kinds, in registration order.
class TBIRegFiltros
{
public:
    static TBIRegFiltros &Reg();

    void Register(const ClassInfo &kind, const QString &caption);
    void Unregister(const ClassInfo &kind, const QString &caption);
    int Count() const;
    const ClassInfo *GetItem(int index) const;
    QString Caption(int index) const;
    const ClassInfo *Pesquisa(const QString &className) const; // case-insensitive
    QString Pesquisa(const ClassInfo &kind) const; // caption, or empty

private:
    TBIRegFiltros() = default;
    struct Entry
    {
        QString caption;
        const ClassInfo *kind;
    };
    std::vector<Entry> entriesCopy() const;
    std::vector<Entry> m_entries;
};

void RegisterFiltrosClasses();

} // namespace ostrivo
