// Narrowing a list's SQL by search boxes: table prefix, LIKE patterns, joiners, bound values.

#include <gtest/gtest.h>

#include "core/Ostrivo/gui/filters/UBIPesquisaSQL.h"
#include "platform/rtl/DateTimeUtils.h"

using namespace ostrivo::gui;
namespace rtl = platform::rtl;

// Feeds SQL text and search criteria to the query-building functions and compares the resulting
// strings and parameter values, without a database. The first two tests check the table prefix and
// the LIKE pattern separately; the last one shows both inside a finished statement, together with
// its ordered list of bound values.
TEST(PesquisaSQL, TableNameFinder)
{
    // An alias wins over the table name, with or without AS, and a keyword such as WHERE or ORDER
    // is not taken for one. A subselect or a missing FROM gives an empty name.
    const struct
    {
        const char *sql, *tabela;
    } cases[] = {
        {"SELECT ID, NOME FROM CLIENTES", "CLIENTES"},
        {"select id from erp.clientes where x = 1", "erp.clientes"},
        {"SELECT C.ID FROM CLIENTES C WHERE C.X = 1", "C"},
        {"SELECT C.ID FROM CLIENTES AS C", "C"},
        {"SELECT ID FROM CLIENTES ORDER BY ID", "CLIENTES"},
        {"SELECT ID FROM CLIENTES\r\nWHERE 1=1", "CLIENTES"},
        {"SELECT ID FROM (SELECT 1 AS ID) X", ""},
        {"SELECT 1", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TabelaDoSQL(c.sql), c.tabela) << c.sql;
}

TEST(PesquisaSQL, PatternsAsTyped)
{
    // A percent sign at either end leaves the text as typed; one only in the middle still gets the
    // outer pair, so JO%MA becomes %JO%MA%.
    const std::pair<const char *, const char *> cases[]
        = {{"jo", "%jo%"}, {"JO%", "JO%"}, {"%JO", "%JO"}, {"JO%MA", "%JO%MA%"}};
    for (auto [in, out] : cases)
        EXPECT_EQ(PadraoLike(in), out) << in;
}

TEST(PesquisaSQL, ConditionsAreBoundAndPlacedBeforeOrderBy)
{
    using C = TBICriterioPesquisa;
    std::vector<C> criterios(4);
    criterios[0] = {C::Texto, "NOME", Variant("o'h")};
    criterios[1] = {C::Numero, "ID", Variant::fromInteger(0)}; // 0: no condition
    // A date criterion leaves the single value null and carries its range in the two values after
    // it. The end is given at noon, so the widening to the end of the day can be seen.
    criterios[2]
        = {C::Data, "CRIADO", Variant::null(), Variant::fromDateTime(rtl::EncodeDate(2024, 1, 1)),
           Variant::fromDateTime(rtl::EncodeDate(2024, 1, 31) + 0.5)};
    criterios[3] = {C::Numero, "REGIAO", Variant::fromInteger(7)};

    const TBISQLPesquisa r
        = MontaSQLPesquisa("SELECT ID, NOME FROM CLIENTES ORDER BY NOME", criterios);
    EXPECT_EQ(r.SQL,
              "SELECT ID, NOME FROM CLIENTES WHERE CLIENTES.NOME LIKE :TEXTO AND "
              "CLIENTES.CRIADO >= :DATA_INICIO AND CLIENTES.CRIADO <= :DATA_FIM AND "
              "CLIENTES.REGIAO = :CODIGO ORDER BY NOME");
    // Four criteria give four parameters: the zero number adds none and the date range adds two.
    // They follow the order of their placeholders in the SQL.
    ASSERT_EQ(r.Params.size(), 4u);
    EXPECT_EQ(r.Params[0].second.toString(), "%O'H%");
    EXPECT_EQ(r.Params[1].second.dateTimeValue(), rtl::EncodeDate(2024, 1, 1));
    // The last day counts whole, to 23:59:59.
    EXPECT_NEAR(r.Params[2].second.dateTimeValue(), rtl::EncodeDate(2024, 1, 31) + 86399.0 / 86400,
                1e-9);
    EXPECT_EQ(r.Params[3].second.toInteger(), 7);

    // A statement with WHERE gets AND; two number boxes get a parameter each; UPPER for the
    // multi-select dialog.
    std::vector<C> two = {{C::Numero, "A", Variant::fromInteger(1)},
                          {C::Numero, "B", Variant::fromInteger(2)},
                          {C::Texto, "N", Variant("x")}};
    const TBISQLPesquisa w = MontaSQLPesquisa("SELECT * FROM T X WHERE X.K = 1", two, true);
    EXPECT_EQ(w.SQL,
              "SELECT * FROM T X WHERE X.K = 1 AND X.A = :CODIGO AND X.B = :CODIGO_2 AND "
              "UPPER(X.N) LIKE :TEXTO");
    EXPECT_EQ(w.Params[1].second.toInteger(), 2);
    // Text made only of spaces counts as empty, so no WHERE is added and the statement comes back
    // unchanged.
    EXPECT_EQ(MontaSQLPesquisa("SELECT 1 FROM T", {{C::Texto, "N", Variant("  ")}}).SQL,
              "SELECT 1 FROM T");
}
