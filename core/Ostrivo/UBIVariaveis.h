#pragma once

// Report variables: the ":name" placeholders of a report's SQL and where their values come from.

#include "core/Ostrivo/UBIValidacao.h"
#include "platform/rtl/NameCounts.h"
#include "platform/rtl/Variant.h"
#include "platform/rtti/Persistent.h"

namespace ostrivo {

using platform::rtl::Variant;
using platform::rtti::NotifyEvent;
using platform::rtti::TCollection;
using platform::rtti::TCollectionItem;
using platform::rtti::TPersistent;

class TBIQueries;
class TBIReport;
class TBIVariaveis;

enum TBIVariavelOrigem { voQueries, voAplicacao, voSessao };

class TBIVariavel : public TCollectionItem
{
    OSTRIVO_RTTI(TBIVariavel)
public:
    explicit TBIVariavel(TCollection *owner);
    ~TBIVariavel() override;

    const QString &Nome() const { return m_nome; }
    void SetNome(const QString &nome);
    TBIVariavelOrigem OrigemDosDados = voQueries;
    const QString &Querie() const { return m_querie; }
    void SetQuerie(const QString &v);
    const QString &QuerieCampo() const { return m_querieCampo; }
    void SetQuerieCampo(const QString &v);
    const QString &VariavelAlvo() const { return m_alvo; }
    void SetVariavelAlvo(const QString &v);
    Variant ValorPadrao = Variant::null();

    const QString &OldNome() const { return m_oldNome; }
    TBIReport *RefReport = nullptr; // not owned

    virtual bool Valida(QString &erro) const;
    QString ToString() const;
    Variant BuscaValorPadrao();

    NotifyEvent OnChange;

protected:
    void AssignTo(TPersistent &dest) const override;

private:
    void changed();
    // The collection's name index, or nothing when the owner is no TBIVariaveis.
    TBIVariaveis *variaveis() const;
    QString m_nome;
    QString m_oldNome;
    QString m_querie;
    QString m_querieCampo;
    QString m_alvo;
    Variant m_cachedDefault; // unassigned until computed
};

class TBIVariaveis : public TCollection
{
    OSTRIVO_RTTI(TBIVariaveis)
public:
    TBIVariaveis() : TCollection(TBIVariavel::StaticClass()) { }
    ~TBIVariaveis() override;

    TBIVariavel *GetItem(int i) const { return static_cast<TBIVariavel *>(Items(i)); }
    TBIVariavel *GetVariavel(const QString &nome) const;
    TBIVariavel *AdicionaVariavel(const QString &nome);
    QString GetNomeUnico(const TBIVariavel *variavel, const QString &candidato) const;
    bool Valida(TBIErros *erros, const TBIQueries &queries) const;
    void Reserve(int count) override;

private:
    friend class TBIVariavel;
    // A case-folded name and its hash, computed once per name asked about.
    struct NameKey
    {
        explicit NameKey(const QString &name);
        QString folded; // shares the name's text when folding changes nothing
        size_t hash;
    };
    // Every variable of this collection counted under its case-folded name, so that naming one
    // does not rescan the others.
    void nameChanged(const QString &oldName, const QString &newName);
    platform::rtl::NameCounts m_names;
    bool m_closing = false;
};

// The ":name" uses in an SQL text, in order of appearance. Text inside single quotes, comments
// and the "::" casts are not uses.
QStringList VariablesUsedInSql(const QString &sql);

void RegisterVariaveisClasses();

} // namespace ostrivo
