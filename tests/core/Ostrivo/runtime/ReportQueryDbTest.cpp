// Report queries run end to end on the test cluster: filter tags expanded, values bound,
// variables set, opened; a master -> detail cascade; session values.

#include <gtest/gtest.h>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIReportQuery.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "platform/sql/Connection.h"
#include "platform/sql/ConnectionPool.h"

#include "support/TestSupport.h"

#include <QCoreApplication>

using namespace ostrivo;
using platform::rtl::Variant;
namespace sql = platform::sql;

namespace {

// Serves both as the name of the pooled connection definition and as the connection name that the
// filter parser passes to ApplyMestreValue.
const QString kDef = QStringLiteral("RUNTIME_REPORT_QUERY_TEST");
// Filled in SetUpTestSuite, so t() gives a usable table name only from then on.
QString g_schema;

struct Env : ::testing::Environment
{
    void SetUp() override { RegisterReportClasses(); }
};
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

QString t(const QString &table)
{
    return g_schema + u'.' + table;
}

// Reads from the current row to the end and leaves the query at eof, so a second call without
// reopening returns an empty list.
QStringList column(sql::Query &q, const QString &name)
{
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.fieldByName(name).asString();
    return out;
}

class ReportQueryDb : public ::testing::Test
{
protected:
    // Runs once for the whole suite. The tests just read these tables, so they can share them in
    // any order.
    static void SetUpTestSuite()
    {
        const auto cluster = testsupport::requireCluster();
        sql::DefinitionRegistry::instance().setup(kDef, [&](sql::ConnectionDefinition &d) {
            d.setParam("DriverID", "PG");
            d.setParam("Database", cluster.database);
            d.setParam("Server", cluster.host);
            d.setParam("Port", QString::number(cluster.port));
            d.setParam("User_Name", cluster.user);
            d.setParam("Password", cluster.password);
            // Pooling matters here: ReportQueryReadsTheSessionValueOnItsOwnConnection needs the
            // same server process to be handed out twice.
            d.setParam("Pooled", "True");
        });
        // The process id keeps test programs that run at the same time on one cluster apart.
        g_schema = QStringLiteral("runtime_rq_%1").arg(QCoreApplication::applicationPid());
        auto c = sql::Connection::open(kDef);
        // An earlier run that ended before its teardown may have left a schema with the same
        // process id.
        c.exec("DROP SCHEMA IF EXISTS " + g_schema + " CASCADE");
        c.exec("CREATE SCHEMA " + g_schema);
        c.exec("CREATE TABLE " + t("clientes")
               + " (id integer PRIMARY KEY, nombre text, activo char(1), pais integer, ciudad "
                 "integer)");
        // Client 3 is the one inactive row, and countries 595 and 54 split the rest into 1, 2 and
        // 4, 5. The $$ quoting lets the name of client 4 hold quotes without escaping.
        c.exec("INSERT INTO " + t("clientes")
               + " VALUES "
                 "(1, 'ANA', 'S', 595, 1), (2, 'BETO', 'S', 595, 2), (3, 'CARLA', 'N', 595, 1), "
                 "(4, $$O'NEIL'; DROP TABLE clientes; --$$, 'S', 54, 3), (5, 'DANI', 'S', 54, 3)");
        c.exec("CREATE TABLE " + t("ciudades") + " (id integer PRIMARY KEY, pais integer)");
        c.exec("INSERT INTO " + t("ciudades") + " VALUES (1, 595), (2, 595), (3, 54)");
    }
    static void TearDownTestSuite()
    {
        auto c = sql::Connection::open(kDef);
        c.exec("DROP SCHEMA IF EXISTS " + g_schema + " CASCADE");
    }

