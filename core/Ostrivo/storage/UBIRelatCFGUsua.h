#pragma once

// Viewer settings of a report kept in BICFGUS as compressed "BICONFIG" XML: a user's default,
// named layouts (own or shared) and the report's template.

#include "framework/Entities/UKvGenericABS.h"
#include "framework/Entities/UKvGenericDAO.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace ostrivo {

class TBIConfigUsuario;

class TBIRelatCFGUsua : public framework::TKvGenericABS
{
    OSTRIVO_RTTI(TBIRelatCFGUsua)
public:
    TBIRelatCFGUsua();
    ~TBIRelatCFGUsua() override;

    const QString &UIDCFGUS() const { return FUIDCFGUS; }
    void SetUIDCFGUS(const QString &v);
    const QString &Descricao() const { return FDescricao; }
    void SetDescricao(const QString &v);
    bool Padrao() const { return FPadrao; }
    void SetPadrao(bool v);
    bool Template() const { return FTemplate; }
    void SetTemplate(bool v);
    bool Publica() const { return FPublica; }
    void SetPublica(bool v);
    const QString &UIDRELAT() const { return FUIDRELAT; }
    void SetUIDRELAT(const QString &v);
    std::uint32_t NCODIUSUA() const { return FNCODIUSUA; }
    void SetNCODIUSUA(std::uint32_t v);
    // The "BICONFIG" XML, uncompressed.
    const QString &XMLConfiguracoes() const { return FXMLConfiguracoes; }
    void SetXMLConfiguracoes(const QString &v);
    bool GranTotal() const { return FGranTotal; }
    void SetGranTotal(bool v);

    // The parsed configuration (owned), or null until CarregaConfigUsuario.
    TBIConfigUsuario *RefConfigUsuario() const { return FRefConfigUsuario.get(); }
    // Parses XMLConfiguracoes again, replacing the configuration held so far.
    TBIConfigUsuario *CarregaConfigUsuario();
    // Frees the parsed configuration (the stored text stays).
    void LiberaConfigUsuario();

private:
    QString FUIDCFGUS;
    QString FDescricao;
    bool FPadrao = false;
    bool FTemplate = false;
    bool FPublica = false;
    QString FUIDRELAT;
    std::uint32_t FNCODIUSUA = 0;
    QString FXMLConfiguracoes;
    bool FGranTotal = false;
    std::unique_ptr<TBIConfigUsuario> FRefConfigUsuario;
};

// Owns its entries.
class TBIRelatCFGUsuaList : public framework::TKvGenericABSList
{
public:
    TBIRelatCFGUsuaList() = default;
    ~TBIRelatCFGUsuaList() override;

    TBIRelatCFGUsua *GetItem(int index) const
    {
        return static_cast<TBIRelatCFGUsua *>(Items(index));
    }
    // The first entry whose UIDRELAT equals the text exactly, or none.
    TBIRelatCFGUsua *Pesquisa(const QString &uid) const;

    int Compare(const framework::TKvGenericABS &a,
                const framework::TKvGenericABS &b) const override;
    int CompareKey(const framework::TKvGenericABS &entity,
                   std::span<const platform::rtl::Variant> key) const override;
};

class TBIRelatCFGUsuaDAO : public framework::TKvGenericDAO
{
public:
    explicit TBIRelatCFGUsuaDAO(const QString &connectionName = QStringLiteral("BI"))
        : TKvGenericDAO(connectionName)
    {
    }

    bool Update(framework::TKvGenericABS &entity) override;
    bool Insert(framework::TKvGenericABS &entity) override;
    bool Delete(framework::TKvGenericABS &entity) override;
    void GravaBLOB(TBIRelatCFGUsua &config);

    // Each search runs on a connection of its own; the caller owns what they answer.
    std::unique_ptr<TBIRelatCFGUsua> BuscaConfigPadrao(const QString &uidRelat,
                                                       std::uint32_t ncodiusua);
    std::unique_ptr<TBIRelatCFGUsua> BuscaConfigTemplate(const QString &uidRelat);
    std::unique_ptr<TBIRelatCFGUsua> BuscaConfigShared(const QString &uidRelat);
    std::unique_ptr<TBIRelatCFGUsuaList> BuscaConfigsUsuario(const QString &uidRelat,
                                                             std::uint32_t ncodiusua);

private:
    std::unique_ptr<TBIRelatCFGUsuaList> busca(const QString &where,
                                               const platform::sql::Params &params);
    std::unique_ptr<TBIRelatCFGUsua> buscaPrimeira(const QString &where,
                                                   const platform::sql::Params &params);
};

} // namespace ostrivo
