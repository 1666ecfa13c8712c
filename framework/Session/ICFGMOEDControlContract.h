/*
 * Declares the calls through which other code reaches currency data, along with the small value
 * types passed across them. A mask request is described by currency code, ComCifrao and decimals
 * kind, and is answered with a TMascaraMoed.
 */
#pragma once

// The currency service's contract and the value types it shares with the shared routines.

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace framework {

class TCfgMoedEntity;

enum TTipoDecimais { tdNenhum, tdUnitario, tdUnitario12, tdCustoMedio, tdFourDigitos, tdDoisDigitos };

inline constexpr int C_CASAS_UNITARIO = 8;
inline constexpr int C_CASAS_UNITARIO12 = 12;
inline constexpr int C_CASAS_CUSTOMEDIO = 18;
inline constexpr int C_CASAS_FOURDIGITOS = 4;
inline constexpr int C_CASAS_DOISDIGITOS = 2;

// Equality covers all three fields, so {1, true, tdUnitario} and {1, false, tdUnitario} are
// separate keys. No ordering is defined, so it cannot key a std::map as it stands.
struct TKeyMascaraMoeda
{
    int CodigoMoeda = 0;
    bool ComCifrao = false;
    TTipoDecimais TipoDecimais = tdNenhum;
    friend bool operator==(const TKeyMascaraMoeda &, const TKeyMascaraMoeda &) = default;
};

struct TMascaraMoed
{
    QString Mascara;
    int Decimais = 0;
    QString Cifrao;
    QString DisplayFormat;
    friend bool operator==(const TMascaraMoed &, const TMascaraMoed &) = default;
};

// An item of a text list with the currency code as its object.
struct TMoedaItem
{
    QString Text;
    int Codigo = 0;
};

class ICFGMOEDControlContract
{
public:
    static constexpr const char *InterfaceName = "ICFGMOEDControlContract";
    virtual ~ICFGMOEDControlContract() = default;

    virtual void ClearListMoeda() = 0;
    virtual void LoadDataFromDB() = 0;
    virtual void LoadItemsInTStrings(std::vector<TMoedaItem> &items) = 0;
    // The caller owns the result and needs the full definition of TCfgMoedEntity, only
    // forward-declared here, to destroy it.
    virtual std::unique_ptr<TCfgMoedEntity> GetCfgMoedByPk(int codigo) = 0;
    virtual QString GetNameMoeda(int codigo) = 0;
    virtual double FormatarMoeda(double valor, int casas) = 0;
    virtual double FormatarMoedaCached(int codigo, double valor) = 0;
    virtual QString FormatarMoedaCachedStr(int codigo, double valor, bool comCifrao,
                                           TTipoDecimais tipo) = 0;
    virtual TMascaraMoed MascaraMoeda(int codigo, bool comCifrao, TTipoDecimais tipo) = 0;
};

}  // namespace framework