    // Report: filters Cliente (number), Nombre (lookup: binds the raw value), Pais and Ciudad
    // (Ciudad's master is Pais); the application variable ACTIVO.
    void SetUp() override
    {
        r.Filtros()->AddFiltro(TBIFiltroCompNumEdit::StaticClass())->SetCaption("Cliente");
        r.Filtros()->AddFiltro(TBIFiltroCompLista::StaticClass())->SetCaption("Nombre");
        r.Filtros()->AddFiltro(TBIFiltroCompLista::StaticClass())->SetCaption("Pais");
        auto *ciudad = static_cast<TBIFiltroCompLista *>(
            r.Filtros()->AddFiltro(TBIFiltroCompLista::StaticClass()));
        ciudad->SetCaption("Ciudad");
        ciudad->SetMestre("Pais");
        auto *activo = r.Variaveis()->AdicionaVariavel("ACTIVO");
        activo->OrigemDosDados = voAplicacao;
        // The target name is what the session setting is called: SITUACION is read back as
        // tessamo_pack.situacion.
        activo->SetVariavelAlvo("SITUACION");
        // Built before the filter parser, which receives a pointer to it. The members are declared
        // in the same order, so the filter parser is destroyed first.
        vars = std::make_unique<TBIVariaveisParser>(r.Variaveis(), r.Queries());
        vars->SetVariableValue("ACTIVO", Variant("S"));
        filtros = std::make_unique<TBIFiltrosParser>(r.Filtros(), r.CodigoFiltros(), false,
                                                     vars.get(), kDef, 0);
        filtros->OnMessage = [](const QString &, TBIMsgKind) {
        };
    }

    // Each tag has a line of its own because an empty filter expands to a "--" comment that runs
    // to the end of the line. With the tags on one line, an empty Cliente would also switch off
    // the filters behind it and the ORDER BY.
    QString reportSql() const
    {
        return "SELECT C.ID, C.NOMBRE\r\n  FROM " + t("clientes")
            + " C\r\n WHERE C.ACTIVO = :ACTIVO\r\n"
              "   &<name=\"Cliente\" filtro=\"C.ID\"/>\r\n"
              "   &<name=\"Nombre\" filtro=\"C.NOMBRE\"/>\r\n"
              "   &<name=\"Pais\" filtro=\"C.PAIS\"/>\r\n"
              "   &<name=\"Ciudad\" filtro=\"C.CIUDAD\"/>\r\n"
              " ORDER BY C.ID";
    }

    TBIReport r;
    std::unique_ptr<TBIVariaveisParser> vars;
    std::unique_ptr<TBIFiltrosParser> filtros;
};

} // namespace

TEST_F(ReportQueryDb, FilteredQueryWithBoundValues)
{
    auto conn = sql::Connection::open(kDef);
    sql::Query q(conn);

    // No filter has a value yet, so just ACTIVO = 'S' applies, which leaves out client 3.
    OpenReportQuery(q, reportSql(), filtros.get(), vars.get());
    EXPECT_EQ(column(q, "ID"), (QStringList {"1", "2", "4", "5"}));

    filtros->GetFiltro("Cliente")->SetNewValue(Variant::fromInteger(2));
    // The same query object is opened again: OpenReportQuery replaces its text and its bound
    // values, so nothing of the first run remains.
    OpenReportQuery(q, reportSql(), filtros.get(), vars.get());
    EXPECT_EQ(column(q, "NOMBRE"), QStringList {"BETO"});
    // Cliente is the first filter with a value, so it takes BIF1; the empty Nombre leaves a
    // comment behind.
    EXPECT_TRUE(q.sql().contains("AND C.ID = :BIF1"));
    EXPECT_TRUE(q.sql().contains("-- Nombre es nulo"));

    // A value made of SQL metacharacters is compared as a value and changes nothing.
    const QString nasty = "O'NEIL'; DROP TABLE clientes; --";
    // Cliente still holds 2, which would exclude client 4, so it is emptied before filtering by
    // name.
    filtros->GetFiltro("Cliente")->SetNewValue(Variant::null());
    filtros->GetFiltro("Nombre")->SetNewValue(Variant(nasty));
    OpenReportQuery(q, reportSql(), filtros.get(), vars.get());
    EXPECT_EQ(column(q, "NOMBRE"), QStringList {nasty});
    // The statement carries only the placeholder, so no part of the value may appear in its text.
    EXPECT_FALSE(q.sql().contains("NEIL"));

    vars->SetVariableValue("ACTIVO", Variant("N"));
    filtros->GetFiltro("Nombre")->SetNewValue(Variant::null());
    OpenReportQuery(q, reportSql(), filtros.get(), vars.get());
    EXPECT_EQ(column(q, "ID"), QStringList {"3"});
}

