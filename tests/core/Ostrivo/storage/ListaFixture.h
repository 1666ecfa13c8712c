#pragma once

// Two lookup lists on the test cluster: "FLT Regiones" (key COD, text) and its detail
// "FLT Clientes" (key ID, restricted by its filter field REGIAO), with their tables.

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "support/ClusterDb.h"

#include <QStringList>

namespace listafixture {

inline const QString kRegioes = QStringLiteral("FLT Regiones");
inline const QString kClientes = QStringLiteral("FLT Clientes");
constexpr int kIdConexao = 1;

inline void addLista(const QString &nome, const QString &sql, const QStringList &campos)
{
    using testsupport::exec;
    exec(QStringLiteral("INSERT INTO BILISTA (CNOMELISTA, CSQL_LISTA, CSITULISTA, NIDCONEXAO) "
                        "VALUES (:N, :S, 'A', :C)"),
         {{"N", nome}, {"S", sql}, {"C", kIdConexao}});
    // campos: "NAME|Caption|key|list|filter|search" with S/N flags
    int ordem = 0;
    for (const QString &c : campos) {
        const QStringList p = c.split(u'|');
        exec(QStringLiteral(
                 "INSERT INTO BICAMPL (NIDLISTA, CNOMELISTA, CNOMECAMPL, CDESCCAMPL, CIKEYCAMPL, "
                 "CILISCAMPL, CIFILCAMPL, NORDECAMPL, CISRCCAMPL) "
                 "SELECT NID, CNOMELISTA, :F, :D, :K, :L, :FI, :O, :SR FROM BILISTA "
                 "WHERE CNOMELISTA = :N AND NIDCONEXAO = :C"),
             {{"F", p[0]},
              {"D", p[1]},
              {"K", p[2]},
              {"L", p[3]},
              {"FI", p[4]},
              {"O", ordem++},
              {"SR", p[5]},
              {"N", nome},
              {"C", kIdConexao}});
    }
}

inline void drop()
{
    using testsupport::exec;
    exec(QStringLiteral("DELETE FROM BILISTA WHERE CNOMELISTA IN (:A, :B, :C)"),
         {{"A", kRegioes}, {"B", kClientes}, {"C", QStringLiteral("FLT Grande")}});
    exec(QStringLiteral("DROP TABLE IF EXISTS flt_cliente"));
    exec(QStringLiteral("DROP TABLE IF EXISTS flt_regiao"));
}

// Registers "BI" on the cluster first (the caller does).
inline void create()
{
    using testsupport::exec;
    drop();
    exec(QStringLiteral("CREATE TABLE flt_regiao (COD VARCHAR(5) PRIMARY KEY, NOME TEXT)"));
    exec(QStringLiteral("INSERT INTO flt_regiao VALUES ('N', 'Norte'), ('S', 'Sur')"));
    exec(QStringLiteral(
        "CREATE TABLE flt_cliente (ID INTEGER PRIMARY KEY, NOME TEXT, REGIAO VARCHAR(5))"));
    exec(QStringLiteral("INSERT INTO flt_cliente VALUES (1, 'Ana', 'N'), (2, 'Bruno', 'S'), "
                        "(3, 'Carla', 'N'), (4, 'O''Hara', 'S')"));
    addLista(kRegioes, QStringLiteral("SELECT COD, NOME FROM flt_regiao ORDER BY COD"),
             {QStringLiteral("COD|Código|S|S|N|N"), QStringLiteral("NOME|Región|N|S|N|S")});
    // :EMPRESA is the list's own parameter: nobody gives it, so it reads as NULL. No ORDER BY:
    // the master condition is appended to the statement.
    addLista(kClientes,
             QStringLiteral("SELECT ID, NOME, REGIAO FROM flt_cliente "
                            "WHERE (:EMPRESA IS NULL OR ID > 0)"),
             {QStringLiteral("ID|Cliente|S|S|N|N"), QStringLiteral("NOME|Nombre|N|S|N|S"),
              QStringLiteral("REGIAO|Región|N|N|S|N")});
}

// A filter of the given kind and caption added to the collection.
inline ostrivo::TBIFiltro *addFiltro(ostrivo::TBIFiltros &filtros,
                                     const platform::rtti::ClassInfo &kind, const QString &caption)
{
    ostrivo::TBIFiltro *f = filtros.AddFiltro(kind);
    f->SetCaption(caption);
    return f;
}

// The two lists as filters: a mandatory "Región" and its detail "Cliente".
inline void addRegiaoCliente(ostrivo::TBIFiltros &filtros)
{
    using ostrivo::TBIFiltroCompLista;
    auto *regiao = static_cast<TBIFiltroCompLista *>(
        addFiltro(filtros, TBIFiltroCompLista::StaticClass(), QStringLiteral("Región")));
    regiao->Lista = kRegioes;
    regiao->SetObrigatorio(true);
    auto *cliente = static_cast<TBIFiltroCompLista *>(
        addFiltro(filtros, TBIFiltroCompLista::StaticClass(), QStringLiteral("Cliente")));
    cliente->Lista = kClientes;
    cliente->SetMestre(QStringLiteral("Región"));
}

} // namespace listafixture
