#pragma once

// Named database objects for the designer: the print models offered for a report's model type,
// cached for the whole program. The object, table and column look-ups are not served in this
// product and fail with "Error Message".

#include "framework/Entities/UKvGenericABS.h"
#include "framework/Entities/UKvGenericDAO.h"

#include <QString>

#include <memory>

namespace ostrivo {

class TBIObjetosBancoList;

class TBIObjetosBanco : public framework::TKvGenericABS
{
    OSTRIVO_RTTI(TBIObjetosBanco)
public:
    TBIObjetosBanco();
    ~TBIObjetosBanco() override;

    QString FNomeObj;
    QString FTipoObj;
    // Sub-objects (owned); nothing fills them in this product.
    std::unique_ptr<TBIObjetosBancoList> FSubObjetos;
};

// Owns its objects.
class TBIObjetosBancoList : public framework::TKvGenericABSList
{
public:
    TBIObjetosBancoList() = default;
    ~TBIObjetosBancoList() override;

    TBIObjetosBanco *GetItem(int index) const
    {
        return static_cast<TBIObjetosBanco *>(Items(index));
    }
    // Names without regard to case (the sort order).
    int Compare(const framework::TKvGenericABS &a,
                const framework::TKvGenericABS &b) const override;
    // The first key as text against the name, case-sensitively (the binary search).
    int CompareKey(const framework::TKvGenericABS &entity,
                   std::span<const platform::rtl::Variant> key) const override;
    // The name upper-cased and searched: found only when stored in upper case.
    TBIObjetosBanco *Pesquisa(const QString &nomeObj) const;
};

class TBIObjetosBancoDAO : public framework::TKvGenericDAO
{
public:
    explicit TBIObjetosBancoDAO(const QString &connectionName) : TKvGenericDAO(connectionName) { }

    bool Update(framework::TKvGenericABS &) override { return true; }
    bool Insert(framework::TKvGenericABS &) override { return true; }
    bool Delete(framework::TKvGenericABS &) override { return true; }

    // The print-model types of the ERP, read on "BI" whatever definition the DAO was made on.
    std::unique_ptr<TBIObjetosBancoList> BuscaModelos(const QString &connectionName);
    std::unique_ptr<TBIObjetosBancoList> BuscaObjetos(const QString &connectionName);
    std::unique_ptr<TBIObjetosBancoList> BuscaTabelas(const QString &tabela,
                                                      const QString &connectionName);
    std::unique_ptr<TBIObjetosBancoList> BuscaColunas(const TBIObjetosBanco &tabela,
                                                      const QString &connectionName);
    [[noreturn]] QString GetDatabaseType();
    QString GetSQLBuscaObjetos();
    QString GetSQLBuscaTabelas();
    QString GetSQLBuscaColunas();
};

// The program-wide cache: the lists belong to it, never to the caller. Designer thread only.
TBIObjetosBancoList *GetListaModelos(const QString &connectionName);
TBIObjetosBancoList *GetListaObjetos(const QString &connectionName);
TBIObjetosBancoList *GetTabelas(const QString &tabela, const QString &connectionName);
TBIObjetosBancoList *GetColunas(TBIObjetosBanco &tabela, const QString &connectionName);
void LimpaCache();

} // namespace ostrivo
