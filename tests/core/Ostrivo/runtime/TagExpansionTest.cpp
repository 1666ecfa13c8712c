// Filter tags to SQL: the scanner, the replacement with indentation, and the expansion of each
// result kind with its bound values.

#include <gtest/gtest.h>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIFiltrosTags.h"

#include <QStringList>

using namespace ostrivo;
using platform::rtl::Variant;

// Runs SQL texts holding filter tags through a parser and compares the expanded text, bound
// values, messages and exceptions with the expected ones. The expansion tests build a Fixture per
// test or per table row, give a filter its value, call TransformSQL and only then read
// BindVariables, which describe the latest expansion. The scanner and the replacement step are
// also driven directly, without a report. PrintTo stands in QString's namespace because GoogleTest
// finds it there by argument-dependent lookup, so failed comparisons print readable text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

struct Env : ::testing::Environment
{
    void SetUp() override { RegisterReportClasses(); }
};
// GoogleTest takes ownership of the environment and deletes it. Registering it during static
// initialisation puts it in place before any test runs.
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

// Renders each bound value as name=debugText, for example BIF1=Integer(15), so a comparison covers
// placeholder name, value type and value together, in binding order.
QStringList bound(const TBIBindVariables &b)
{
    QStringList out;
    for (const auto &v : b.Items())
        out << v.Name + "=" + v.Value.debugText();
    return out;
}

// A report with the filter Cliente (a number filter) and a parser over it, messages recorded.
struct Fixture
{
    // Declared before the parser and so destroyed after it: the filters handed to the parser
    // outlive it.
    TBIReport report;
    std::unique_ptr<TBIFiltrosParser> parser;
    QStringList messages;

    Fixture()
    {
        // The caption is the key that a tag's name attribute and GetFiltro look up.
        report.Filtros()->AddFiltro(TBIFiltroCompNumEdit::StaticClass())->SetCaption("Cliente");
        report.Filtros()->AddFiltro(TBIFiltroCompTextEdit::StaticClass())->SetCaption("Nombre");
        parser = std::make_unique<TBIFiltrosParser>(report.Filtros(), report.CodigoFiltros(), false,
                                                    nullptr, "BI", 0);
        // The callback captures this, so a Fixture has to stay where it was built; a moved one
        // would still record into the old object.
        parser->OnMessage = [this](const QString &t, TBIMsgKind) {
            messages << t;
        };
    }
    // Writes NewValue, the value that tags and VALOR expand from. An inner reference in an IFEXPR
    // reads Value instead, which this does not touch.
    void set(const QString &caption, const Variant &v)
    {
        parser->GetFiltro(caption)->SetNewValue(v);
    }
};

} // namespace

