/*
 * Checks how filters turn a value into SQL and into text for people. Given a bind list, a filter
 * answers placeholders, :BIF1, :BIF2 and so on, and adds the values to the list in the same order;
 * given a null list, it writes literals into the text. A table drives most of the SQL checks, with
 * a new filter and a new bind list for each case. The remaining tests cover literals, the switch
 * to tuples for long selections, and display and print texts.
 */
#include <gtest/gtest.h>

#include "core/Ostrivo/UBIBindVariables.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "platform/rtl/DateTimeUtils.h"

using namespace ostrivo;
using platform::rtl::Variant;
namespace rtl = platform::rtl;

namespace {

// Registers the report classes once, before the first test runs, so the tests below need not do
// it.
struct Env : ::testing::Environment
{
    void SetUp() override { RegisterReportClasses(); }
};
// The variable exists only to make the call happen during static initialization, before the tests
// start. gtest takes ownership of the Env object, so it must not be deleted here.
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

// Gives one "name=value" text per bound value, in binding order, so a single list comparison
// checks names, values and order.
QStringList boundTexts(const TBIBindVariables &b)
{
    QStringList out;
    for (const auto &v : b.Items())
        out.append(v.Name + "=" + v.Value.debugText());
    return out;
}

// Left-out time parts mean midnight: dt(2024, 3, 1) is the first instant of that day. Milliseconds
// are 0, so the expected end of a day is 23:59:59 exactly.
Variant dt(int y, int m, int d, int hh = 0, int nn = 0, int ss = 0)
{
    return Variant::fromDateTime(rtl::EncodeDate(y, m, d) + rtl::EncodeTime(hh, nn, ss, 0));
}

} // namespace

