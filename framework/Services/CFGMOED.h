#pragma once

// The currency service: the ERP currency table CFGMOED read once per connection, names, rounded
// and formatted amounts and display masks per currency.

#include "framework/Entities/RttiUtilObjects.h"
#include "framework/Session/ICFGMOEDControlContract.h"
#include "framework/Session/KvExceptions.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace framework {

class TKvConnection;

class TCfgMoedEntity : public TRttiUtilObjects
{
    OSTRIVO_RTTI(TCfgMoedEntity)
public:
    int NCodimoed = 0;
    QString CNomeMoed;
    QString CCifrMoed;
    int NCasaMoed = 0;
    int NCodiTbPr = 0;
    QString CExsiMoed;
    QString CExplMoed;
    QString CAbreMoed;

    QString GetConcatenatedCodeAndName() const;
    void Assign(const platform::rtti::TPersistent &source) override;
};

class TCfgMoedDAO
{
public:
    explicit TCfgMoedDAO(TKvConnection &session) : m_session(&session) {}
    ~TCfgMoedDAO();
    // Every currency by code; empty when the table is.
    std::vector<std::unique_ptr<TCfgMoedEntity>> GetAll();
    std::unique_ptr<TCfgMoedEntity> GetByPk(int codigo);

private:
    TKvConnection *m_session;
};

// Pure mask rule: n = the currency's places, D = the kind's places.
TMascaraMoed CreateMascaraMoeda(const TCfgMoedEntity &moeda, bool comCifrao, TTipoDecimais tipo);
// Rounds half to even to `casas` places (-20..20 else a range error).
double FormatarMoedaValor(double valor, int casas);

class TCfgMoedControl : public ICFGMOEDControlContract
{
public:
    explicit TCfgMoedControl(TKvConnection *session);
    ~TCfgMoedControl() override;

    void ClearListMoeda() override;
    void LoadDataFromDB() override;
    void LoadItemsInTStrings(std::vector<TMoedaItem> &items) override;
    std::unique_ptr<TCfgMoedEntity> GetCfgMoedByPk(int codigo) override;
    QString GetNameMoeda(int codigo) override;
    double FormatarMoeda(double valor, int casas) override;
    double FormatarMoedaCached(int codigo, double valor) override;
    QString FormatarMoedaCachedStr(int codigo, double valor, bool comCifrao,
                                   TTipoDecimais tipo) override;
    TMascaraMoed MascaraMoeda(int codigo, bool comCifrao, TTipoDecimais tipo) override;

    int MaskBuildCount() const { return m_maskBuilds; }

private:
    const TCfgMoedEntity &fetch(int codigo);

    TKvConnection *m_session;
    std::unique_ptr<TCfgMoedDAO> m_dao;
    std::map<int, std::unique_ptr<TCfgMoedEntity>> m_moedas;
    std::vector<std::pair<TKeyMascaraMoeda, TMascaraMoed>> m_masks;
    int m_maskBuilds = 0;
};

// Registers TCfgMoedControl as ICFGMOEDControlContract in the global container (both programs
// call it at start-up).
void RegistrarCfgMoedControl();

}  // namespace framework
