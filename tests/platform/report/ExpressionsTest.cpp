// Memo text splitting and the evaluation of field, variable and system references.

#include <gtest/gtest.h>

#include "Printers.h"
#include "platform/report/Expressions.h"

using namespace rpt;
using platform::rtl::Variant;

TEST(MemoText, SplitsAtDelimitersOutsideStringLiterals)
{
    const struct
    {
        const char *text;
        const char *delims;
        const char *expected; // literal pieces as-is, expressions in {}
    } cases[] = {
        {"Mes: [Ventas.\"Mes\"]", "[,]", "Mes: |{Ventas.\"Mes\"}"},
        {"[a] and [b]", "[,]", "{a}| and |{b}"},
        {"[']' + x]", "[,]", "{']' + x}"},
        {"open [ only", "[,]", "open [ only"},
        {"[IIF(x, '[', ']')]!", "[,]", "{IIF(x, '[', ']')}|!"},
        {"<%Page%> of <%TotalPages%>", "<%,%>", "{Page}| of |{TotalPages}"},
        {"[[nested]]", "[,]", "{[nested]}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        QStringList pieces;
        for (const TextPart &p :
             splitMemoText(QString::fromUtf8(c.text), QString::fromUtf8(c.delims)))
            pieces << (p.isExpression ? u'{' + p.expression + u'}' : p.literal);
        EXPECT_EQ(pieces.join(u'|'), QString::fromUtf8(c.expected));
    }
}

namespace {

struct Fixture
{
    Fixture()
    {
        auto ds = std::make_shared<UserDataSet>(
            QStringLiteral("Ventas"),
            QStringList {QStringLiteral("Total"), QStringLiteral("Cliente")});
        ds->onValue = [](const QString &f) -> Value {
            return f == u"Total" ? Value(12.5) : Value(QStringLiteral("Ana"));
        };
        dataSets.add(ds);
        variables.setExpression(QStringLiteral("Doble"), QStringLiteral("<Ventas.\"Total\"> * 2"));
        variables.setExpression(QStringLiteral("Quote"), QStringLiteral("'O''Brien'"));
        variables.setConstant(QStringLiteral("Filtro"), QStringLiteral("x') + F('"));
        variables.setExpression(QStringLiteral("Loop"), QStringLiteral("Loop + 1"));
    }
    DataSetList dataSets;
    Variables variables;
};

} // namespace

TEST(Expressions, ReferencesEvaluate)
{
    Fixture f;
    ExpressionEngine engine(f.dataSets, f.variables, platform::rtl::FormatSettings::installation(),
                            [] { return 45000.75; });
    EvalState state;
    state.page = 3;
    state.totalPages = 9;
    state.line = 4;
    const struct
    {
        const char *text;
        Variant expected;
    } cases[] = {
        {"<Ventas.\"Total\">", Variant(12.5)},
        {"Ventas.\"cliente\"", Variant(QStringLiteral("Ana"))},
        {"ventas.\"Total\" + 1", Variant(13.5)},
        {"Doble", Variant(25.0)},
        {"<Quote>", Variant(QStringLiteral("O'Brien"))},
        {"Filtro", Variant(QStringLiteral("x') + F('"))},
        {"Page", Variant::fromInteger(3)},
        {"<TotalPages> - Page", Variant::fromInteger(6)},
        {"Line", Variant::fromInteger(4)},
        {"Date", Variant::fromDateTime(45000)},
        {"'Page'", Variant(QStringLiteral("Page"))},
        {"Page < 5", Variant(true)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        auto e = engine.compile(QString::fromUtf8(c.text));
        const Variant v = engine.evaluate(*e, state);
        EXPECT_TRUE(v.identical(c.expected)) << v.debugText().toStdString();
    }
}

TEST(Expressions, LateBindingAndTotalPagesUseAreKnownAtCompileTime)
{
    Fixture f;
    ExpressionEngine engine(f.dataSets, f.variables, platform::rtl::FormatSettings::installation());
    auto footer = engine.compile(u"TotalPages");
    EXPECT_TRUE(footer->usesTotalPages);
    EXPECT_TRUE(footer->lateBindable);
    auto mixed = engine.compile(u"<Ventas.\"Total\"> / TotalPages");
    EXPECT_TRUE(mixed->usesTotalPages);
    EXPECT_FALSE(mixed->lateBindable);
    EXPECT_TRUE(engine.compile(u"<Ventas.\"Total\">")->isSingleField());
}

TEST(Expressions, ErrorsNameWhatFailed)
{
    Fixture f;
    ExpressionEngine engine(f.dataSets, f.variables, platform::rtl::FormatSettings::installation());
    const struct
    {
        const char *text;
        const char *message;
    } cases[] = {
        {"<Compras.\"Total\">", "Data set 'Compras' is not registered"},
        {"Ventas.\"Nada\"", "Field 'Nada' not found in data set 'Ventas'"},
        {"<Nadie>", "Unknown variable 'Nadie'"},
        {"Loop", "Variable 'Loop': Variable 'Loop' refers to itself"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            engine.compile(QString::fromUtf8(c.text));
            ADD_FAILURE() << "compiled";
        } catch (const ExpressionError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}
