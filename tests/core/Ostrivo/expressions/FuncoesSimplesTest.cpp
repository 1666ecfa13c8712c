#include <gtest/gtest.h>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIVariaveis.h"
#include "core/Ostrivo/expressions/UBIFuncoesSimples.h"
#include "framework/Rotinas/THostContext.h"

using namespace ostrivo;
using platform::rtl::Variant;

namespace {

// Answers the name it was given, or Null for "Nada": shows what Execute receives.
class TFS_Eco : public TFuncaoSimples
{
public:
    Variant Execute(const QString &ATagFunc) override
    {
        return ATagFunc == QLatin1String("Nada") ? Variant::null()
                                                 : Variant(QStringLiteral("eco:") + ATagFunc);
    }
};

class FuncoesSimples : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegistraFuncoesSimplesPadrao();
        RegistraFuncaoSimples(QStringLiteral("Eco"), [] { return std::make_unique<TFS_Eco>(); });
        RegistraFuncaoSimples(QStringLiteral("Nada"), [] { return std::make_unique<TFS_Eco>(); });
        auto &ctx = framework::HostContext();
        ctx.Filial = 3;
        ctx.Departamento = 12;
        ctx.MoedaCont = 1;
        ctx.MoedaGere = 2;
        ctx.NCDFAMOED = 5;
    }
};

TEST_F(FuncoesSimples, ExecFuncaoSimples)
{
    const Variant def(u"padrão");
    const struct
    {
        const char *tag;
        bool keepDefaultOnNull;
        Variant expected;
    } cases[] = {
        {".FilialLocal", false, Variant::fromInteger(3)},
        {".filiallocal", false, Variant::fromInteger(3)}, // the key ignores case
        {".DeptoLocal", false, Variant::fromInteger(12)},
        {".MoedaContabil", false, Variant::fromInteger(1)},
        {".MoedaGerencial", false, Variant::fromInteger(2)},
        {".MoedaFaturamento", false, Variant::fromInteger(5)},
        {".Usuario", false, Variant::fromInteger(0)},
        {".eCO", false, Variant(u"eco:eCO")}, // Execute gets the name as written, without the dot
        {".Nada", false, Variant::null()}, // a Null value stands ...
        {".Nada", true, def}, // ... unless the default is kept on Null
        {".Desconhecida", false, def},
        {"FilialLocal", false, def}, // no leading dot: the text is no function
        {"SYSDATE", false, def},
        {" .FilialLocal", false, def},
        {".", false, def},
        {"", false, def},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ExecFuncaoSimples(QString::fromUtf8(c.tag), def, c.keepDefaultOnNull).debugText(),
                  c.expected.debugText())
            << c.tag << " keep=" << c.keepDefaultOnNull;
}

TEST_F(FuncoesSimples, ListaInRegistrationOrderWithDots)
{
    const QStringList expected {
        ".DataBanco",        ".DataHoraBanco", ".SYSDATE",       ".FilialLocal",
        ".DeptoLocal",       ".Usuario",       ".MoedaContabil", ".MoedaGerencial",
        ".MoedaFaturamento", ".Eco",           ".Nada"};
    EXPECT_EQ(GetListaFuncoesSimples(), expected);

    // Registering again keeps one entry in its place; a second start-up registration adds nothing.
    RegistraFuncaoSimples(QStringLiteral("ECO"), [] { return std::make_unique<TFS_Eco>(); });
    RegistraFuncoesSimplesPadrao();
    EXPECT_EQ(GetListaFuncoesSimples(), expected);
}

// Stored defaults reach the functions through the model's hook, installed at registration.
TEST_F(FuncoesSimples, DefaultValuesOfFiltersAndVariables)
{
    TBIFiltros filtros;
    TBIFiltro *filial = filtros.AddFiltro(TBIFiltroBarCodeEdit::StaticClass());
    filial->SetValorPadrao(Variant(u".FilialLocal"));
    EXPECT_EQ(filial->BuscaValorPadrao().debugText(), Variant::fromInteger(3).debugText());

    TBIFiltro *texto = filtros.AddFiltro(TBIFiltroBarCodeEdit::StaticClass());
    texto->SetValorPadrao(Variant(u"FilialLocal"));
    EXPECT_EQ(texto->BuscaValorPadrao().debugText(), Variant(u"FilialLocal").debugText());

    TBIVariaveis vars;
    TBIVariavel *moeda = vars.AdicionaVariavel("moeda");
    moeda->ValorPadrao = Variant(u".MoedaGerencial");
    EXPECT_EQ(moeda->BuscaValorPadrao().debugText(), Variant::fromInteger(2).debugText());
}

} // namespace