TEST_F(ReportQueryDb, EachQueryIsBoundAfterItsOwnExpansion)
{
    auto conn = sql::Connection::open(kDef);
    auto *main = r.GetMainQuerie();
    // Both queries share one filter parser, and each expansion numbers its values from BIF1 again:
    // it stands for Pais 54 in the first query and for Cliente 3 in the second. Expanding both
    // before binding would give the first query the wrong value.
    main->SQL()->SetText("SELECT C.ID FROM " + t("clientes")
                         + " C WHERE 1 = 1 &<name=\"Pais\" filtro=\"C.PAIS\"/> ORDER BY 1");
    auto *second = r.Queries()->AddQuerie()->Querie();
    second->SetNome("CIUDADES");
    second->SQL()->SetText(
        "SELECT ID FROM " + t("ciudades")
        + " WHERE ID <> :ACTIVO_NUM &<name=\"Cliente\" filtro=\"ID\"/> ORDER BY 1");
    filtros->GetFiltro("Pais")->SetNewValue(Variant::fromInteger(54));
    filtros->GetFiltro("Cliente")->SetNewValue(Variant::fromInteger(3));

    sql::Query q1(conn), q2(conn);
    OpenReportQuery(q1, *main, filtros.get(), vars.get());
    // The definition now refers to the Query object that was opened for it, here a local of this
    // test.
    EXPECT_EQ(main->RefQuerie, &q1);
    // :ACTIVO_NUM is not a variable and has no value: the statement must fail loudly.
    EXPECT_ANY_THROW(OpenReportQuery(q2, *second, filtros.get(), vars.get()));
    second->SQL()->SetText("SELECT ID FROM " + t("ciudades")
                           + " WHERE 1 = 1 &<name=\"Cliente\" filtro=\"ID\"/> ORDER BY 1");
    OpenReportQuery(q2, *second, filtros.get(), vars.get());
    // q1 is read after q2 was opened, so its rows must not be disturbed by the second expansion.
    EXPECT_EQ(column(q1, "ID"), (QStringList {"4", "5"}));
    EXPECT_EQ(column(q2, "ID"), QStringList {"3"});
}

TEST_F(ReportQueryDb, MasterDetailCascadeReloadsTheDetailList)
{
    auto conn = sql::Connection::open(kDef);
    QStringList ciudadChoices;
    // What the panel does for a detail list: reload it for the master's new value.
    filtros->ApplyMestreValue = [&](TBIFiltroListaGenerica *detail, const Variant &mestre,
                                    const QString &connectionName) {
        EXPECT_EQ(detail->Caption(), "Ciudad");
        EXPECT_EQ(connectionName, kDef);
        // A query of its own, so reloading the list does not touch a report query that is open on
        // the same connection.
        sql::Query list(conn);
        list.setSql("SELECT ID FROM " + t("ciudades") + " WHERE PAIS = :MESTRE ORDER BY 1");
        list.setParam("MESTRE", mestre);
        list.open();
        ciudadChoices = column(list, "ID");
    };
    // The master goes first: a change of Pais clears Ciudad, so the opposite order would lose the
    // 2.
    filtros->GetFiltro("Pais")->RepoChange(Variant::fromInteger(595));
    filtros->GetFiltro("Ciudad")->RepoChange(Variant::fromInteger(2));
    EXPECT_EQ(ciudadChoices, (QStringList {"1", "2"}));

    sql::Query q(conn);
    OpenReportQuery(q, reportSql(), filtros.get(), vars.get());
    // Country 595 and city 2 leave one active client, number 2.
    EXPECT_EQ(column(q, "ID"), QStringList {"2"});

    // A new country clears the city and reloads its list.
    filtros->GetFiltro("Pais")->RepoChange(Variant::fromInteger(54));
    EXPECT_TRUE(filtros->GetFiltro("Ciudad")->GetValor().isNull());
    EXPECT_EQ(ciudadChoices, QStringList {"3"});
    // Ciudad is null again and drops out of the WHERE clause, so both clients of country 54 come
    // back. If the old city 2 had stayed, there would be none.
    OpenReportQuery(q, reportSql(), filtros.get(), vars.get());
    EXPECT_EQ(column(q, "ID"), (QStringList {"4", "5"}));
}

