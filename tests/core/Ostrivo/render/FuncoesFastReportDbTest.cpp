// The report script functions that answer from the database: currency masks and symbols, the
// copy description, working days and the routine call, with their failures.

#include "core/Ostrivo/render/UBIFuncoesFastReport.h"

#include "framework/ErpTestDb.h"
#include "framework/Services/CFGMOED.h"

#include <gtest/gtest.h>

using namespace ostrivo;

namespace {

class FuncoesFastReportDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        erptest::registerDefinition();
        framework::RegistrarCfgMoedControl(); // as the hosts do at start
        erptest::exec("INSERT INTO CFGMOED (NCODIMOED, CNOMEMOED, CCIFRMOED, NCASAMOED) VALUES "
                      "(9921, 'Moneda de prueba', 'Gs.', 0), (9922, 'Dolar de prueba', 'US$', 2) "
                      "ON CONFLICT (NCODIMOED) DO NOTHING");
    }
    void TearDown() override
    {
        erptest::exec("DELETE FROM CFGMOED WHERE NCODIMOED IN (9921, 9922)");
    }

    rpt::Value call(const char *name, const QList<rpt::Value> &args)
    {
        return ExecutaFuncao(contexto, QString::fromLatin1(name), args);
    }

    TBIFuncoesContexto contexto;
};

} // namespace

TEST_F(FuncoesFastReportDb, AnswersFromTheDatabase)
{
    const struct
    {
        const char *name;
        QList<rpt::Value> args;
        const char *expected;
    } cases[] = {
        {"CriaMascara", {qint64(9921), true}, "Gs. %.0n"},
        {"CriaMascara", {qint64(9922), true}, "US$ %2.2n"},
        {"CriaMascara", {qint64(9922), false}, "%2.2n"},
        {"BuscaCifrao", {qint64(9922)}, "US$"},
        {"ViaImpressao", {QStringLiteral("Factura"), 2.0}, "Factura - Via 2"},
        // Monday 9 to Sunday 15 March 2026: Saturday counts as a working day by default.
        {"QtdeDiasUteis", {QStringLiteral("09/03/2026"), QStringLiteral("15/03/2026")}, "6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(c.name, c.args).toString(), QString::fromUtf8(c.expected));
    }
}

TEST_F(FuncoesFastReportDb, RoutinesRunAndTheirFailuresPropagate)
{
    erptest::exec("CREATE TABLE IF NOT EXISTS H9_ROTINA_LOG (N INTEGER)");
    erptest::exec("DELETE FROM H9_ROTINA_LOG");
    erptest::exec("CREATE OR REPLACE FUNCTION H9_ROTINA(A INTEGER) RETURNS VOID AS "
                  "$$ INSERT INTO H9_ROTINA_LOG VALUES (A) $$ LANGUAGE SQL");
    EXPECT_TRUE(call("ExecutaRotina", {QStringLiteral("H9_ROTINA(7)")}).isNull());
    EXPECT_EQ(erptest::scalar("SELECT SUM(N) FROM H9_ROTINA_LOG").toInteger(), 7);
    EXPECT_ANY_THROW(call("ExecutaRotina", {QStringLiteral("H9_NO_EXISTE(1)")}));
    EXPECT_ANY_THROW(call("AvisoDocumentoLegal", {}));
    erptest::exec("DROP FUNCTION H9_ROTINA(INTEGER)");
    erptest::exec("DROP TABLE H9_ROTINA_LOG");
}