// Each case: a filter made by `make`, a value, the expected condition and bound values.
TEST(FilterSql, ConditionsAndBoundValues)
{
    // make builds the filter inside the collection that the loop hands it, and name identifies the
    // case in a failure. An empty condition with an empty list means that the filter adds nothing
    // to the query. In combo lists each comma starts a new item unless it stands inside quotes,
    // and a doubled quote within quotes counts as one. A period's end date is moved to the last
    // second of its day, so that the whole day is included.
    struct Case
    {
        const char *name;
        std::function<TBIFiltro *(TBIFiltros &)> make;
        Variant value;
        QString condition;
        QStringList bound;
    } cases[] = {
        {"base null value, null NullValue",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroBarCodeEdit::StaticClass()); },
         Variant::null(),
         "",
         {}},
        {"base NullValue 0",
         [](TBIFiltros &f) {
             // With a NullValue set, null no longer drops the filter: 0 takes its place and is
             // bound, unlike in the case above.
             auto *x = f.AddFiltro(TBIFiltroBarCodeEdit::StaticClass());
             x->NullValue = Variant(0);
             return x;
         },
         Variant::null(),
         "= :BIF1",
         {"BIF1=" + Variant(0).debugText()}},
        {"empty text is a value",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroBarCodeEdit::StaticClass()); },
         Variant(QString()),
         "= :BIF1",
         {"BIF1=" + Variant(QString()).debugText()}},
        {"combo list of numbers",
         [](TBIFiltros &f) { return f.AddFiltro(TBiFiltroCompCombo::StaticClass()); },
         Variant("10,20,30"),
         "= :BIF1, :BIF2, :BIF3",
         {"BIF1=" + Variant("10").debugText(), "BIF2=" + Variant("20").debugText(),
          "BIF3=" + Variant("30").debugText()}},
        {"combo quoted list",
         [](TBIFiltros &f) { return f.AddFiltro(TBiFiltroCompCombo::StaticClass()); },
         Variant("'A','B'"),
         "= :BIF1, :BIF2",
         {"BIF1=" + Variant("A").debugText(), "BIF2=" + Variant("B").debugText()}},
        {"combo quoted comma and quote",
         [](TBIFiltros &f) { return f.AddFiltro(TBiFiltroCompCombo::StaticClass()); },
         Variant("'O''Brien, J', X"),
         "= :BIF1, :BIF2",
         {"BIF1=" + Variant("O'Brien, J").debugText(), "BIF2=" + Variant("X").debugText()}},
        {"combo single",
         [](TBIFiltros &f) { return f.AddFiltro(TBiFiltroCompCombo::StaticClass()); },
         Variant("ABC"),
         "= :BIF1",
         {"BIF1=" + Variant("ABC").debugText()}},
        {"text upper case",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompTextEdit::StaticClass()); },
         Variant(" ana "),
         "= :BIF1",
         {"BIF1=" + Variant("ANA").debugText()}},
        {"text like both, different",
         [](TBIFiltros &f) {
             // The value is put in upper case and then wrapped on both sides, so ana is bound as
             // %ANA%; the "different" operator turns LIKE into NOT LIKE. The wildcards travel in
             // the bound value, not in the SQL text.
             auto *x = static_cast<TBIFiltroCompTextEdit *>(
                 f.AddFiltro(TBIFiltroCompTextEdit::StaticClass()));
             x->Usar_Like_antes = x->Usar_Like_depois = true;
             x->SetSQLOperador(foDiferente);
             return x;
         },
         Variant("ana"),
         "NOT LIKE :BIF1",
         {"BIF1=" + Variant("%ANA%").debugText()}},
        {"text apostrophe screened",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompTextEdit::StaticClass()); },
         Variant("O'Brien"),
         "= :BIF1",
         {"BIF1=" + Variant(QString()).debugText()}},
        {"text select and from",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompTextEdit::StaticClass()); },
         Variant("select x from y"),
         "= :BIF1",
         {"BIF1=" + Variant(QString()).debugText()}},
        {"text select only",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompTextEdit::StaticClass()); },
         Variant("select x"),
         "= :BIF1",
         {"BIF1=" + Variant("SELECT X").debugText()}},
        {"numeric like after",
         [](TBIFiltros &f) {
             // A pattern is text, so the number 12 is bound as the string 12% and not as a number.
             auto *x = static_cast<TBIFiltroCompNumEdit *>(
                 f.AddFiltro(TBIFiltroCompNumEdit::StaticClass()));
             x->Usar_Like_depois = true;
             return x;
         },
         Variant(12),
         "LIKE :BIF1",
         {"BIF1=" + Variant("12%").debugText()}},
        {"checkbox",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompCheckBox::StaticClass()); },
         Variant("S"),
         "= :BIF1",
         {"BIF1=" + Variant("S").debugText()}},
        {"multi-select three records",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompListaMS::StaticClass()); },
         Variant("1,2,'X'"),
         "IN (:BIF1, :BIF2, :BIF3)",
         {"BIF1=" + Variant(1).debugText(), "BIF2=" + Variant(2).debugText(),
          "BIF3=" + Variant("X").debugText()}},
        {"multi-select composite keys, different",
         [](TBIFiltros &f) {
             // Each composite key becomes a tuple of its own while the numbering runs on across
             // them: the first key takes BIF1 and BIF2, the second BIF3 and BIF4. Unquoted parts
             // are bound as numbers, quoted ones as text.
             auto *x = f.AddFiltro(TBIFiltroCompListaMS::StaticClass());
             x->SetSQLOperador(foDiferente);
             return x;
         },
         Variant("(1,'X'),(2,'Y')"),
         "NOT IN ((:BIF1, :BIF2), (:BIF3, :BIF4))",
         {"BIF1=" + Variant(1).debugText(), "BIF2=" + Variant("X").debugText(),
          "BIF3=" + Variant(2).debugText(), "BIF4=" + Variant("Y").debugText()}},
        {"multi-select empty",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompListaMS::StaticClass()); },
         Variant(QString()),
         "",
         {}},
        {"period both ends",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompDateInterval::StaticClass()); },
         Variant("<1:01/03/2024/><2:31/03/2024/>"),
         "BETWEEN :BIF1 AND :BIF2",
         {"BIF1=" + dt(2024, 3, 1).debugText(), "BIF2=" + dt(2024, 3, 31, 23, 59, 59).debugText()}},
        {"period end only",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompDateInterval::StaticClass()); },
         Variant("<2:31/03/2024/>"),
         "<= :BIF1",
         {"BIF1=" + dt(2024, 3, 31, 23, 59, 59).debugText()}},
        {"period single date",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompDateInterval::StaticClass()); },
         Variant("05/06/2024"),
         "BETWEEN :BIF1 AND :BIF2",
         {"BIF1=" + dt(2024, 6, 5).debugText(), "BIF2=" + dt(2024, 6, 5, 23, 59, 59).debugText()}},
        {"period empty",
         [](TBIFiltros &f) { return f.AddFiltro(TBIFiltroCompDateInterval::StaticClass()); },
         Variant(QString()),
         "",
         {}},
        {"date end of month and day",
         [](TBIFiltros &f) {
             // The options form a bit set, and both apply: 14 February 2024 10:30 moves to the
             // month's last day, the 29th in a leap year, and then to 23:59:59.
             auto *x
                 = static_cast<TBIFiltroCompDate *>(f.AddFiltro(TBIFiltroCompDate::StaticClass()));
             x->SetConvertDateTime((1u << cdtMaiorDia) | (1u << cdtMaiorHora));
             return x;
         },
         dt(2024, 2, 14, 10, 30),
         "= :BIF1",
         {"BIF1=" + dt(2024, 2, 29, 23, 59, 59).debugText()}},
        {"date mask",
         [](TBIFiltros &f) {
             // With a mask the date is bound as formatted text, so 29 February 2024 becomes the
             // string 20240229 and not a date value.
             auto *x
                 = static_cast<TBIFiltroCompDate *>(f.AddFiltro(TBIFiltroCompDate::StaticClass()));
             x->Mascara = "yyyymmdd";
             return x;
         },
         dt(2024, 2, 29),
         "= :BIF1",
         {"BIF1=" + Variant("20240229").debugText()}},
    };
    for (const Case &c : cases) {
        // A new collection and a new bind list for each case keep the numbering at BIF1 and stop
        // settings from leaking into the next case.
        TBIFiltros f;
        TBIFiltro *filtro = c.make(f);
        TBIBindVariables binds;
        // This call also fills binds, so it must come before the comparison of the bound values.
        EXPECT_EQ(filtro->GetOperadorSQL(c.value, &binds), c.condition) << c.name;
        EXPECT_EQ(boundTexts(binds), c.bound) << c.name;
    }
}

