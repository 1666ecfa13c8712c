// Report variables at run time: values by origin, binding to a data set's parameters, and the
// column-discovery form of a query's SQL.

#include <gtest/gtest.h>

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "platform/sql/Connection.h"

using namespace ostrivo;
using platform::rtl::Variant;
namespace sql = platform::sql;

namespace {

// Checks how report variables get their values and reach a query's parameters. A variable's origin
// decides the source: voAplicacao takes what the caller sets, voSessao keeps its default here, and
// voQueries reads a field of an open query. For binding, DeclareVariables links variables to the
// parameters in the SQL, SetVariables then writes the values, and PrecisaAtualizar tells whether
// they have changed since. TransformSQL is separate and turns named parameters into NULL.
struct Env : ::testing::Environment
{
    void SetUp() override { RegisterReportClasses(); }
};
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

// An in-memory SQLite database belongs to its connection, so each call starts empty and leaves
// nothing on disk.
sql::Connection memoryDb()
{
    sql::ConnectionDefinition d;
    d.name = "VARIAVEIS_MEM";
    d.setParam("DriverID", "SQLite");
    d.setParam("Database", ":memory:");
    return sql::Connection::openStandalone(d);
}

// Without a default the variable starts out as NULL.
TBIVariavel *addVar(TBIReport &r, const QString &nome, TBIVariavelOrigem origem,
                    const Variant &padrao = Variant::null())
{
    TBIVariavel *v = r.Variaveis()->AdicionaVariavel(nome);
    v->OrigemDosDados = origem;
    v->ValorPadrao = padrao;
    return v;
}

} // namespace

TEST(VariaveisParser, ValuesByOrigin)
{
    TBIReport r;
    addVar(r, "CLIENTE", voAplicacao);
    addVar(r, "SESION", voSessao, Variant::fromInteger(3));
    TBIVariaveisParser p(r.Variaveis(), r.Queries());

    // The list alternates names and values. X is not a variable and is skipped, SESION refuses the
    // 9 because of its origin, and the final CLIENTE has no value after it, so the 15 stays.
    p.SetVariableValues({Variant("CLIENTE"), Variant::fromInteger(15), Variant("X"),
                         Variant::fromInteger(1), Variant("SESION"), Variant::fromInteger(9),
                         Variant("CLIENTE")});
    EXPECT_EQ(p.GetVariable("cliente"), Variant::fromInteger(15));
    EXPECT_EQ(p.GetVariable("SESION"), Variant::fromInteger(3)); // other origins keep theirs
    EXPECT_TRUE(p.GetVariable("X").isNull());
    EXPECT_EQ(p.GetParseItem("CLIENTE")->GetVarType(), 5);
    EXPECT_EQ(p.GetParseItem("SESION")->GetVarType(), 0);

    // A single assignment is stricter than the list above: an unknown name raises an error instead
    // of being skipped.
    try {
        p.SetVariableValue("NADA", Variant::fromInteger(1));
        FAIL();
    } catch (const framework::EAssertionFailed &e) {
        EXPECT_EQ(e.message, "Variable not defined: NADA");
    }
}

TEST(VariaveisParser, QueryVariableNeedsItsQueryOpen)
{
    TBIReport r;
    auto *src = r.Queries()->AddQuerie()->Querie();
    src->SetNome("ORIGEN");
    src->Campos()->AddCampo("CODIGO")->SetTipoCampo(
        std::make_unique<TBICamposTipo>(tcNumero, true));
    TBIVariavel *v = addVar(r, "COD", voQueries);
    v->SetQuerie("ORIGEN");
    v->SetQuerieCampo("CODIGO");
    TBIVariavel *bad = addVar(r, "MALA", voQueries);
    bad->SetQuerie("ORIGEN");
    bad->SetQuerieCampo("NOEXISTE");
    TBIVariaveisParser p(r.Variaveis(), r.Queries());

    // The type comes from the field declared in the report's query, so it is known before that
    // query is open.
    EXPECT_NE(p.GetParseItem("COD")->GetVarType(), 0);
    EXPECT_EQ(p.GetParseItem("MALA")->GetVarType(), 0); // missing field: no error, type 0
    try {
        p.GetParseItem("COD")->GetVarValue();
        FAIL();
    } catch (const framework::EAssertionFailed &e) {
        EXPECT_EQ(e.message, "Variable COD necesita que la query ORIGEN este abierta!");
    }

    auto conn = memoryDb();
    sql::Query q(conn);
    q.setSql("SELECT 42 AS CODIGO");
    // The parser was built before this link existed, so it looks up the query when the value is
    // asked for.
    src->RefQuerie = &q;
    q.open();
    EXPECT_EQ(p.GetParseItem("COD")->GetVarValue().toDouble(), 42);
}

