/*
 * Loads the currencies of table CFGMOED, keeps them by code, and uses them to build display masks
 * and round amounts. TCfgMoedControl fills its map through TCfgMoedDAO when it is constructed. Its
 * lookups by code go through fetch, which settles the code, tries the map and then the database.
 * Finished masks are kept in a second list, apart from the currencies. Database failures in the
 * DAO's reads leave it as one exception type with a Spanish text and the method name.
 */
#include "framework/Services/CFGMOED.h"

#include "framework/Session/IKvConfiguracoes.h"
#include "framework/Session/ServiceContainer.h"
#include "framework/Session/TKvConnection.h"
#include "framework/Session/UKvSessionContext.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtti/ClassBuilder.h"

namespace framework {

using namespace platform::rtti;

// The description is built once, on the first call. A new field needs its own line here to be
// visible to code that works through ClassInfo.
const ClassInfo &TCfgMoedEntity::StaticClass()
{
    static const ClassInfo info = [] {
        using E = TCfgMoedEntity;
        ClassBuilder<E> b(QStringLiteral("TCfgMoedEntity"), TRttiUtilObjects::StaticClass());
        // The accessors capture the member pointer by value, so they stay valid after this helper
        // and the builder are gone.
        auto intProp = [&b](const char *name, int E::*m) {
            b.integer(QString::fromLatin1(name), QStringLiteral("Integer"), OrdType::S32,
                      [m](const E &o) { return o.*m; }, [m](E &o, int v) { o.*m = v; });
        };
        auto strProp = [&b](const char *name, QString E::*m) {
            b.string(QString::fromLatin1(name), [m](const E &o) { return o.*m; },
                     [m](E &o, const QString &v) { o.*m = v; });
        };
        intProp("NCodimoed", &E::NCodimoed);
        strProp("CNomeMoed", &E::CNomeMoed);
        strProp("CCifrMoed", &E::CCifrMoed);
        intProp("NCasaMoed", &E::NCasaMoed);
        intProp("NCodiTbPr", &E::NCodiTbPr);
        strProp("CExsiMoed", &E::CExsiMoed);
        strProp("CExplMoed", &E::CExplMoed);
        strProp("CAbreMoed", &E::CAbreMoed);
        return ClassInfo(b.name(), b.parent(), b.takeProps(), b.factory());
    }();
    return info;
}

QString TCfgMoedEntity::GetConcatenatedCodeAndName() const
{
    // Code 2 with the name "Real" gives "2  - Real", with two spaces before the hyphen.
    return QString::number(NCodimoed) + QStringLiteral("  - ") + CNomeMoed;
}

void TCfgMoedEntity::Assign(const TPersistent &source)
{
    // The property copy is used only for another currency entity; any other source is left to the
    // base class.
    if (source.InheritsFrom(TCfgMoedEntity::StaticClass()))
        AssignFromSource(source);
    else
        TRttiUtilObjects::Assign(source);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The text ends without a space, so each clause added to it must begin with one. cast reads
// columns by name and needs all eight in this list.
const QString kSelect = QStringLiteral("SELECT NCODIMOED, CNOMEMOED, CCIFRMOED, NCASAMOED, NCODITBPR, "
                                       "CEXSIMOED, CEXPLMOED, CABREMOED  FROM CFGMOED");

std::unique_ptr<TCfgMoedEntity> cast(platform::sql::Cursor &c)
{
    auto e = std::make_unique<TCfgMoedEntity>();
    e->NCodimoed = c[QStringLiteral("NCODIMOED")].asInteger();
    e->CNomeMoed = c[QStringLiteral("CNOMEMOED")].asString();
    e->CCifrMoed = c[QStringLiteral("CCIFRMOED")].asString();
    e->NCasaMoed = c[QStringLiteral("NCASAMOED")].asInteger();
    e->NCodiTbPr = c[QStringLiteral("NCODITBPR")].asInteger();
    e->CExsiMoed = c[QStringLiteral("CEXSIMOED")].asString();
    e->CExplMoed = c[QStringLiteral("CEXPLMOED")].asString();
    e->CAbreMoed = c[QStringLiteral("CABREMOED")].asString();
    return e;
}

[[noreturn]] void rethrowDb(const std::exception &e, const QString &method)
{
    QString msg = QString::fromStdString(e.what());
    // The Exception message is already a QString and is preferred to what(). The new exception
    // carries text alone, so callers can no longer see the original type.
    if (auto *ex = dynamic_cast<const Exception *>(&e))
        msg = ex->message();
    throw Exception(QStringLiteral("La operación con la base de datos ha fallado.\r\nDetalles: ")
                    + msg + QStringLiteral("\r\n") + method + QStringLiteral("()"));
}

}  // namespace

TCfgMoedDAO::~TCfgMoedDAO()
{
    // An exception that leaves a destructor ends the program, so a failing disconnect is
    // swallowed.
    try {
        m_session->Disconnect();
    } catch (...) {
    }
}

std::vector<std::unique_ptr<TCfgMoedEntity>> TCfgMoedDAO::GetAll()
{
    std::vector<std::unique_ptr<TCfgMoedEntity>> out;
    try {
        auto c = m_session->Open(kSelect + QStringLiteral(" ORDER BY NCODIMOED"));
        while (c.next())
            out.push_back(cast(c));
    } catch (const std::exception &e) {
        rethrowDb(e, QStringLiteral("TCfgMoedDAO.GetAll"));
    }
    return out;
}

std::unique_ptr<TCfgMoedEntity> TCfgMoedDAO::GetByPk(int codigo)
{
    try {
        auto c = m_session->Open(kSelect + QStringLiteral(" WHERE NCODIMOED= :NCODIMOED"),
                                 {{QStringLiteral("NCODIMOED"), codigo}});
        // Null means that no such row exists; a failed query throws instead, so callers can tell
        // the two apart.
        if (c.next())
            return cast(c);
    } catch (const std::exception &e) {
        rethrowDb(e, QStringLiteral("TCfgMoedDAO.GetByPk"));
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

TMascaraMoed CreateMascaraMoeda(const TCfgMoedEntity &moeda, bool comCifrao, TTipoDecimais tipo)
{
    // The leading space separates the currency sign from the amount, the comma asks for thousands
    // separators, and the decimals follow the point.
    const QString P = QStringLiteral(" ,0.");
    const int n = moeda.NCasaMoed;
    int D = 0;
    switch (tipo) {
    case tdNenhum:
        D = n;
        break;
    case tdUnitario:
        D = C_CASAS_UNITARIO;
        break;
    case tdUnitario12:
        D = C_CASAS_UNITARIO12;
        break;
    case tdCustoMedio:
        D = C_CASAS_CUSTOMEDIO;
        break;
    case tdFourDigitos:
        D = C_CASAS_FOURDIGITOS;
        break;
    case tdDoisDigitos:
        D = C_CASAS_DOISDIGITOS;
        break;
    default:
        throw Exception(QStringLiteral("Tipo de decimales ( %1 ) no implementado.").arg(int(tipo)));
    }
    // The currency's own decimals are fixed zeros, and further ones allowed by the kind are
    // optional. With n = 2 and D = 4 the mask is " ,0.00##", so 1.5 shows two decimals and 1.2345
    // shows four.
    QString digits = QString(std::max(0, n), QLatin1Char('0'));
    if (tipo != tdNenhum && D > n)
        digits += QString(D - n, QLatin1Char('#'));
    TMascaraMoed m;
    m.DisplayFormat = P + digits;
    // Only Mascara depends on comCifrao. DisplayFormat stays without the sign, and Cifrao is
    // filled in either case.
    m.Mascara = comCifrao ? moeda.CCifrMoed + P + digits : P + digits;
    m.Cifrao = moeda.CCifrMoed;
    m.Decimais = D;
    return m;
}

double FormatarMoedaValor(double valor, int casas)
{
    // Whole amounts round half to even, so 2.5 gives 2 and 3.5 gives 4. RoundTo takes a power of
    // ten, hence the minus: 2 decimals become -2.
    if (casas == 0)
        return platform::rtl::roundHalfEven(valor);
    return platform::rtl::RoundTo(valor, -casas);
}

TCfgMoedControl::TCfgMoedControl(TKvConnection *session) : m_session(session)
{
    // The check must come before the session is dereferenced for the DAO. The currencies are
    // loaded at once, so a database failure makes the construction itself throw.
    if (!session)
        throw Exception(QStringLiteral("The session is not defined in the creation of object %1")
                            .arg(QStringLiteral("TCfgMoedControl")));
    m_dao = std::make_unique<TCfgMoedDAO>(*session);
    LoadDataFromDB();
}

TCfgMoedControl::~TCfgMoedControl()
{
    try {
        m_session->Disconnect();
    } catch (...) {
    }
}

void TCfgMoedControl::ClearListMoeda()
{
    m_moedas.clear();
}

void TCfgMoedControl::LoadDataFromDB()
{
    // Clearing destroys the entities, so references handed out by fetch do not survive a reload.
    // If the read then throws, the map stays empty.
    ClearListMoeda();
    for (auto &e : m_dao->GetAll()) {
        // The code is copied first because the move leaves e empty. Of two rows with one code, the
        // later wins.
        const int code = e->NCodimoed;
        m_moedas[code] = std::move(e);
    }
}

void TCfgMoedControl::LoadItemsInTStrings(std::vector<TMoedaItem> &items)
{
    // Items are appended; what the caller already has in the list stays.
    for (const auto &[code, e] : m_moedas)
        items.push_back({e->CNomeMoed, code});
}

const TCfgMoedEntity &TCfgMoedControl::fetch(int codigo)
{
    int code = codigo;
    // Zero or a negative code stands for the accounting currency set in the general configuration.
    if (code <= 0)
        code = GetContext(*m_session)
                   .GetConfiguracoes()
                   ->GetParamValue(tpConfiguracaoGeral, cgpMoedaContabil)
                   .toInteger();
    auto it = m_moedas.find(code);
    if (it == m_moedas.end()) {
        // A currency added after the load is picked up here and kept. A code that is not found is
        // not remembered, so the next call asks the database again.
        if (auto e = m_dao->GetByPk(code))
            it = m_moedas.emplace(code, std::move(e)).first;
    }
    if (it == m_moedas.end())
        throw Exception(QStringLiteral("Moneda ( %1 ) no registrada en la base de datos!").arg(codigo));
    return *it->second;
}

std::unique_ptr<TCfgMoedEntity> TCfgMoedControl::GetCfgMoedByPk(int codigo)
{
    // The caller gets its own copy and can change it without touching the shared entry.
    auto copy = std::make_unique<TCfgMoedEntity>();
    copy->Assign(fetch(codigo));
    return copy;
}

QString TCfgMoedControl::GetNameMoeda(int codigo)
{
    return fetch(codigo).CNomeMoed;
}

double TCfgMoedControl::FormatarMoeda(double valor, int casas)
{
    return FormatarMoedaValor(valor, casas);
}

double TCfgMoedControl::FormatarMoedaCached(int codigo, double valor)
{
    return FormatarMoeda(valor, fetch(codigo).NCasaMoed);
}

QString TCfgMoedControl::FormatarMoedaCachedStr(int codigo, double valor, bool comCifrao,
                                                TTipoDecimais tipo)
{
    // The amount is rounded to the decimals of the same mask that prints it, so both steps follow
    // one decimal kind.
    const TMascaraMoed m = MascaraMoeda(codigo, comCifrao, tipo);
    return platform::rtl::FormatFloat(m.Mascara, FormatarMoeda(valor, m.Decimais),
                                      platform::rtl::FormatSettings::defaults());
}

TMascaraMoed TCfgMoedControl::MascaraMoeda(int codigo, bool comCifrao, TTipoDecimais tipo)
{
    // fetch runs before the cache is searched, so an unknown currency throws here whatever masks
    // are stored.
    const TCfgMoedEntity &moeda = fetch(codigo);
    // The key holds the code as passed, so 0 and the code it resolves to get separate entries. The
    // sign and the decimal kind are part of it because both change the mask.
    const TKeyMascaraMoeda key{codigo, comCifrao, tipo};
    for (const auto &[k, m] : m_masks)
        if (k == key)
            return m;
    TMascaraMoed m = CreateMascaraMoeda(moeda, comCifrao, tipo);
    // Counts masks really built; a cache hit returns earlier and leaves it unchanged.
    ++m_maskBuilds;
    m_masks.emplace_back(key, m);
    return m;
}

void RegistrarCfgMoedControl()
{
    // The factory makes a new control for the connection it is handed, and each one loads its
    // currencies on creation.
    GlobalContainer().RegisterType<ICFGMOEDControlContract>(
        [](TKvConnection &c) { return std::make_shared<TCfgMoedControl>(&c); });
}

}  // namespace framework