TEST_F(ReportQueryDb, SessionValueReachesTheSession)
{
    auto conn = sql::Connection::open(kDef);
    // Points to a local connection, so it is valid just as long as this test body runs.
    vars->SessionConnection = &conn;
    vars->SetSessionValue("ACTIVO");
    // The second argument, true, makes PostgreSQL return NULL for an unknown setting instead of
    // raising an error, so a missing value shows up as a failed comparison.
    auto cur = conn.query("SELECT current_setting('tessamo_pack.situacion', true)");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.field(0).asString(), "S");

    // The session keeps its earlier S, which shows that an empty text does not overwrite or reset
    // the setting.
    vars->SetVariableValue("ACTIVO", Variant(QString())); // empty text: no command
    vars->SetSessionValue("ACTIVO");
    auto again = conn.query("SELECT current_setting('tessamo_pack.situacion', true)");
    ASSERT_TRUE(again.next());
    EXPECT_EQ(again.field(0).asString(), "S");
}

TEST_F(ReportQueryDb, ReportQueryReadsTheSessionValueOnItsOwnConnection)
{
    // The process id identifies the server session, so the last part can prove that it looks at
    // the same one.
    const QString sessionSql = "SELECT pg_backend_pid() AS PID, "
                               "current_setting('tessamo_pack.situacion', true) AS SITUACION";
    int pid = 0;
    {
        auto conn = sql::Connection::open(kDef);
        sql::Query q(conn);
        // SessionConnection is not set here: OpenReportQuery sends the value over the connection
        // that q itself uses, before the statement runs.
        OpenReportQuery(q, sessionSql, filtros.get(), vars.get());
        EXPECT_EQ(q.fieldByName("SITUACION").asString(), "S");
        pid = q.fieldByName("PID").asInteger();

        vars->SetVariableValue("ACTIVO", Variant("N"));
        // The value is sent again on each opening, so the change from S to N is seen without a new
        // connection.
        OpenReportQuery(q, sessionSql, filtros.get(), vars.get());
        EXPECT_EQ(q.fieldByName("SITUACION").asString(), "N");
    }
    // The next job on the same pooled connection does not inherit it.
    auto conn = sql::Connection::open(kDef);
    auto cur = conn.query(sessionSql);
    ASSERT_TRUE(cur.next());
    // An assertion and not an expectation: on a different server process the setting would be
    // empty anyway, and the next check would prove nothing.
    ASSERT_EQ(cur.field(0).asInteger(), pid);
    EXPECT_EQ(cur.field(1).asString(), QString());
}

TEST_F(ReportQueryDb, SessionValueWithoutAConnectionFailsClearly)
{
    try {
        // No SessionConnection has been given, and ACTIVO holds "S" from SetUp, so there is a
        // value to send and nowhere to send it. The error has to name the variable.
        vars->SetSessionValue("ACTIVO");
        FAIL() << "no error";
    } catch (const std::exception &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("ACTIVO")) << e.what();
    }
    // With an empty text there is no command to send, so the lack of a connection does not matter.
    vars->SetVariableValue("ACTIVO", Variant(QString())); // empty text: nothing to set
    EXPECT_NO_THROW(vars->SetSessionValue("ACTIVO"));
}
