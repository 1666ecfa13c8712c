/*
 * Checks the currency rules that need no database: building a display mask, rounding an amount and
 * copying an entity. Masks and rounding run through tables of cases, each naming its input in the
 * failure text. Entities are filled by hand and passed straight to the functions, so no service or
 * connection is involved.
 */
#include "framework/Services/CFGMOED.h"

#include <gtest/gtest.h>

using namespace framework;

TEST(CurrencyMask, BuildRules)
{
    struct Case
    {
        int casas;
        bool cifrao;
        TTipoDecimais tipo;
        QString mascara;
        QString display;
        int decimais;
    };
    // The currency's places become fixed zeros and the decimal kind pads with # up to its own
    // count: 2 places with tdUnitario give 00 and six #, 8 in all. Where the kind has fewer places
    // than the currency, as with 6 against 4, the zeros stay and only Decimais drops to 4.
    const std::vector<Case> cases = {
        {2, true, tdNenhum, "Gs ,0.00", " ,0.00", 2},
        {2, false, tdUnitario, " ,0.00######", " ,0.00######", 8},
        {6, false, tdFourDigitos, " ,0.000000", " ,0.000000", 4},
        {0, true, tdDoisDigitos, "Gs ,0.##", " ,0.##", 2},
        {3, false, tdUnitario12, " ,0.000#########", " ,0.000#########", 12},
        {2, false, tdCustoMedio, " ,0.00################", " ,0.00################", 18},
    };
    for (const auto &c : cases) {
        TCfgMoedEntity m;
        m.NCasaMoed = c.casas;
        m.CCifrMoed = "Gs";
        const TMascaraMoed r = CreateMascaraMoeda(m, c.cifrao, c.tipo);
        EXPECT_EQ(r.Mascara, c.mascara) << c.casas << " " << int(c.tipo);
        EXPECT_EQ(r.DisplayFormat, c.display);
        EXPECT_EQ(r.Decimais, c.decimais);
        EXPECT_EQ(r.Cifrao, "Gs");
    }
    TCfgMoedEntity m;
    // The cast yields a value that none of the cases uses. It must raise an error and not fall
    // back to some default mask.
    EXPECT_THROW(CreateMascaraMoeda(m, false, TTipoDecimais(9)), Exception);
}

TEST(CurrencyRounding, HalvesGoToTheEvenNeighbour)
{
    struct Case
    {
        double value;
        int places;
        double expected;
    };
    // A negative count rounds to the left of the point: 1250 with -2 is 12.5 hundreds, which goes
    // to the even 12 and gives 1200.
    const std::vector<Case> cases = {
        {2.5, 0, 2}, {3.5, 0, 4}, {-2.5, 0, -2}, {1.125, 2, 1.12}, {1.135, 2, 1.14},
        {1234.5678, 2, 1234.57}, {1250, -2, 1200}, {0.000125, 5, 0.00012},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(FormatarMoedaValor(c.value, c.places), c.expected)
            << c.value << " " << c.places;
    EXPECT_ANY_THROW(FormatarMoedaValor(1, 21));
}

TEST(CurrencyEntity, CopyAndCodeAndName)
{
    TCfgMoedEntity a;
    a.NCodimoed = 3;
    a.CNomeMoed = "Dólar";
    a.CCifrMoed = "US$";
    a.NCasaMoed = 2;
    a.CAbreMoed = "USD";
    TCfgMoedEntity b;
    b.Assign(a);
    EXPECT_EQ(b.NCodimoed, 3);
    EXPECT_EQ(b.CCifrMoed, "US$");
    EXPECT_EQ(b.CAbreMoed, "USD");
    EXPECT_EQ(b.GetConcatenatedCodeAndName(), "3  - Dólar");
    EXPECT_THROW(TCfgMoedControl(nullptr), Exception);
}
