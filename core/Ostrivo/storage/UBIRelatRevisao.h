#pragma once

// Saved versions of a catalogued report: one BIREVRE row per version, the report XML kept in
// the compressed "BZ" text form.

#include "framework/Entities/UKvGenericABS.h"
#include "framework/Entities/UKvGenericDAO.h"
#include "platform/rtl/Variant.h"

#include <QString>

#include <cstdint>

namespace ostrivo {

class TBIRelat;

class TBIRelatRevisao : public framework::TKvGenericABS
{
    OSTRIVO_RTTI(TBIRelatRevisao)
public:
    TBIRelatRevisao() = default;

    const QString &UIDRELAT() const { return FUIDRELAT; }
    void SetUIDRELAT(const QString &v);
    std::uint32_t Numero() const { return FNNUMEREVRE; }
    void SetNumero(std::uint32_t v);
    const QString &Autor() const { return FCAUTOREVRE; }
    void SetAutor(const QString &v);
    // A date and time, or Null while none is given.
    const platform::rtl::Variant &Data() const { return FDDATAREVRE; }
    void SetData(const platform::rtl::Variant &v);
    const QString &Historico() const { return FCHISTREVRE; }
    void SetHistorico(const QString &v);
    // The report XML, uncompressed.
    const QString &XMLRelatorio() const { return FBRELAREVRE; }
    void SetXMLRelatorio(const QString &v);
    double CodigoArquivo() const { return FNCODARQ; }
    void SetCodigoArquivo(double v);

    // The owning report (not owned).
    TBIRelat *Relat() const { return FRelat; }
    void SetRelat(TBIRelat *v) { FRelat = v; }
    bool IsUltimaRevisao() const { return FIsUltimaRevisao; }
    void SetIsUltimaRevisao(bool v) { FIsUltimaRevisao = v; }

private:
    QString FUIDRELAT;
    std::uint32_t FNNUMEREVRE = 0;
    QString FCAUTOREVRE;
    platform::rtl::Variant FDDATAREVRE = platform::rtl::Variant::null();
    QString FCHISTREVRE;
    QString FBRELAREVRE;
    double FNCODARQ = 0;
    bool FIsUltimaRevisao = false;
    TBIRelat *FRelat = nullptr;
};

// Owns its revisions (and the removed ones still in its delete cache).
class TBIRelatRevisaoList : public framework::TKvGenericABSList
{
public:
    TBIRelatRevisaoList() = default;
    ~TBIRelatRevisaoList() override;

    TBIRelatRevisao *GetItem(int index) const
    {
        return static_cast<TBIRelatRevisao *>(Items(index));
    }
    // The first revision with that number, or none.
    TBIRelatRevisao *Pesquisa(std::uint32_t numero) const;

    int Compare(const framework::TKvGenericABS &a,
                const framework::TKvGenericABS &b) const override;
    int CompareKey(const framework::TKvGenericABS &entity,
                   std::span<const platform::rtl::Variant> key) const override;
};

// The statements of a revision on a given connection object. The catalogue DAO saves the
// revisions of a report on its own connection with these, so a report and its versions are one
// unit of work.
namespace RevisaoStorage {
std::uint32_t BuscaNumUltimaRevisao(framework::TKvConnection &session, const QString &uid);
// Numbers and inserts a new revision, then writes its XML. The number is taken under a lock on
// the report held to the end of the transaction, so concurrent savers never share a number.
bool Insert(framework::TKvConnection &session, TBIRelatRevisao &revisao);
bool Update(framework::TKvConnection &session, TBIRelatRevisao &revisao);
void GravaBLOB(framework::TKvConnection &session, TBIRelatRevisao &revisao);
// Saves a report's revision list the way the generic DAO saves a list (cached removals are
// dropped without touching rows, new ones inserted, stored ones updated), in the caller's
// transaction.
void GravaLista(framework::TKvConnection &session, TBIRelatRevisaoList &lista);
} // namespace RevisaoStorage

class TBIRelatRevisaoDAO : public framework::TKvGenericDAO
{
public:
    explicit TBIRelatRevisaoDAO(const QString &connectionName = QStringLiteral("BI"))
        : TKvGenericDAO(connectionName)
    {
    }

    bool Update(framework::TKvGenericABS &entity) override;
    bool Insert(framework::TKvGenericABS &entity) override;
    // Versions are never deleted: answers True and leaves the rows as they are.
    bool Delete(framework::TKvGenericABS &entity) override;

    // Reads the report's revisions, newest first, into a new list that becomes the report's
    // Revisoes (the report owns it); answers that list.
    TBIRelatRevisaoList *BuscaRevisoes(TBIRelat &relat, bool buscaSoUltima);
    std::uint32_t BuscaNumUltimaRevisao(const QString &uid);
    void GravaBLOB(TBIRelatRevisao &revisao);
};

} // namespace ostrivo
