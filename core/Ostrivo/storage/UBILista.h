#pragma once

// Lookup lists of the list filters (BILISTA) and their fields (BICAMPL), per registered
// connection.

#include "core/Ostrivo/UBIQueries.h"
#include "framework/Entities/UKvGenericABS.h"
#include "framework/Entities/UKvGenericDAO.h"

#include <QString>

#include <memory>

namespace ostrivo {

class TBIListaCampo : public TBICampo
{
    OSTRIVO_RTTI(TBIListaCampo)
public:
    explicit TBIListaCampo(TCollection *owner) : TBICampo(owner) { }
};

class TBIListaCampos : public TBICampos
{
    OSTRIVO_RTTI(TBIListaCampos)
public:
    TBIListaCampos() : TBICampos(TBIListaCampo::StaticClass()) { }
    TBIListaCampo *GetItem(int i) const { return static_cast<TBIListaCampo *>(Items(i)); }
    TBIListaCampo *AddCampo() { return static_cast<TBIListaCampo *>(Add()); }
};

class TBILista : public framework::TKvGenericABS
{
    OSTRIVO_RTTI(TBILista)
public:
    TBILista();
    ~TBILista() override;

    int ID() const { return FID; }
    void SetID(int v);
    const QString &Nome() const { return FNome; }
    void SetNome(const QString &v);
    const QString &SQL() const { return FSQL; }
    void SetSQL(const QString &v);
    const QString &Situacao() const { return FSituacao; }
    void SetSituacao(const QString &v);
    int IDConexao() const { return FIDConexao; }
    void SetIDConexao(int v);

    // Owned; created empty with the list.
    TBIListaCampos *Campos() const { return FCampos.get(); }
    void SetCampos(std::unique_ptr<TBIListaCampos> campos);

private:
    int FID = 0;
    QString FNome;
    QString FSQL;
    QString FSituacao = QStringLiteral("A");
    int FIDConexao = 0;
    std::unique_ptr<TBIListaCampos> FCampos;
};

// Owns its lists.
class TBIListaList : public framework::TKvGenericABSList
{
public:
    TBIListaList() = default;
    ~TBIListaList() override;

    TBILista *GetItem(int index) const { return static_cast<TBILista *>(Items(index)); }
    // The first list whose name equals the text exactly, or none.
    TBILista *Pesquisa(const QString &nome) const;

    int Compare(const framework::TKvGenericABS &a,
                const framework::TKvGenericABS &b) const override;
    int CompareKey(const framework::TKvGenericABS &entity,
                   std::span<const platform::rtl::Variant> key) const override;
};

class TBIListaDAO : public framework::TKvGenericDAO
{
public:
    explicit TBIListaDAO(const QString &connectionName = QStringLiteral("BI"))
        : TKvGenericDAO(connectionName)
    {
    }

    // A list and its fields are written in one transaction: a failure leaves both as they were.
    bool Update(framework::TKvGenericABS &entity) override;
    bool Insert(framework::TKvGenericABS &entity) override;
    // Lists are never deleted here: answers True and leaves the rows as they are.
    bool Delete(framework::TKvGenericABS &entity) override;

    // The caller owns what these answer.
    std::unique_ptr<TBILista> BuscaLista(const QString &nome, int idConexao);
    std::unique_ptr<TBIListaList> BuscaListas(int idConexao);
    // By id; the connection id does not take part.
    std::unique_ptr<TBILista> BuscaLista(int id, int idConexao);

private:
    std::unique_ptr<TBIListaList> busca(const QString &where, const platform::sql::Params &params);
};

class TBIListaCamposDAO : public framework::TKvGenericDAO
{
public:
    explicit TBIListaCamposDAO(const QString &connectionName = QStringLiteral("BI"))
        : TKvGenericDAO(connectionName)
    {
    }

    bool Update(framework::TKvGenericABS &) override { return true; }
    bool Insert(framework::TKvGenericABS &) override { return true; }
    bool Delete(framework::TKvGenericABS &) override { return true; }

    // The list's fields ordered by position.
    std::unique_ptr<TBIListaCampos> BuscaCampos(const TBILista &lista);
    // Replaces the list's stored fields, in one transaction.
    void GravaCampos(const TBILista &lista);
};

namespace ListaCamposStorage {
std::unique_ptr<TBIListaCampos> BuscaCampos(framework::TKvConnection &session, int idLista);
// Deletes the stored fields and writes the list's, in the caller's transaction.
void GravaCampos(framework::TKvConnection &session, const TBILista &lista);
} // namespace ListaCamposStorage

} // namespace ostrivo
