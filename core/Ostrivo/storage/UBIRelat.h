#pragma once

// The report catalogue: one BIRELAT row per report, the queries that read it (one report, all,
// the menu, the print models of an ERP form) and the deployment script of one version.

#include "core/Ostrivo/storage/UBIRelatRevisao.h"
#include "framework/Entities/UKvGenericABS.h"
#include "framework/Entities/UKvGenericDAO.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace ostrivo {

class TBIRelat : public framework::TKvGenericABS
{
    OSTRIVO_RTTI(TBIRelat)
public:
    TBIRelat();
    ~TBIRelat() override;

    const QString &UIDRELAT() const { return FUIDRELAT; }
    void SetUIDRELAT(const QString &v);
    const QString &Descricao() const { return FCDESCRELAT; }
    void SetDescricao(const QString &v);
    const QString &Proposito() const { return FCPROPRELAT; }
    void SetProposito(const QString &v);
    const QString &Situacao() const { return FCSITURELAT; }
    void SetSituacao(const QString &v);
    const QString &Modulo() const { return FCMODURELAT; }
    void SetModulo(const QString &v);
    std::uint8_t Tipo() const { return FNTIPORELAT; }
    void SetTipo(std::uint8_t v);
    // The Portuguese name of the type; empty outside the six report types.
    QString TipoStr() const;
    const QString &Classe() const { return FCCLASRELAT; }
    void SetClasse(const QString &v);
    std::uint32_t Opcoes() const { return FNOPCFRELAT; }
    void SetOpcoes(std::uint32_t v);
    const QString &TipoModelo() const { return FCNOTMRELAT; }
    void SetTipoModelo(const QString &v);
    // Not a catalogue column: kept for the caller.
    double CodigoArquivo() const { return FNCODARQ; }
    void SetCodigoArquivo(double v);

    // The revisions read into (or added to) the report; owned. Null until there are any.
    TBIRelatRevisaoList *Revisoes() const { return FRevisoes.get(); }
    void SetRevisoes(std::unique_ptr<TBIRelatRevisaoList> list);
    // The revision list, created empty when there is none.
    TBIRelatRevisaoList &GetOrCreateRevisoes();

private:
    QString FUIDRELAT;
    QString FCDESCRELAT;
    QString FCPROPRELAT;
    QString FCSITURELAT = QStringLiteral("A");
    QString FCMODURELAT;
    std::uint8_t FNTIPORELAT = 0;
    QString FCCLASRELAT;
    std::uint32_t FNOPCFRELAT = 0;
    QString FCNOTMRELAT;
    double FNCODARQ = 0;
    std::unique_ptr<TBIRelatRevisaoList> FRevisoes;
};

// Owns its reports (and the removed ones still in its delete cache).
class TBIRelatList : public framework::TKvGenericABSList
{
public:
    TBIRelatList() = default;
    ~TBIRelatList() override;

    TBIRelat *GetItem(int index) const { return static_cast<TBIRelat *>(Items(index)); }
    // The first report whose UID equals the text exactly, or none.
    TBIRelat *Pesquisa(const QString &uid) const;

    int Compare(const framework::TKvGenericABS &a,
                const framework::TKvGenericABS &b) const override;
    int CompareKey(const framework::TKvGenericABS &entity,
                   std::span<const platform::rtl::Variant> key) const override;
};

// The print-model filter of an ERP form: a condition written by the program (never by a user)
// and the values it binds.
struct TModelosImpressaoFilter
{
    QString Condicao;
    platform::sql::Params Params;
};

// The catalogue's reading of a stored module name: words capitalised, "General" when empty, and
// the two spelling fix-ups of the stored names.
QString NormalizaModulo(const QString &stored);

class TBIRelatDAO : public framework::TKvGenericDAO
{
public:
    explicit TBIRelatDAO(const QString &connectionName = QStringLiteral("BI"))
        : TKvGenericDAO(connectionName)
    {
    }

    bool Update(framework::TKvGenericABS &entity) override;
    bool Insert(framework::TKvGenericABS &entity) override;
    // Reports are never deleted here: answers True and leaves the rows as they are.
    bool Delete(framework::TKvGenericABS &entity) override;

    // The caller owns what these answer.
    std::unique_ptr<TBIRelat> BuscaRelatorio(const QString &uid, bool buscaRevisoes,
                                             bool buscaSoUltima);
    std::unique_ptr<TBIRelatList> BuscaRelatorios();
    std::unique_ptr<TBIRelatList> BuscaRelatoriosMenu();
    std::unique_ptr<TBIRelatList>
    BuscaRelatoriosModelos(const QString &classe, bool buscaRevisoes, bool buscaSoUltima,
                           double tipoDocumento, int tipoFactura, bool facturaPossuiTranslado,
                           int codigoBanco, const TModelosImpressaoFilter *modelosImpressaoFilter);

    // The statement and values BuscaRelatoriosModelos runs (exposed for the dialect choice).
    static QString SQLRelatoriosModelos(platform::sql::DriverKind driver, const QString &classe,
                                        double tipoDocumento, int tipoFactura,
                                        bool facturaPossuiTranslado, int codigoBanco,
                                        const TModelosImpressaoFilter *filter,
                                        platform::sql::Params &params);

private:
    std::unique_ptr<TBIRelatList> buscaLista(const QString &sql,
                                             const platform::sql::Params &params,
                                             bool buscaRevisoes, bool buscaSoUltima);
};

// The author written into deployment scripts (an installation setting; default "KORVANE S.A").
QString AutorScriptVersao();
void SetAutorScriptVersao(const QString &autor);

// Asks for the ERP form class whose users' rights pass to a report (the input box "Migración de
// Privilegios"); answers the text typed, empty when cancelled.
using TPedeClassePrivilegios = std::function<QString()>;

// The PL/SQL script that carries one version of a report to another database, as lines.
QStringList GeraPDCRevisao(const QString &uid, const QString &descricao, const QString &proposito,
                           const QString &modulo, const QString &classe, std::uint8_t tipo,
                           std::uint32_t opcoes, const QString &xml, const QString &tipoModelo,
                           double data, double codigoArquivo,
                           const TPedeClassePrivilegios &pedeClasse = {});

} // namespace ostrivo