// The worked table: a tag alone on its line after four blanks.
TEST(TagExpansion, WorkedTable)
{
    struct Case
    {
        QString tag;
        Variant value;
        // The whole expected line, with the four blanks before the tag. The unknown-filter text
        // brings a leading blank of its own, so that row expects five.
        QString line;
        QStringList binds;
    };
    const Variant none = Variant::null();
    const Variant v15 = Variant::fromInteger(15);
    // VALOR stands for the filter's value: 15 > 10 holds and yields the sql attribute, 5 > 10
    // fails and yields a comment showing the tested expression. The value is not part of the
    // emitted SQL, so both rows expect no bound values.
    const QString ifexpr
        = R"(&<name="Cliente" result="IFEXPR" expr="VALOR > 10" sql="AND C.NATIVCLIE = 'S'"/>)";
    const QString isNull
        = R"(&<name="Cliente" filtro="C.NCODICLIE" IsNull="AND C.NCODICLIE IS NULL"/>)";
    const Case cases[] = {
        {R"(&<name="Cliente" filtro="C.NCODICLIE"/>)",
         v15,
         "    AND C.NCODICLIE = :BIF1",
         {"BIF1=Integer(15)"}},
        {R"(&<name="Cliente" filtro="C.NCODICLIE"/>)", none, "    -- Cliente es nulo", {}},
        {R"(&<name="Cliente" result="condicional" filtro="C.NCODICLIE"/>)",
         v15,
         "    C.NCODICLIE = :BIF1",
         {"BIF1=Integer(15)"}},
        {isNull, none, "    AND C.NCODICLIE IS NULL", {}},
        {isNull, v15, "    AND C.NCODICLIE = :BIF1", {"BIF1=Integer(15)"}},
        {ifexpr, v15, "    AND C.NATIVCLIE = 'S'", {}},
        {ifexpr, Variant::fromInteger(5), "    -- Cliente Expr 5 > 10 = false", {}},
        {R"(&<name="Desconocido"/>)",
         v15,
         "     ERROR!!! no existe filtro equivalente a esta tag [Desconocido] ",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        // A new Fixture per row keeps the filter value of one row out of the next.
        Fixture fx;
        fx.set("Cliente", c.value);
        const QString sql = QStringLiteral("SELECT *\r\n  FROM CLIENTES C\r\n WHERE 1 = 1\r\n    ")
            + c.tag + QStringLiteral("\r\n ORDER BY 1");
        const QStringList lines = fx.parser->TransformSQL(sql).split("\r\n");
        // The tag is on the fourth of five lines, so its expansion is lines[3]. The count must
        // hold before indexing, and it also shows that the expansion added or swallowed no line
        // break.
        ASSERT_EQ(lines.size(), 5) << lines.join("|").toStdString();
        EXPECT_EQ(lines[3], c.line);
        EXPECT_EQ(lines[4], " ORDER BY 1");
        EXPECT_EQ(bound(fx.parser->BindVariables()), c.binds);
    }
}

// Grammar and replacement edge cases: each text expanded whole.
TEST(TagExpansion, GrammarEdgeCases)
{
    struct Case
    {
        const char *name;
        const char *sql;
        Variant cliente;
        const char *expected;
    };
    const Variant v15 = Variant::fromInteger(15);
    // In the early-end row the tag stops at the first closing mark, inside x="a, so it expands to
    // :BIF1 and the remaining b"/> stays as plain text. An empty value becomes a -- comment
    // without a line break, which is why the rest of that line is commented out too. In the
    // numeric row 15 - 15 is 0, which counts as false.
    const Case cases[] = {
        {"no tags", "SELECT 1 FROM DUAL", v15, "SELECT 1 FROM DUAL"},
        {"missing close stays", R"(WHERE 1=1 &<name="Cliente" filtro="X")", v15,
         R"(WHERE 1=1 &<name="Cliente" filtro="X")"},
        {"tag without name stays", R"(WHERE 1=1 &<filtro="X"/>)", v15,
         R"(WHERE 1=1 &<filtro="X"/>)"},
        {"unknown filter", R"(WHERE &<name="Nada"/>)", v15,
         "WHERE  ERROR!!! no existe filtro equivalente a esta tag [Nada] "},
        {"empty value gives a comment", R"(WHERE 1=1 &<name="Cliente" filtro="X"/>)",
         Variant::null(), "WHERE 1=1 -- Cliente es nulo"},
        {"comment mid-line swallows the rest", R"(WHERE &<name="Cliente" filtro="X"/> AND Y = 1)",
         Variant::null(), "WHERE -- Cliente es nulo AND Y = 1"},
        {"value holding /> ends the tag early", R"(&<name="Cliente" result="valor" x="a/>b"/>)",
         v15, R"(:BIF1b"/>)"},
        {"two identical tags both expanded",
         R"(A &<name="Cliente" result="valor"/> B &<name="Cliente" result="valor"/>)", v15,
         "A :BIF1 B :BIF2"},
        {"result is compared ignoring case",
         R"(&<name="Cliente" result="Filtro" filtro="X"/>|&<name="Cliente" result="VALOR"/>)", v15,
         "AND X = :BIF1|:BIF2"},
        {"unknown result kind removes the tag", R"(A &<name="Cliente" result="otro"/> B)", v15,
         "A  B"},
        {"NULL kind with IsNull quotes reduced",
         R"(&<name="Cliente" result="NULL" IsNull="X = ''A''"/>)", Variant::null(), "X = 'A'"},
        {"IsNull ignored when a value exists", R"(&<name="Cliente" result="NULL" IsNull="X"/>)",
         v15, "-- Cliente no es nulo - IsNull Ignorado"},
        {"IFEXPR without sql", R"(&<name="Cliente" result="IFEXPR" expr="1 = 1"/>)", v15,
         " ERROR!!! Cliente ignorado - tag invalida "},
        {"IFEXPR false", R"(&<name="Cliente" result="IFEXPR" expr="VALOR = 1" sql="X"/>)", v15,
         "-- Cliente Expr 15 = 1 = false"},
        {"IFEXPR numeric truth", R"(&<name="Cliente" result="IFEXPR" expr="VALOR - 15" sql="X"/>)",
         v15, "-- Cliente Expr 15 - 15 = false"},
        {"VALOR inside a literal is not the value",
         R"(&<name="Cliente" result="IFEXPR" expr="'VALOR' = 'VALOR'" sql="OK"/>)", v15, "OK"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fx;
        fx.set("Cliente", c.cliente);
        EXPECT_EQ(fx.parser->TransformSQL(QString::fromUtf8(c.sql)), QString::fromUtf8(c.expected));
    }
}

TEST(TagExpansion, PlaceholdersRestartForEachExpansion)
{
    Fixture fx;
    fx.set("Cliente", Variant::fromInteger(7));
    const QString tag = R"(&<name="Cliente" filtro="X"/>)";
    // Two tags on the same filter get a placeholder each, so the value 7 is bound twice.
    EXPECT_EQ(fx.parser->TransformSQL(tag + " " + tag), "AND X = :BIF1 AND X = :BIF2");
    EXPECT_EQ(fx.parser->TransformSQL(tag), "AND X = :BIF1");
    EXPECT_EQ(bound(fx.parser->BindVariables()), QStringList {"BIF1=Integer(7)"});
    EXPECT_EQ(fx.parser->TransformSQL("SELECT 1"), "SELECT 1");
    // A text without tags still empties the list; otherwise the value bound by the previous
    // expansion would be left over.
    EXPECT_EQ(fx.parser->BindVariables().Count(), 0);
}

// A text value with SQL metacharacters or a ',' only ever travels as a bound value.
TEST(TagExpansion, TextValuesAreBoundNotPasted)
{
    Fixture fx;
    // The text itself contains :BIF2 and $1, which look like placeholders; a single bound value
    // shows that they are not taken for any.
    const QString nasty = R"(A, B; DROP TABLE X -- \ :BIF2 $1 "Q")";
    fx.set("Nombre", Variant(nasty));
    const QString out = fx.parser->TransformSQL(R"(WHERE &<name="Nombre" filtro="N.NOME"/>)");
    EXPECT_EQ(out, "WHERE AND N.NOME = :BIF1");
    ASSERT_EQ(fx.parser->BindVariables().Count(), 1);
    // The bound text arrives in upper case, while the IFEXPR message below shows the text in the
    // case it was given.
    EXPECT_EQ(fx.parser->BindVariables()[0].Value.toString(), nasty.toUpper());

    // In an IFEXPR test the value is a slot: its ',' stays, its quote cannot end the literal.
    fx.set("Nombre", Variant(QStringLiteral("1,5' OR 'a'='a")));
    // The message prints the value as a literal with its quotes doubled. Compared as one text it
    // differs from '1,5', so the test is false; a quote that ended the literal would have let the
    // OR take part in the condition.
    EXPECT_EQ(fx.parser->TransformSQL(
                  R"(&<name="Nombre" result="IFEXPR" expr="VALOR = '1,5'" sql="X"/>)"),
              "-- Nombre Expr '1,5'' OR ''a''=''a' = '1,5' = false");
}

TEST(TagExpansion, IfExprInnerReferencesAndErrors)
{
    Fixture fx;
    fx.set("Cliente", Variant::fromInteger(15));
    // Value and NewValue differ on purpose: reading OTHER would make the condition false and give
    // a comment instead of YES.
    fx.parser->GetFiltro("Nombre")->SetValue(Variant(QStringLiteral("ANA")));
    fx.parser->GetFiltro("Nombre")->SetNewValue(Variant(QStringLiteral("OTHER")));
    // The inner reference reads the item's Value, not NewValue.
    EXPECT_EQ(
        fx.parser->TransformSQL(
            R"(&<name="Cliente" result="IFEXPR" expr="&{inner=nombre/inner} = 'ANA'" sql="YES"/>)"),
        "YES");

    EXPECT_THROW(
        fx.parser->TransformSQL(
            R"(&<name="Cliente" result="IFEXPR" expr="&{inner=Nadie/inner} = 'A'" sql="X"/>)"),
        EAbort);
    // One message in total: the unknown inner filter is reported before EAbort leaves the call,
    // and the successful expansion above reported nothing.
    EXPECT_EQ(fx.messages, QStringList {"The Filter [Nadie] was not found!"});

    try {
        fx.parser->TransformSQL(R"(&<name="Cliente" result="IFEXPR" expr="'abc'" sql="X"/>)");
        FAIL() << "a text is not a truth value";
    } catch (const std::runtime_error &e) {
        // Only the start of the message is compared; the detail after the colon is left open.
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(
            "IFEXPR tag Cliente: expression 'abc' is not a truth value: "))
            << e.what();
    }
    // An incomplete expression throws instead of counting as false, so a mistyped condition cannot
    // quietly drop its SQL.
    EXPECT_THROW(
        fx.parser->TransformSQL(R"(&<name="Cliente" result="IFEXPR" expr="VALOR >" sql="X"/>)"),
        std::runtime_error);
}

TEST(TagScanner, AttributesAndSeparators)
{
    // The first tag has a blank after its opening mark and no blank between "a" and tipo; the
    // second spells NAME in capitals. Both are accepted.
    const auto tags = ExtractTags(R"(x &< name="a"tipo="b" filtro=" C.X " /> y &<NAME="b"/>)");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].Name, "a");
    EXPECT_EQ(tags[0].BindName, ":a");
    EXPECT_EQ(tags[0].TagText, R"(&< name="a"tipo="b" filtro=" C.X " />)");
    // The name attribute is kept apart from the options, so three attributes leave two options.
    ASSERT_EQ(tags[0].Options.Count(), 2);
    // One separator after a value is never part of the next name.
    EXPECT_EQ(tags[0].Options[0].Option, "ipo");
    EXPECT_EQ(tags[0].Options[1].Option, "filtro");
    EXPECT_EQ(tags[0].Options[1].Value, " C.X ");
    EXPECT_NE(tags[0].Options.GetOption("FILTRO"), nullptr);
    EXPECT_EQ(tags[1].Name, "b");
    // Both positions count from 1 and are inclusive: 2 to 4 gives bcd, where a length of 4 would
    // have given bcde.
    EXPECT_EQ(CopyEx("abcdef", 2, 4), "bcd");
}

TEST(TagReplacement, MultiLinePiecesAreIndented)
{
    struct Case
    {
        const char *name;
        QString text;
        QString piece;
        QString expected;
    };
    // Continuation lines are indented by the number of characters before the tag on its line:
    // WHERE 1= has eight, and a tab, an x and a blank make three. Breaks inside the piece come out
    // as CR LF even when given as LF, and one trailing break is dropped.
    const Case cases[] = {
        {"three lines after eight characters", "SELECT\r\nWHERE 1=<T>\r\nEND", "A\r\nB\nC\r\n",
         "SELECT\r\nWHERE 1=A\r\n        B\r\n        C\r\nEND"},
        {"tab counts as one", "\tx <T>", "A\r\nB", "\tx A\r\n   B"},
        {"single line never indented, break dropped", "    <T> z", "A\r\n", "    A z"},
        {"empty piece removes the tag", "a <T> b", "", "a  b"},
        {"blank inner line still indented", "  <T>", "A\r\n\r\nB", "  A\r\n  \r\n  B"},
        {"only the first occurrence", "<T> <T>", "A", "A <T>"},
        {"absent tag leaves the text", "abc", "A", "abc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplaceAndComplete(c.text, "<T>", c.piece), c.expected);
    }
}