TEST(VariaveisParser, DeclareAndSetLinkOnlyTrueParameters)
{
    TBIReport r;
    addVar(r, "CLIENTE", voAplicacao);
    addVar(r, "BIF1", voAplicacao, Variant("variable")); // meets a filter placeholder name
    TBIVariaveisParser p(r.Variaveis(), r.Queries());
    p.SetVariableValue("CLIENTE", Variant::fromInteger(15));

    auto conn = memoryDb();
    sql::Query q(conn);
    EXPECT_FALSE(p.PrecisaAtualizar(q)); // never declared
    p.SetVariables(q); // never declared: nothing
    EXPECT_TRUE(q.param("cliente").isUnassigned());

    q.setSql("SELECT :cliente AS C, ':CLIENTE' AS T, :BIF1 AS F");
    // Assigned before the variables are declared, so that the parameter already holds a value when
    // the variable of the same name is met.
    q.setParam("BIF1", Variant("filter"));
    p.DeclareVariables(q);
    EXPECT_EQ(q.param("cliente"), Variant::fromInteger(5)); // provisional: the type code
    p.SetVariables(q);
    EXPECT_EQ(q.param("cliente"), Variant::fromInteger(15));
    EXPECT_EQ(q.param("BIF1"), Variant("filter")); // the filter value wins
    // The filter's value differs from the variable BIF1 and still does not count as a pending
    // change.
    EXPECT_FALSE(p.PrecisaAtualizar(q));

    q.open();
    EXPECT_EQ(q.fieldByName("C").asInteger(), 15);
    EXPECT_EQ(q.fieldByName("T").asString(), ":CLIENTE");
    EXPECT_EQ(q.fieldByName("F").asString(), "filter");

    p.SetVariableValue("CLIENTE", Variant::fromInteger(16));
    // The query still holds 15 while the variable is now 16; SetVariables has to run again to
    // carry it over.
    EXPECT_TRUE(p.PrecisaAtualizar(q));
}

TEST(VariaveisParser, TransformSqlReplacesWholeParametersOnly)
{
    TBIReport r;
    // The report has no variables, so the replacement works from the SQL text alone.
    TBIVariaveisParser p(r.Variaveis(), r.Queries());
    struct Case
    {
        const char *sql;
        const char *expected;
    };
    // A parameter is a single colon followed by a letter or underscore, read to the end of the
    // name, so :AB does not match inside :ABC. Casts, :1, := and colons in literals, quoted names
    // or comments stay as they are, and the doubled quote in it''s does not end its literal. The
    // name is kept in a comment beside NULL.
    const Case cases[] = {
        {"WHERE D = :FECHA AND TO_CHAR(H, 'HH24:MI') = :HORA",
         "WHERE D = NULL /*FECHA*/ AND TO_CHAR(H, 'HH24:MI') = NULL /*HORA*/"},
        {"WHERE A = :AB AND B = :ABC", "WHERE A = NULL /*AB*/ AND B = NULL /*ABC*/"},
        {"SELECT X::text, :1, a := 2 FROM T", "SELECT X::text, :1, a := 2 FROM T"},
        {"SELECT \":Q\" -- :C\r\n /* :D */ FROM T WHERE :_x1 = 1",
         "SELECT \":Q\" -- :C\r\n /* :D */ FROM T WHERE NULL /*_x1*/ = 1"},
        {"WHERE N = 'it''s :X' AND M = :Y", "WHERE N = 'it''s :X' AND M = NULL /*Y*/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(p.TransformSQL(c.sql), QString::fromUtf8(c.expected)) << c.sql;
}
