/*
 * Checks the report model in memory: defaults, renaming, copying, change notifications, ordering
 * and the lines that validation writes. Notifications are counted by a lambda put in OnChange,
 * with the counter reset or noted where earlier steps may have raised it. Shared by the whole
 * process are the class registration, made before the first test, and the callback that tells
 * whether a list exists, which a test that sets it must clear again.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"

using namespace ostrivo;
using platform::rtl::Variant;

namespace {
// GoogleTest runs SetUp before the first test, so the report classes are registered whichever
// tests are selected.
struct Env : ::testing::Environment
{
    void SetUp() override { RegisterReportClasses(); }
};
// Runs while globals are initialised, before the tests start. GoogleTest takes ownership of the
// object, so it must not be deleted here.
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);
} // namespace

TEST(TBIReport, NewReportDefaults)
{
    TBIReport r;
    EXPECT_EQ(r.UID(), "");
    EXPECT_EQ(r.GetHashUID(), 0u);
    ASSERT_EQ(r.Queries()->Count(), 1);
    EXPECT_EQ(r.GetMainQuerie(), r.Queries()->GetItem(0));
    EXPECT_TRUE(r.GetMainQuerie()->MainQuerie());
    EXPECT_EQ(r.Filtros()->Count(), 0);
    EXPECT_EQ(r.Variaveis()->Count(), 0);
    EXPECT_EQ(r.Configs()->Tipo(), rtDinamico);
    EXPECT_TRUE(r.Configs()->Redimensionar());
    EXPECT_TRUE(r.Configs()->ConverteGraficoxMatricial);
    EXPECT_EQ(r.Configs()->GridGroupSummaryLayout, gslAlignWithColumns);
    EXPECT_TRUE(r.DataCriacao().isUnassigned());
}

// The hash shifts left by four bits and adds the next character: A is 65, then 65 * 16 + 66 = 1106
// for AB, and 1106 * 16 + 67 = 17763 for ABC. The long text passes 28 bits, where the top four
// bits are folded back in.
TEST(TBIReport, ElfHashAndNewUidRefreshTheHash)
{
    EXPECT_EQ(TBIReport::ELFHash("A"), 65u);
    EXPECT_EQ(TBIReport::ELFHash("ABC"), 17763u);
    EXPECT_EQ(TBIReport::ELFHash("0123456789ABCDEF0123456789ABCDEF"), 224197542u);
    TBIReport r;
    r.SetUID("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(r.GetHashUID(), 224197542u);
    r.CriaNovoUID();
    EXPECT_EQ(r.UID().size(), 32);
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(r.UID()).hasMatch());
    // A kept hash of the old UID would name another report: it follows the new UID.
    EXPECT_EQ(r.GetHashUID(), TBIReport::ELFHash(r.UID()));
}

// Setters here have side effects on neighbouring fields: a kind of rtDinamico clears TipoModelo,
// and turning Redimensionar on sets Width and Height to 0.
TEST(TBIReportConfig, WritersAndNotifications)
{
    TBIReportConfig c;
    int notes = 0;
    c.OnChange = [&](platform::rtti::TPersistent *s) {
        EXPECT_EQ(s, &c);
        ++notes;
    };
    c.TipoModelo = "M1";
    c.SetTipo(rtFRModelo);
    EXPECT_EQ(c.TipoModelo, "M1");
    c.SetTipo(rtFRModelo);
    c.SetTipo(rtDinamico);
    EXPECT_EQ(c.TipoModelo, "");
    c.TipoModelo = "M2";
    c.SetTipo(rtDinamico); // the kind does not change but TipoModelo is cleared
    EXPECT_EQ(c.TipoModelo, "");
    c.Width = 10;
    c.Height = 20;
    c.SetRedimensionar(false);
    EXPECT_EQ(c.Width, 10);
    c.SetRedimensionar(true);
    EXPECT_EQ(c.Width, 0);
    EXPECT_EQ(c.Height, 0);
    // Taken here because the number of notes sent by the steps above is not part of the check. The
    // three writers below must add one each, the string list included.
    const int before = notes;
    c.Proposito()->Add("line");
    c.SetDescricao("x");
    c.SetVersaoMinima("1.0.0");
    EXPECT_EQ(notes, before + 3);
    EXPECT_EQ(TBIReport::OpcoesToNumber(1u << roPersonalizado), 1u);
    EXPECT_EQ(TBIReport::NumberToOpcoes(1), 1u << roPersonalizado);
    EXPECT_EQ(TBIReport::NumberToOpcoes(0), 0u);
}

TEST(TBIQuerie, RenameAndToString)
{
    TBIReport r;
    TBIQuerie *main = r.GetMainQuerie();
    int notes = 0;
    main->OnChange = [&](platform::rtti::TPersistent *) {
        ++notes;
    };
    main->SetNome("");
    EXPECT_EQ(notes, 0);
    EXPECT_EQ(main->ToString(), "principal [TBIQuerie]");
    auto *second = r.Queries()->AddQuerie()->Querie();
    EXPECT_EQ(second->ToString(), " [TBIQuerie]");
    second->SetNome("Vendas");
    second->SetNome("Vendas2");
    // OldNome holds the name before the latest rename, not the one the query started with.
    EXPECT_EQ(second->OldNome(), "Vendas");
    EXPECT_EQ(r.Queries()->GetQueryByName("VENDAS2")->Querie(), second);
    EXPECT_EQ(r.Queries()->GetMainQuerie(), main);
}

// The caption follows the name until it is given a text of its own: it goes from A to B, but stays
// Total when the name becomes C.
TEST(TBICampo, NameCaptionFlagsAndKeyNames)
{
    TBICamposQuery campos;
    auto *a = campos.AddCampo("A");
    EXPECT_EQ(a->Descricao(), "A");
    a->SetNome("B");
    EXPECT_EQ(a->Descricao(), "B"); // the caption followed the name
    a->SetCaption("Total");
    a->SetNome("C");
    EXPECT_EQ(a->Descricao(), "Total");
    EXPECT_TRUE(a->IsVisivel());
    EXPECT_EQ(campos.GetCampo("c"), nullptr);
    EXPECT_EQ(campos.GetCampo("C"), a);

    TBICamposQuery k;
    k.AddCampo("A")->SetFlag(TBICampo::fKey, true);
    k.AddCampo("B");
    k.AddCampo("C")->SetFlag(TBICampo::fKey, true);
    EXPECT_EQ(k.GetKeyFieldNames(), "A;C");
    EXPECT_EQ(k.GetKeyFieldNamesL().size(), 2u);
    EXPECT_EQ(TBICamposQuery().GetKeyFieldNames(), "");
}

// If Assign copied the listener too, changes to the copy would be reported to whoever listens to
// the source. The nested options are changed as well, since their notes could reach the source by
// a separate path.
TEST(TBICampo, ACopyDoesNotNotifyTheSourcesListener)
{
    TBICamposQuery campos;
    auto *src = campos.AddCampo("A");
    auto *dst = campos.AddCampo("B");
    int sourceNotes = 0;
    src->OnChange = [&](platform::rtti::TPersistent *) {
        ++sourceNotes;
    };
    src->TipoCampo()->RecriaOpcao(tcNumero);
    sourceNotes = 0;
    dst->Assign(*src);
    EXPECT_EQ(dst->Nome(), "A");
    ASSERT_NE(dst->TipoCampo()->Opcoes(), nullptr);
    EXPECT_EQ(dst->TipoCampo()->Opcoes()->GetTipo(), tcNumero);
    dst->SetCaption("changed");
    dst->TipoCampo()->RecriaOpcao(tcTexto);
    EXPECT_EQ(sourceNotes, 0);
    EXPECT_THROW(dst->Assign(TBIQuerie()), platform::rtti::EConvertError);
}

// RecriaOpcao switches the options to the new kind but carries the alignment over. A number
// created by itself is right-aligned, so the left alignment of l can only come from the old text
// options.
TEST(TBICamposTipo, KindChangesKeepAlignments)
{
    TBICamposTipo t(tcTexto, true);
    t.Opcoes()->SetAlignmentHorz(taRightJustify);
    t.RecriaOpcao(tcNumero);
    EXPECT_EQ(t.Opcoes()->GetTipo(), tcNumero);
    EXPECT_EQ(t.Opcoes()->AlignmentHorz(), taRightJustify);
    TBICamposTipo l(tcTexto, true);
    l.RecriaOpcao(tcNumero); // a left-aligned text becomes a left-aligned number
    EXPECT_EQ(l.Opcoes()->AlignmentHorz(), taLeftJustify);
    EXPECT_EQ(TBICamposTipoOpcoesNumero().AlignmentHorz(), taRightJustify);
    TBICamposTipoOpcoesDataHora d;
    d.Kind = ckDateTime;
    EXPECT_EQ(d.GetDisplayFormat(), "DD/MM/YYYY HH:NN:SS");
    EXPECT_EQ(TBICamposTipo::OracleTypeToTipoCampo(TFieldType::ftTimeStamp), tcDataHora);
    EXPECT_EQ(TBICamposTipo::OracleTypeToTipoCampo(TFieldType::ftBoolean), tcTexto);
    EXPECT_EQ(TBICamposTipo::OracleTypeToTipoCampo(TFieldType::ftFMTBcd), tcNumero);
    EXPECT_EQ(TBICamposTipo::OracleTypeToTipoCampo(TFieldType::ftWideMemo), tcMemo);
}

// Names are trimmed and inner spaces become underscores. Clashes ignore case and add _V2 until the
// name is free: the last cliente meets cliente, then CLIENTE_V2, and ends as cliente_V2_V2.
TEST(TBIVariavel, NamingRules)
{
    TBIVariaveis vars;
    auto *a = vars.AdicionaVariavel("  data inicio ");
    EXPECT_EQ(a->Nome(), "data_inicio");
    auto *b = vars.AdicionaVariavel("cliente");
    EXPECT_EQ(vars.AdicionaVariavel("CLIENTE")->Nome(), "CLIENTE_V2");
    EXPECT_EQ(vars.AdicionaVariavel("cliente")->Nome(), "cliente_V2_V2");
    int notes = 0;
    b->OnChange = [&](platform::rtti::TPersistent *) {
        ++notes;
    };
    b->SetNome("cliente");
    b->SetNome("   ");
    EXPECT_EQ(b->Nome(), "cliente");
    EXPECT_EQ(notes, 0);
    EXPECT_EQ(b->ToString(), "cliente [TBIVariavel]");
    b->ValorPadrao = Variant(10);
    EXPECT_EQ(b->BuscaValorPadrao(), Variant(10));
    EXPECT_TRUE(a->BuscaValorPadrao().isNull());
}

// Both variables sit in the same collection, yet the copy takes the name a without a suffix. The
// listener stays with the source, so the later change to dst adds nothing to its count.
TEST(TBIVariavel, ACopyKeepsItsOwnListener)
{
    TBIVariaveis vars;
    auto *src = vars.AdicionaVariavel("a");
    auto *dst = vars.AdicionaVariavel("b");
    int sourceNotes = 0;
    src->OnChange = [&](platform::rtti::TPersistent *) {
        ++sourceNotes;
    };
    src->SetQuerie("q");
    sourceNotes = 0;
    dst->Assign(*src);
    EXPECT_EQ(dst->Querie(), "q");
    EXPECT_EQ(dst->Nome(), "a");
    dst->SetQuerieCampo("f");
    EXPECT_EQ(sourceNotes, 0);
}

// A colon inside quotes or comments, or doubled as a cast, starts no variable. In the fourth row
// the line comment ends at the newline, so d is found after it. A variable used twice is listed
// twice, in order of use.
TEST(VariablesUsedInSql, SkipsQuotedTextCommentsAndCasts)
{
    struct Case
    {
        QString sql;
        QStringList used;
    } cases[] = {
        {"select * from t where a = :Cliente and b = :x_1", {"Cliente", "x_1"}},
        {"select to_char(d, 'HH24:MI') from t", {}},
        {"select a::date, b::numeric(10,2) from t where c = :p", {"p"}},
        {"select \"a:b\" from t -- :c\n where d = :d /* :e */", {"d"}},
        {"select ':' || :v from t where x = :v", {"v", "v"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VariablesUsedInSql(c.sql), c.used) << c.sql.toStdString();
}