TEST(FilterSql, LiteralFormsBindNothing)
{
    TBIFiltros f;
    auto *base = f.AddFiltro(TBIFiltroBarCodeEdit::StaticClass());
    // Without a bind list the text goes straight into the SQL, so it is quoted and its apostrophe
    // doubled.
    EXPECT_EQ(base->GetValorSQL(Variant("it's"), nullptr), "'it''s'");
    // The decimal separator must be a point, as SQL expects.
    EXPECT_EQ(base->GetValorSQL(Variant(1.5), nullptr), "1.5");
    EXPECT_EQ(base->GetValorSQL(Variant::null(), nullptr), "NULL");
    auto *combo = f.AddFiltro(TBiFiltroCompCombo::StaticClass());
    // The combo's list is already in literal form and comes back unchanged.
    EXPECT_EQ(combo->GetValorSQL(Variant("'A','B'"), nullptr), "'A','B'");
    TBIBindVariables binds;
    // Null is written as the word NULL even when a bind list is given, and takes no placeholder.
    EXPECT_EQ(base->GetValorSQL(Variant::null(), &binds), "NULL");
    EXPECT_EQ(binds.Count(), 0);
}

TEST(FilterSql, SelectionSwitchesToTuplesAbove998Commas)
{
    TBIFiltros f;
    auto *sel = static_cast<TBIFiltroComp_Selecao *>(
        f.AddFiltro(TBIFiltroComp_GruposMerc::StaticClass()));
    // Gives the numbers from 1 to n joined by commas, so n items hold n - 1 commas: list(3) is
    // "1,2,3".
    auto list = [](int n) {
        QStringList l;
        for (int i = 1; i <= n; ++i)
            l.append(QString::number(i));
        return l.join(',');
    };
    TBIBindVariables binds;
    // 999 items hold 998 commas, the largest count that still gives a plain list; the 1000 items
    // below hold 999 and switch to tuples.
    const QString plain = sel->GetValorSQL(Variant(list(999)), &binds);
    // The flag describes the latest GetValorSQL call, so it has to be read after that call.
    EXPECT_FALSE(sel->IsValorSQLTuplas);
    EXPECT_TRUE(plain.startsWith(":BIF1, :BIF2, "));
    // Without this the second call would add to the first 999 values, and neither the names nor
    // the count expected below would match.
    binds.Clear();
    const QString tuples = sel->GetValorSQL(Variant(list(1000)), &binds);
    EXPECT_TRUE(sel->IsValorSQLTuplas);
    // Each item is paired with a constant 0, so the other side of the comparison must be a pair as
    // well.
    EXPECT_TRUE(tuples.startsWith("(:BIF1, 0),(:BIF2, 0),"));
    // Only the items are bound; the zeros are literals, or the count would be 2000.
    EXPECT_EQ(binds.Count(), 1000);
    EXPECT_EQ(sel->GetValorSQL(Variant("1,2"), nullptr), "1,2");
}

