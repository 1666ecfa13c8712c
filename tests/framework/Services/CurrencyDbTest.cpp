// The currency and configuration services on a fixture CFGMOED / CFGGERA.

#include "framework/ErpTestDb.h"

#include "framework/Services/CFGMOED.h"
#include "framework/Services/UKvConfiguracoes.h"
#include "framework/Session/ServiceContainer.h"
#include "framework/Session/UKvSessionContext.h"

#include <gtest/gtest.h>

using namespace framework;

namespace {

// Gives each test three currencies with 0, 2 and 6 decimal places, so that rounding and masks can
// be told apart. CFGGERA is pointed at 9902 as accounting currency and 9901 as management
// currency, and both services are registered anew.
class CurrencyDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        erptest::registerDefinition();
        // Rows left behind by a run that stopped before TearDown would otherwise collide with the
        // insert below.
        erptest::exec("DELETE FROM CFGMOED WHERE NCODIMOED IN (9901, 9902, 9903)");
        erptest::exec("INSERT INTO CFGMOED (NCODIMOED, CNOMEMOED, CCIFRMOED, NCASAMOED, CABREMOED) VALUES "
                      "(9901, 'Guaraní', 'Gs', 0, 'PYG'), (9902, 'Dólar', 'US$', 2, 'USD'), "
                      "(9903, 'Cripto', 'C', 6, 'CRP')");
        // Both codes are kept as one text, such as "1,2". This read has to come before the update,
        // or TearDown would put the fixture's own codes back.
        saved = erptest::scalar("SELECT NCDCOMOED || ',' || NCDGEMOED FROM CFGGERA").toString();
        erptest::exec("UPDATE CFGGERA SET NCDCOMOED = 9902, NCDGEMOED = 9901");
        RegistrarCfgMoedControl();
        RegistrarConfiguracoes();
    }
    void TearDown() override
    {
        // Piece 0 is NCDCOMOED and piece 1 is NCDGEMOED, in the order of the SELECT in SetUp. A
        // missing or non-numeric piece becomes 0.
        const QStringList s = saved.split(',');
        erptest::exec("UPDATE CFGGERA SET NCDCOMOED = :C, NCDGEMOED = :G",
                      {{"C", s.value(0).toInt()}, {"G", s.value(1).toInt()}});
        erptest::exec("DELETE FROM CFGMOED WHERE NCODIMOED IN (9901, 9902, 9903)");
    }
    QString saved;
};

}  // namespace

TEST_F(CurrencyDb, NamesMasksAndFormattedAmounts)
{
    TKvConnection c("BI");
    auto moed = GetContext(c).GetMoedaMoedaCtrl();
    EXPECT_EQ(moed->GetNameMoeda(9902), "Dólar");
    EXPECT_EQ(moed->GetNameMoeda(0), "Dólar") << "0 stands for the accounting currency";
    try {
        moed->GetNameMoeda(9999);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), "Moneda ( 9999 ) no registrada en la base de datos!");
    }

    const TMascaraMoed m = moed->MascaraMoeda(9902, true, tdNenhum);
    EXPECT_EQ(m.Mascara, "US$ ,0.00");
    // The mask keeps the currency's own 6 places, while Decimais follows tdFourDigitos and is 4.
    // The two may differ.
    EXPECT_EQ(moed->MascaraMoeda(9903, false, tdFourDigitos).Mascara, " ,0.000000");
    EXPECT_EQ(moed->MascaraMoeda(9903, false, tdFourDigitos).Decimais, 4);

    auto *ctl = dynamic_cast<TCfgMoedControl *>(moed.get());
    ASSERT_NE(ctl, nullptr);
    // The calls above have already built masks, so only the difference from this count means
    // anything.
    const int before = ctl->MaskBuildCount();
    moed->MascaraMoeda(9902, true, tdNenhum);
    EXPECT_EQ(ctl->MaskBuildCount(), before) << "same key: cached";
    moed->MascaraMoeda(0, true, tdNenhum);
    EXPECT_EQ(ctl->MaskBuildCount(), before + 1) << "code 0 is a key of its own";

    // Halves go to the even neighbour: 2.5 with 0 places gives 2, and 10.125 with 2 places gives
    // 10.12.
    EXPECT_DOUBLE_EQ(moed->FormatarMoedaCached(9901, 2.5), 2);
    EXPECT_DOUBLE_EQ(moed->FormatarMoedaCached(9902, 10.125), 10.12);
    EXPECT_EQ(moed->FormatarMoedaCachedStr(9902, 1234567.891, true, tdNenhum), "US$ 1.234.567,89");

    auto copy = moed->GetCfgMoedByPk(9901);
    EXPECT_EQ(copy->CAbreMoed, "PYG");
    std::vector<TMoedaItem> items;
    moed->LoadItemsInTStrings(items);
    // The table may hold other currencies too, so the test looks for one entry instead of
    // comparing the whole list.
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const TMoedaItem &i) { return i.Codigo == 9903 && i.Text == "Cripto"; }));
}

TEST_F(CurrencyDb, ConfigurationAnswersTheCurrenciesOfCfggera)
{
    TKvConnection c("BI");
    auto conf = GetContext(c).GetConfiguracoes();
    EXPECT_EQ(conf->GetParamValue(tpConfiguracaoGeral, cgpMoedaGerencial).toInteger(), 9901);
    // Loaded once: a change of the table is not seen by this instance.
    erptest::exec("UPDATE CFGGERA SET NCDCOMOED = 9903");
    EXPECT_EQ(conf->GetParamValue(tpConfiguracaoGeral, cgpMoedaContabil).toInteger(), 9902);
    EXPECT_FALSE(c.Connected());
}

TEST_F(CurrencyDb, EmptyCfggeraIsReportedAndNotCached)
{
    TKvConnection c("BI");
    // The delete stays inside this open transaction. conf works on the same connection and so sees
    // the empty table, and the rollback brings the row back.
    c.StartTransaction();
    c.ExecSQL("DELETE FROM CFGGERA");
    TConfiguracoes conf(c);
    try {
        conf.GetParamValue(tpConfiguracaoGeral, cgpMoedaContabil);
        FAIL();
    } catch (const EArgumentException &e) {
        EXPECT_EQ(e.message(), "Configuration not found for parameter [cgpMoedaContabil]");
    }
    c.Rollback();
    // The same instance is asked again: the failed load left nothing behind, so it reads the
    // restored row and finds 9902.
    EXPECT_EQ(conf.GetParamValue(tpConfiguracaoGeral, cgpMoedaContabil).toInteger(), 9902);
}