// A deleted filter's default number is not reused: with filtro002 gone, the next is filtro003.
// Renaming a master updates the filters that name it with the same case, so d1 moves from A to B
// while d2 keeps a.
TEST(TBIFiltro, CaptionsIdsAndMasterRename)
{
    TBIFiltros f;
    auto *a = f.AddFiltro(TBIFiltroCompTextEdit::StaticClass());
    auto *b = f.AddFiltro(TBIFiltroCompTextEdit::StaticClass());
    EXPECT_EQ(a->Caption(), "filtro001");
    EXPECT_EQ(b->Caption(), "filtro002");
    f.Delete(1);
    EXPECT_EQ(f.AddFiltro(TBIFiltroCompTextEdit::StaticClass())->Caption(), "filtro003");

    TBIFiltros g;
    auto *master = g.AddFiltro(TBIFiltroCompLista::StaticClass());
    master->SetCaption("A");
    auto *d1 = static_cast<TBIFiltroCompLista *>(g.AddFiltro(TBIFiltroCompLista::StaticClass()));
    auto *d2 = static_cast<TBIFiltroCompLista *>(g.AddFiltro(TBIFiltroCompLista::StaticClass()));
    d1->SetMestre("A");
    d2->SetMestre("a");
    master->SetCaption("B");
    EXPECT_EQ(d1->Mestre(), "B");
    EXPECT_EQ(d2->Mestre(), "a");
    EXPECT_EQ(master->OldCaption(), "A");
    EXPECT_EQ(master->GetFiltros(), QStringList({d1->Caption(), d2->Caption()}));
}