TEST(FilterTexts, DisplayAndPrintTexts)
{
    TBIFiltros f;
    auto *cb
        = static_cast<TBIFiltroCompCheckBox *>(f.AddFiltro(TBIFiltroCompCheckBox::StaticClass()));
    // The same string is reused throughout: each call must replace its content, not add to it.
    QString t;
    cb->SetTextoImpressao(t, Variant("S"));
    EXPECT_EQ(t, "SI");
    cb->SetTextoImpressao(t, Variant("N"));
    EXPECT_EQ(t, "NO");
    // Only a ticked box is worth printing; both N and null leave the filter out.
    EXPECT_TRUE(cb->DeveImprimirFiltro(Variant("S")));
    EXPECT_FALSE(cb->DeveImprimirFiltro(Variant("N")));
    EXPECT_FALSE(cb->DeveImprimirFiltro(Variant::null()));
    // An empty check box is N rather than null.
    EXPECT_EQ(cb->GetEmptyValue(), Variant("N"));

    auto *ms
        = static_cast<TBIFiltroCompListaMS *>(f.AddFiltro(TBIFiltroCompListaMS::StaticClass()));
    // Lista supplies the noun of the text, and the count is padded to three digits, so 3 items
    // show as 003.
    ms->Lista = "CLIENTES";
    ms->SetDisplayText(t, Variant("1,2,3"));
    EXPECT_EQ(t, "<<SELECTED 003 CLIENTES>>");
    ms->SetDisplayText(t, Variant::null());
    EXPECT_EQ(t, "<<NO SELECTION>>");

    // This filter needs no Lista: it brings its own noun, and its texts are in Spanish.
    auto *sel = f.AddFiltro(TBIFiltroComp_GruposMerc::StaticClass());
    sel->SetDisplayText(t, Variant("1,2,3"));
    EXPECT_EQ(t, "<<SELECCIONADO 003 Grupos>>");
    sel->SetDisplayText(t, Variant::null());
    EXPECT_EQ(t, "<<SIN SELECCIÓN>>");

    auto *combo = static_cast<TBiFiltroCompCombo *>(f.AddFiltro(TBiFiltroCompCombo::StaticClass()));
    // The pair ties a label to a stored value, and printing shows the label in place of the value.
    combo->Items()->AddPair("Uno", Variant("1"));
    combo->SetTextoImpressao(t, Variant("1"));
    EXPECT_EQ(t, "Uno");

    auto *mandatory = f.AddFiltro(TBIFiltroBarCodeEdit::StaticClass());
    // A default alone does not change the empty value, which stays null until the filter is made
    // mandatory and then becomes 5.
    mandatory->SetValorPadrao(Variant(5));
    EXPECT_TRUE(mandatory->GetEmptyValue().isNull());
    mandatory->SetObrigatorio(true);
    EXPECT_EQ(mandatory->GetEmptyValue(), Variant(5));

    EXPECT_EQ(ContaSelecao(""), 0);
    EXPECT_EQ(ContaSelecao("7"), 1);
    // Commas inside parentheses belong to a composite key, so this text counts as 2 selections
    // although it holds three commas.
    EXPECT_EQ(ContaSelecao("(1,'X'),(2,'Y')"), 2);
    EXPECT_EQ(ContaSelecao("1,,2"), 1);

    auto *date = static_cast<TBIFiltroCompDate *>(f.AddFiltro(TBIFiltroCompDate::StaticClass()));
    // The two day options exclude each other; when both are given, only cdtMenorDia is kept.
    date->SetConvertDateTime((1u << cdtMenorDia) | (1u << cdtMaiorDia));
    EXPECT_EQ(date->ConverteDataEHora(), 1u << cdtMenorDia);
}