TEST(TBIRegFiltros, KindsInTheirFixedOrder)
{
    const QStringList expected = {"ComboBox",      "Lista-Lookup",
                                  "Frame",         "Lista-MultiSel.",
                                  "CheckBox",      "TextEdit",
                                  "Código Barras", "Grupos Merc. MS",
                                  "Fecha/Hora",    "Periodo (Fecha.Ini/Fin)",
                                  "NumericEdit"};
    // Read by the same index as expected, so a new kind must be added at the same place in both
    // lists.
    const std::vector<int> pictures = {27, 28, 44, 29, 30, 31, 36, 34, 32, 35, 33};
    TBIRegFiltros &r = TBIRegFiltros::Reg();
    ASSERT_EQ(r.Count(), expected.size());
    TBIFiltros f;
    for (int i = 0; i < r.Count(); ++i) {
        EXPECT_EQ(r.Caption(i), expected[i]);
        auto *filtro = f.AddFiltro(*r.GetItem(i));
        EXPECT_EQ(filtro->GetImageIndex(), pictures[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(filtro->ToString(), filtro->Caption() + " [" + expected[i] + "]");
    }
    EXPECT_EQ(r.Pesquisa(QString("tbifiltrocomptextedit")), &TBIFiltroCompTextEdit::StaticClass());
    EXPECT_EQ(r.Pesquisa(TBIFiltro::StaticClass()), "");
    // The loop added 11 filters, so this one is number 12. The registry has no caption for the
    // base class, which leaves the brackets empty.
    EXPECT_EQ(f.AddFiltro(TBIFiltro::StaticClass())->ToString(), "filtro012 []");
}

TEST(FilterDefaults, KindsChangeTheBaseDefaults)
{
    TBIFiltros f;
    auto *base = f.AddFiltro(TBIFiltroCompTextEdit::StaticClass());
    EXPECT_EQ(base->EmptyText, "<< TODOS >>");
    EXPECT_TRUE(base->ImprimirFiltro);
    EXPECT_TRUE(base->Visible());
    EXPECT_EQ(static_cast<TBIFiltroCompTextEdit *>(base)->CharCase, ecUpperCase);
    auto *cb
        = static_cast<TBIFiltroCompCheckBox *>(f.AddFiltro(TBIFiltroCompCheckBox::StaticClass()));
    // The check box starts with a value of its own, N, which differs from the S used for checked.
    EXPECT_EQ(cb->ValorPadrao(), Variant("N"));
    EXPECT_EQ(cb->EmptyText, "");
    EXPECT_EQ(cb->ValueChecked, Variant("S"));
    EXPECT_EQ(f.AddFiltro(TBIFiltroCompDate::StaticClass())->EmptyText, "");
    EXPECT_EQ(f.AddFiltro(TBIFiltroCompDateInterval::StaticClass())->EmptyText, "");
    EXPECT_EQ(f.AddFiltro(TBIFiltroBarCodeEdit::StaticClass())->EmptyText, "");
    EXPECT_EQ(static_cast<TBIFiltroCompNumEdit *>(f.AddFiltro(TBIFiltroCompNumEdit::StaticClass()))
                  ->Mascara,
              ",0.00;,0.00");
}

// ---- validation messages ----

namespace {

QStringList validate(TBIReport &r)
{
    TBIErros erros;
    r.Valida(&erros, "BI", 0);
    return erros.Lines();
}

// Gives a query the least it needs to pass: some SQL and an acceptable name. Add appends, so a
// case can put more SQL after it.
void validQuery(TBIQuerie *q, const QString &name)
{
    q->SQL()->Add("select 1 from dual");
    q->SetNome(name);
}

} // namespace

// Each case fills two fresh reports, one to compare the lines, the other to check that Valida with
// a null collector returns true exactly when no lines were expected. In the failing cases an empty
// line closes the list.
TEST(Valida, MessagesByCase)
{
    struct Case
    {
        const char *name;
        std::function<void(TBIReport &)> setup;
        QStringList lines;
    } cases[] = {
        {"valid", [](TBIReport &r) { validQuery(r.GetMainQuerie(), "q"); }, {}},
        {"empty SQL",
         [](TBIReport &r) {
             r.GetMainQuerie()->SQL()->SetText("   \r\n  ");
             r.GetMainQuerie()->SetNome("q1");
         },
         {" Querie [q1]:  SQL debe ser completado.\r\n\r\n", ""}},
        {"bad names",
         [](TBIReport &r) {
             // A leading digit and a dot are refused, a leading underscore is not: _ventas2
             // produces no line.
             validQuery(r.GetMainQuerie(), "1vendas");
             validQuery(r.Queries()->AddQuerie()->Querie(), "ventas.mes");
             validQuery(r.Queries()->AddQuerie()->Querie(), "_ventas2");
         },
         {" Querie [1vendas]:  No posee un nombre válido.\r\n\r\n",
          " Querie [ventas.mes]:  No posee un nombre válido.\r\n\r\n", ""}},
        {"combo field without items",
         [](TBIReport &r) {
             validQuery(r.GetMainQuerie(), "q");
             r.GetMainQuerie()->Campos()->AddCampo("F")->TipoCampo()->RecriaOpcao(tcCombo);
         },
         {" Querie [q]:  Campo [F]: No contiene ítems.\r\n\r\n", ""}},
        {"undeclared variable and bad variable name",
         [](TBIReport &r) {
             validQuery(r.GetMainQuerie(), "q");
             // Cliente matches the declared CLIENTE because case is ignored, so MI is the one
             // reported.
             r.GetMainQuerie()->SQL()->Add("where a = :Cliente and b = :MI");
             r.Variaveis()->AdicionaVariavel("CLIENTE");
             r.Variaveis()->AdicionaVariavel("2nd");
         },
         {" Variable [2nd]: Invalid name",
          "Query [q]: Used variable \"MI\", but it is not declared.", ""}},
        {"filters fail first and stop the checks",
         [](TBIReport &r) {
             // The main query is left unfilled, yet no line about it is expected, because filter
             // errors end the validation before the queries are reached.
             r.Filtros()->AddFiltro(TBiFiltroCompCombo::StaticClass());
             auto *c = static_cast<TBiFiltroCompCombo *>(
                 r.Filtros()->AddFiltro(TBiFiltroCompCombo::StaticClass()));
             c->Items()->AddPair("x", Variant::null());
             static_cast<TBIFiltroCompLista *>(
                 r.Filtros()->AddFiltro(TBIFiltroCompLista::StaticClass()))
                 ->Lista
                 = " ";
         },
         {" Filtro [filtro001]: No posee ítems.",
          " Filtro [filtro002]: Existen ítems sin Valor o Descripción.",
          " Filtro [filtro003]: Una Lista debe ser informada.", ""}},
    };
    for (const Case &c : cases) {
        TBIReport r;
        c.setup(r);
        EXPECT_EQ(validate(r), c.lines) << c.name;
        TBIReport again;
        c.setup(again);
        EXPECT_EQ(again.Valida(nullptr, "BI", 0), c.lines.isEmpty()) << c.name;
    }
}

// The callback that looks up a list may throw. Valida turns that into a line and returns normally,
// without the closing empty line. With the second callback just L exists, so X is reported as
// missing.
TEST(Valida, AnErrorRaisedByACheckBecomesALine)
{
    TBIFiltroListaGenerica::SetListaExiste([](const QString &, const QString &, int) -> bool {
        throw platform::rtti::ERttiError("connection refused");
    });
    TBIReport r;
    static_cast<TBIFiltroCompLista *>(r.Filtros()->AddFiltro(TBIFiltroCompLista::StaticClass()))
        ->Lista
        = "L";
    EXPECT_EQ(validate(r),
              QStringList({" No fue posible validar el Informe: connection refused\r\n"}));
    TBIFiltroListaGenerica::SetListaExiste(
        [](const QString &l, const QString &, int) { return l == "L"; });
    TBIReport r2;
    validQuery(r2.GetMainQuerie(), "q");
    static_cast<TBIFiltroCompLista *>(r2.Filtros()->AddFiltro(TBIFiltroCompLista::StaticClass()))
        ->Lista
        = "X";
    EXPECT_EQ(validate(r2),
              QStringList({" Filtro [filtro001]: La Lista [X] informada no existe.", ""}));
    // The callback is static and would outlive the test; an empty one is set so that later tests
    // do not call it.
    TBIFiltroListaGenerica::SetListaExiste({});
}

// Widths are held up by the minimum, and the minimum by 20: a width of 30 becomes 50, a minimum of
// 5 becomes 20. With no band index set, EffectiveBandColIndex gives back its argument, 3.
TEST(GridColumnPosition, WidthRulesAndOrdering)
{
    TBIGridColumnPosition p;
    p.SetMinWidth(50);
    p.SetWidth(30);
    EXPECT_EQ(p.Width(), 50);
    p.SetMinWidth(5);
    EXPECT_EQ(p.MinWidth(), 20);
    EXPECT_EQ(p.EffectiveBandColIndex(3), 3);

    TBICamposQuery campos;
    auto *a = campos.AddCampo("A");
    auto *b = campos.AddCampo("B");
    auto *c = campos.AddCampo("C");
    a->TipoCampo()->GridColumnPosition()->SetGroupIndex(1);
    b->TipoCampo()->GridColumnPosition()->SetGroupIndex(0);
    // C has no group and comes first, then B with group 0 and A with group 1, the reverse of the
    // order in which they were added.
    campos.OrdenaCampos(true);
    EXPECT_EQ(campos.CampoQuery(0), c);
    EXPECT_EQ(campos.CampoQuery(1), b);
    EXPECT_EQ(campos.CampoQuery(2), a);

    TBIColunasValues cols;
    TBIGridColumnPosition data, row, hidden;
    data.SetPV_Area(faData);
    row.SetPV_Area(faRow);
    cols.IncluiColuna("data", true, data);
    cols.IncluiColuna("row", true, row);
    cols.IncluiColuna("hidden", false, data);
    // The hidden entry has the same area as data, so being hidden is what puts it first; the
    // visible ones follow, the row area before the data area.
    cols.OrdenaColunas(false);
    EXPECT_EQ(cols.Coluna(0)->Nome, "hidden");
    EXPECT_EQ(cols.Coluna(1)->Nome, "row");
    EXPECT_EQ(cols.Coluna(2)->Nome, "data");
}

// Clone writes into its argument: b receives the fetch size 50 from a but keeps its own
// tiMatricial. Assign refuses an object of another config class.
TEST(TBIPerformanceConfig, CloneLeavesThePrintTypeAlone)
{
    TBIPerformanceConfig a, b;
    a.NumeroRegistrosPorFetch = 50;
    a.TipoImpressao = tiGrafico;
    b.TipoImpressao = tiMatricial;
    a.Clone(b);
    EXPECT_EQ(b.NumeroRegistrosPorFetch, 50);
    EXPECT_EQ(b.TipoImpressao, tiMatricial);
    EXPECT_THROW(b.Assign(TBIFastReportConfig()), platform::rtti::EConvertError);
}
