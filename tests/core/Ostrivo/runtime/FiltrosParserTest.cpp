// The filter parser's run-time state: values and flags with their events, validation, the
// master -> detail cascade, a bound filter panel, and the filter-script events.

#include <gtest/gtest.h>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIFiltrosScript.h"
#include "core/Ostrivo/runtime/UBIVariaveisParser.h"
#include "framework/Rotinas/UTessamoPrivileges.h"

using namespace ostrivo;
using platform::rtl::Variant;

namespace {

// The tests create filters from their StaticClass, so registration has to be finished before the
// first of them runs.
struct Env : ::testing::Environment
{
    void SetUp() override { RegisterReportClasses(); }
};
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

TBIFiltro *add(TBIReport &r, const platform::rtti::ClassInfo &kind, const QString &caption)
{
    TBIFiltro *f = r.Filtros()->AddFiltro(kind);
    f->SetCaption(caption);
    return f;
}

// The cast holds because the object is created as a TBIFiltroCompLista just here. mestre is the
// caption of the master filter, and an empty text means the list has none.
TBIFiltroListaGenerica *addLista(TBIReport &r, const QString &caption, const QString &mestre)
{
    auto *f
        = static_cast<TBIFiltroListaGenerica *>(add(r, TBIFiltroCompLista::StaticClass(), caption));
    f->SetMestre(mestre);
    return f;
}

// Builds a parser over a report and records what it reports, in order, as short texts that tests
// can compare. The callbacks capture this, so the object has to stay where it was built; moving it
// would leave them pointing at the old place.
struct Parsed
{
    std::unique_ptr<TBIFiltrosParser> parser;
    QStringList messages;
    QStringList events;

    explicit Parsed(TBIReport &r, TBIVariaveisParser *vars = nullptr)
    {
        parser = std::make_unique<TBIFiltrosParser>(r.Filtros(), r.CodigoFiltros(), false, vars,
                                                    "BI", 0);
        // The callbacks are attached after construction, so whatever the constructor itself raises
        // is not recorded.
        parser->OnMessage = [this](const QString &t, TBIMsgKind k) {
            messages << (k == TBIMsgKind::Erro ? "E:" : "I:") + t;
        };
        parser->OnItemPropsChangeEx = [this](TBIFiltrosParserItem *i, TPropsChangeExKind k) {
            // The event kind is used directly as the index, so these names must keep the order of
            // the enum values 0 to 2.
            static const char *names[] = {"valor", "obrigatorio", "enabled"};
            events << i->Caption() + ":" + names[k];
        };
        parser->OnItemPropsFocus = [this](TBIFiltrosParserItem *i) {
            events << "focus:" + i->Caption();
        };
    }
    // An unknown caption gives nullptr, so a mistyped caption in a test ends in a null dereference
    // and not in a failed expectation.
    TBIFiltrosParserItem *operator[](const QString &c) const { return parser->GetFiltro(c); }
};

// Call it before building Parsed: the parser's constructor compiles the script, so a text set
// later would not be the one that runs.
void setScript(TBIReport &r, const QString &text)
{
    r.CodigoFiltros()->SourceCode()->SetText(text);
}

// Plays the bound filter panel. Values are looked up by the item's exact caption, and a caption
// without an entry reads as null, which is how a test makes an editor look empty. Focus requests
// are recorded and combo values are ignored.
struct FakePanel : IBIFiltrosContainer
{
    std::map<QString, Variant> values;
    QStringList focused;
    bool EditoresCriados() const override { return true; }
    Variant getValuebyParseItem(TBIFiltrosParserItem *item) override
    {
        auto it = values.find(item->Caption());
        return it == values.end() ? Variant::null() : it->second;
    }
    void setFocus(const QString &caption) override { focused << caption; }
    void SetComboValues(const QString &, const std::vector<std::pair<QString, Variant>> &) override
    {
    }
};

} // namespace

TEST(FiltrosParser, ItemsStartFromTheDefinition)
{
    TBIReport r;
    TBIFiltro *a = add(r, TBIFiltroCompNumEdit::StaticClass(), "A");
    a->SetValorPadrao(Variant::fromInteger(7));
    a->SetObrigatorio(true);
    // The captions differ just in case, so both lookups below must land on item 0, while this one
    // stays reachable by index.
    add(r, TBIFiltroCompTextEdit::StaticClass(), "a")->SetVisible(false); // same caption
    add(r, TBIFiltroCompDate::StaticClass(), "D");
    Parsed p(r);
    EXPECT_EQ(p["a"], p.parser->Item(0)); // lookups find the first
    EXPECT_EQ(p["A"]->GetValor(), Variant::fromInteger(7));
    EXPECT_EQ(p["A"]->Value(), Variant::fromInteger(7));
    EXPECT_TRUE(p["A"]->GetObrigatorio());
    EXPECT_TRUE(p["A"]->GetEnabled());
    EXPECT_FALSE(p.parser->Item(1)->GetVisible());
    EXPECT_EQ(p["A"]->Tipo(), 5);
    EXPECT_EQ(p["D"]->Tipo(), 7);
    EXPECT_EQ(p.parser->Item(1)->Tipo(), 256);
    EXPECT_EQ(p["nada"], nullptr);

    // Clearing sets null and does not go back to the default of 7, and it raises no change event.
    p.parser->LimpaFiltros();
    EXPECT_TRUE(p["A"]->GetValor().isNull());
    EXPECT_TRUE(p.events.isEmpty());
}

TEST(FiltrosParser, PropertyWritesRaiseEventsOnlyOnChange)
{
    TBIReport r;
    add(r, TBIFiltroCompCheckBox::StaticClass(), "Chk");
    add(r, TBIFiltroCompNumEdit::StaticClass(), "N");
    Parsed p(r);
    p["N"]->SetValor(Variant::fromInteger(1));
    p["N"]->SetValor(Variant::fromInteger(1)); // same value: nothing
    // Equality of variants includes their kind, so Integer 1 and Double 1.0 differ although the
    // numbers are equal. That makes two value events out of three writes.
    p["N"]->SetValor(Variant(1.0)); // other kind: a change
    p["N"]->SetObrigatorio(true);
    p["N"]->SetObrigatorio(true);
    EXPECT_EQ(p.events, (QStringList {"N:valor", "N:valor", "N:obrigatorio"}));

    p.events.clear();
    // Gives the check box something to lose; without it, disabling would have no value change to
    // report. The event of this write is dropped on the next line.
    p["Chk"]->SetValor(Variant("S"));
    p.events.clear();
    p["Chk"]->SetEnabled(false); // cleared to the kind's empty value, then the flag event
    EXPECT_EQ(p["Chk"]->GetValor(), Variant("N"));
    EXPECT_EQ(p.events, (QStringList {"Chk:valor", "Chk:enabled"}));
}

TEST(FiltrosParser, LookupsAndBulkOperations)
{
    TBIReport r;
    add(r, TBIFiltroEditFrame::StaticClass(), "Frame");
    TBIFiltro *m = add(r, TBIFiltroCompNumEdit::StaticClass(), "Oblig");
    m->SetObrigatorio(true);
    // CampoReferencia is a second key for finding an item, again compared without regard to case.
    add(r, TBIFiltroCompNumEdit::StaticClass(), "Ref")->CampoReferencia = "C.COD";
    Parsed p(r);

    // A frame filter stores its code as an integer, so the text "12" becomes 12. Text that is no
    // number, such as "doce", becomes 0 and raises no error.
    p["Frame"]->SetNewValue(Variant("12"));
    EXPECT_EQ(p.parser->GetParseItem("frame")->NewValue(), Variant::fromInteger(12));
    p["Frame"]->SetNewValue(Variant("doce"));
    EXPECT_EQ(p.parser->GetParseItem("FRAME")->NewValue(), Variant::fromInteger(0));
    EXPECT_EQ(p.parser->GetParseItemByCampoRef("c.cod"), p["Ref"]);

    EXPECT_FALSE(p.parser->allInvisible());
    p["Frame"]->SetVisible(false);
    p["Ref"]->SetVisible(false);
    // Oblig is still visible here, but a visible mandatory filter does not count against
    // allInvisible.
    EXPECT_TRUE(p.parser->allInvisible()); // only the mandatory one is visible

    // The second argument is the item to leave untouched, so Oblig stays enabled. The nullptr
    // passed to ObrigatorioAll exempts nobody.
    p.parser->EnableAll(false, p["Oblig"]);
    EXPECT_TRUE(p["Oblig"]->GetEnabled());
    EXPECT_FALSE(p["Ref"]->GetEnabled());
    p.parser->ObrigatorioAll(true, nullptr);
    EXPECT_TRUE(p["Ref"]->GetObrigatorio());
}

TEST(FiltrosParser, ComboChoicesFromPairs)
{
    TBIReport r;
    auto *combo
        = static_cast<TBiFiltroCompCombo *>(add(r, TBiFiltroCompCombo::StaticClass(), "Combo"));
    combo->Items()->AddPair("old", Variant::fromInteger(0));
    add(r, TBIFiltroCompNumEdit::StaticClass(), "N");
    Parsed p(r);
    // The list is read as description, value, description, value. The five entries make the pairs
    // A=1 and B=2, the trailing "C" has no value and is dropped, and the "old" choice is replaced,
    // not kept in front.
    p.parser->SetValues(p["Combo"],
                        {Variant("A"), Variant::fromInteger(1), Variant("B"),
                         Variant::fromInteger(2), Variant("C")});
    ASSERT_EQ(combo->Items()->Count(), 2);
    EXPECT_EQ(combo->Items()->Item(0)->Descricao, "A");
    EXPECT_EQ(combo->Items()->Item(1)->Valor, Variant::fromInteger(2));
    p.parser->SetValues(p["N"], {Variant("X"), Variant::fromInteger(1)}); // not a combo: nothing
}

TEST(FiltrosParser, ValidationStopsAtTheFirstMissingFilter)
{
    // Items are checked in the order they were added. Libre is empty too but not mandatory, so
    // Primero is the first to fail, and it alone gets a message and the focus.
    TBIReport r;
    add(r, TBIFiltroCompNumEdit::StaticClass(), "Libre");
    add(r, TBIFiltroCompNumEdit::StaticClass(), "Primero")->SetObrigatorio(true);
    add(r, TBIFiltroCompTextEdit::StaticClass(), "Segundo")->SetObrigatorio(true);
    add(r, TBIFiltroEditFrame::StaticClass(), "Frame")->SetObrigatorio(true);
    Parsed p(r);
    EXPECT_FALSE(p.parser->ValidaFiltros());
    EXPECT_EQ(p.messages, QStringList {"I:The Filter Primero must be completed!"});
    EXPECT_EQ(p.events, QStringList {"focus:Primero"});

    p["Primero"]->SetNewValue(Variant::fromInteger(1));
    // An empty text counts as not filled, just like null.
    p["Segundo"]->SetNewValue(Variant(QString()));
    p.messages.clear();
    EXPECT_FALSE(p.parser->ValidaFiltros());
    EXPECT_EQ(p.messages, QStringList {"I:The Filter Segundo must be completed!"});

    p["Segundo"]->SetNewValue(Variant("x"));
    p["Frame"]->SetNewValue(Variant("0")); // a frame with code 0 is empty
    EXPECT_FALSE(p.parser->ValidaFiltros());
    p["Frame"]->SetNewValue(Variant("3"));
    EXPECT_TRUE(p.parser->ValidaFiltros());

    TBIReport empty;
    // With no filters there is nothing to miss. The temporary Parsed lives until the end of the
    // full expression, so its callbacks stay valid during the call.
    EXPECT_TRUE(Parsed(empty).parser->ValidaFiltros());
}

TEST(FiltrosParser, MasterDetailCascade)
{
    // The chain is Pais, Ciudad, Barrio. Ciudad names its master in capitals, so masters too are
    // matched without regard to case, and Otro stands outside the chain.
    TBIReport r;
    add(r, TBIFiltroCompNumEdit::StaticClass(), "Pais");
    addLista(r, "Ciudad", "PAIS");
    addLista(r, "Barrio", "Ciudad");
    addLista(r, "Otro", "");
    Parsed p(r);
    QStringList reloads;
    // The hook gets the detail list, the master's new value and the connection name, here the "BI"
    // given to the parser's constructor. The recorded text keeps all three, so a reload with the
    // wrong value shows up.
    p.parser->ApplyMestreValue
        = [&](TBIFiltroListaGenerica *d, const Variant &v, const QString &c) {
              reloads << d->Caption() + "<-" + v.debugText() + "@" + c;
          };
    // All three start at 9, so a cleared detail can be told from one that the cascade never
    // reached.
    for (const char *c : {"Ciudad", "Barrio", "Otro"})
        p[c]->SetNewValue(Variant::fromInteger(9));

    // RepoChange takes the path of an edit: Pais becomes 595, Ciudad is reloaded for 595 and
    // cleared, and that change in turn reloads Barrio for null.
    p["Pais"]->RepoChange(Variant::fromInteger(595));
    EXPECT_EQ(p["Pais"]->GetValor(), Variant::fromInteger(595));
    EXPECT_TRUE(p["Ciudad"]->GetValor().isNull());
    EXPECT_TRUE(p["Barrio"]->GetValor().isNull()); // the chain cascades
    EXPECT_EQ(p["Otro"]->GetValor(), Variant::fromInteger(9));
    EXPECT_EQ(reloads, (QStringList {"Ciudad<-Integer(595)@BI", "Barrio<-Null@BI"}));
    EXPECT_EQ(p.parser->GetMestre(p["Barrio"]), p["Ciudad"]);
    EXPECT_EQ(p.parser->GetMestre(p["Otro"]), nullptr);

    // While updating: the lists still reload, the detail values stay.
    reloads.clear();
    p["Ciudad"]->SetNewValue(Variant::fromInteger(1));
    // Inside the update bracket Ciudad keeps its 1. As its value does not change, the cascade ends
    // there and Barrio is not reloaded, which leaves a single entry in reloads.
    p.parser->BeginUpdate();
    p["Pais"]->RepoChange(Variant::fromInteger(54));
    p.parser->EndUpdate();
    EXPECT_EQ(p["Ciudad"]->GetValor(), Variant::fromInteger(1));
    EXPECT_EQ(reloads, QStringList {"Ciudad<-Integer(54)@BI"});
}

TEST(FiltrosParser, MastersInARingDoNotCascadeForever)
{
    TBIReport r;
    addLista(r, "A", "B");
    addLista(r, "B", "A");
    Parsed p(r);
    int reloads = 0;
    p.parser->ApplyMestreValue = [&](auto *, const Variant &, const QString &) {
        ++reloads;
    };
    // Each list is the other's master, so a change of A reaches B and comes back to A. The count
    // of 2 shows that the cascade ends once it has gone round the ring.
    p["A"]->RepoChange(Variant::fromInteger(1));
    EXPECT_EQ(reloads, 2);
}

TEST(FiltrosParser, PanelValuesAndMandatoryAbort)
{
    TBIReport r;
    add(r, TBIFiltroCompNumEdit::StaticClass(), "Visible");
    add(r, TBIFiltroCompNumEdit::StaticClass(), "Oculto")->SetVisible(false);
    add(r, TBIFiltroCompNumEdit::StaticClass(), "Oblig")->SetObrigatorio(true);
    Parsed p(r);
    FakePanel panel;
    panel.values["Visible"] = Variant::fromInteger(1);
    panel.values["Oculto"] = Variant::fromInteger(2);
    panel.values["Oblig"] = Variant::fromInteger(3);
    // From here the parser takes its values from the panel. The panel belongs to the test and the
    // parser just points to it, so it is detached again further down.
    p.parser->FContainer = &panel;
    // Neither this 99 nor the panel's 2 may survive, because an invisible filter is read as empty.
    p["Oculto"]->SetNewValue(Variant::fromInteger(99));

    const QString sql
        = R"(&<name="Visible" filtro="V"/> &<name="Oculto" filtro="O"/> &<name="Oblig" filtro="B"/>)";
    // Only filters with a value take a bind number. Oculto turns into an SQL comment and uses
    // none, so Oblig gets BIF2 and not BIF3.
    EXPECT_EQ(p.parser->TransformSQL(sql), "AND V = :BIF1 -- Oculto es nulo AND B = :BIF2");
    EXPECT_EQ(p["Visible"]->Value(), Variant::fromInteger(1));
    EXPECT_TRUE(p["Oculto"]->GetValor().isNull()); // invisible: cleared

    // The panel now answers null for a mandatory filter. The expansion reports it, puts the focus
    // on its editor and gives up with EAbort, so no SQL text is returned.
    panel.values.erase("Oblig");
    EXPECT_THROW(p.parser->TransformSQL(sql), EAbort);
    EXPECT_EQ(p.messages, QStringList {"I:The filter Oblig must be filled!"});
    EXPECT_EQ(panel.focused, QStringList {"Oblig"});

    // Without a panel (the report service) the parser's own values are used.
    p.parser->FContainer = nullptr;
    p["Oblig"]->SetNewValue(Variant::fromInteger(5));
    // With result="valor" the tag expands to the bare placeholder, without AND or a column.
    // Numbering starts again at BIF1 for each expansion, and BindVariables holds the values of the
    // latest one.
    EXPECT_EQ(p.parser->TransformSQL(R"(&<name="Oblig" result="valor"/>)"), ":BIF1");
    EXPECT_EQ(p.parser->BindVariables()[0].Value, Variant::fromInteger(5));
}

// ---- filter-script events ----

TEST(FiltroScript, OnChangeRunsAndCanChangeOtherFilters)
{
    TBIReport r;
    TBIFiltro *a = add(r, TBIFiltroCompNumEdit::StaticClass(), "A");
    // The blanks around the name are deliberate: the procedure must be found all the same.
    a->Eventos()->OnChange = " AOnChange ";
    add(r, TBIFiltroCompNumEdit::StaticClass(), "B")->Eventos()->OnChange = "BOnChange";
    add(r, TBIFiltroCompNumEdit::StaticClass(), "C");
    r.Variaveis()->AdicionaVariavel("V")->OrigemDosDados = voAplicacao;
    // The main block sets Contador to 0 when the script starts, and AOnChange then touches its own
    // filter, two others and a report variable. NoUsada is there to cause a compiler hint, and
    // GetFiltro('nada') = nil is true, which makes C mandatory.
    setScript(r, R"(var
  Contador: Integer;
  NoUsada: Integer;

procedure AOnChange(AFiltro: TFiltro);
begin
  Contador := Contador + 1;
  AFiltro.Valor := AFiltro.Valor + 1;
  f.GetFiltro('B').Enabled := False;
  f.GetFiltro('C').Valor := 10;
  f.GetFiltro('C').Obrigatorio := f.GetFiltro('nada') = nil;
  f.SetVariavel('V', Contador);
end;

procedure BOnChange(AFiltro: TFiltro);
begin
  ShowMessage('B changed');
end;

begin
  Contador := 0;
end.
)");
    TBIVariaveisParser vars(r.Variaveis(), r.Queries());
    Parsed p(r, &vars); // the unused variable is only a hint
    ASSERT_NE(p.parser->Script(), nullptr);
    EXPECT_TRUE(p.parser->Script()->Messages().join("\n").contains("NoUsada"));

    // SetValor does not run the script's OnChange; RepoChange, used for A on the next line, does.
    p["B"]->SetValor(Variant::fromInteger(4));
    p["A"]->RepoChange(Variant::fromInteger(1));
    // The edit stores 1 and the handler adds 1, giving 2. If the assignment inside the handler
    // started it again, the value would keep growing.
    EXPECT_EQ(p["A"]->GetValor().toDouble(), 2); // set by its own handler, no re-entry
    EXPECT_FALSE(p["B"]->GetEnabled());
    EXPECT_TRUE(p["B"]->GetValor().isNull());
    EXPECT_EQ(p["C"]->GetValor().toDouble(), 10);
    EXPECT_TRUE(p["C"]->GetObrigatorio());
    // Contador was copied into V after one increment from 0, so 1 proves that the handler ran
    // exactly once.
    EXPECT_EQ(vars.GetVariable("V").toDouble(), 1);
    // Disabling B from the script clears its 4, and that change does not run BOnChange either, or
    // its ShowMessage would be listed here.
    EXPECT_TRUE(p.messages.isEmpty()); // setting B's value ran no script event
    EXPECT_FALSE(p["A"]->RunningScript);
}

TEST(FiltroScript, OnValidateRefusesAValue)
{
    // Each filter covers one case: N has a working handler, M names a procedure without the two
    // var parameters, R divides by zero, and S names a procedure that the script does not have.
    TBIReport r;
    add(r, TBIFiltroCompNumEdit::StaticClass(), "N")->Eventos()->OnValidate = "NValida";
    add(r, TBIFiltroCompNumEdit::StaticClass(), "M")->Eventos()->OnValidate = "MalaCabecera";
    add(r, TBIFiltroCompNumEdit::StaticClass(), "R")->Eventos()->OnValidate = "Revienta";
    add(r, TBIFiltroCompNumEdit::StaticClass(), "S")->Eventos()->OnValidate = "NoExiste";
    setScript(r, R"(
procedure NValida(AFiltro: TFiltro; var ErrorText: String; var Error: Boolean);
begin
  if AFiltro.Valor > 100 then
  begin
    ErrorText := 'Too big';
    Error := True;
  end;
end;

procedure MalaCabecera(AFiltro: TFiltro);
begin
end;

procedure Revienta(AFiltro: TFiltro; var ErrorText: String; var Error: Boolean);
var x: Integer;
begin
  x := 0;
  x := 1 div x;
end;
)");
    Parsed p(r);
    p["N"]->SetNewValue(Variant::fromInteger(500));
    // The 7 and the "editor text" are markers that show what RepoValidate overwrites. The value
    // tested is the new value 500: it is above 100, so the handler sets Error, its text goes out
    // through OnMessage and errorText comes back empty.
    Variant display = Variant::fromInteger(7);
    QString errorText = "editor text";
    bool error = false;
    p["N"]->RepoValidate(display, errorText, error);
    EXPECT_TRUE(error);
    EXPECT_TRUE(errorText.isEmpty()); // the editor shows nothing of its own
    EXPECT_EQ(display, Variant::fromInteger(500)); // the edit is refused
    EXPECT_EQ(p.messages, QStringList {"E:Too big"});

    p["N"]->SetNewValue(Variant::fromInteger(50));
    p["S"]->SetNewValue(Variant::fromInteger(1));
    // M and R are still null here, and a null value does not make their handlers refuse.
    EXPECT_TRUE(p.parser->ValidaFiltros()); // a missing procedure is skipped

    // A heading that does not fit, and a run-time error, refuse the value (fail closed).
    for (const char *c : {"M", "R"}) {
        SCOPED_TRACE(c);
        p.messages.clear();
        // Both are emptied first so that just the one under test holds a value. Otherwise M's
        // refusal from the first round would also stop the second, and the single message could
        // not be tied to R.
        p["M"]->SetNewValue(Variant::null());
        p["R"]->SetNewValue(Variant::null());
        p[c]->SetNewValue(Variant::fromInteger(1));
        EXPECT_FALSE(p.parser->ValidaFiltros());
        ASSERT_EQ(p.messages.size(), 1);
        EXPECT_TRUE(p.messages[0].startsWith("E:")) << p.messages[0].toStdString();
    }
}

TEST(FiltroScript, CompileErrorStopsTheParser)
{
    TBIReport r;
    add(r, TBIFiltroCompNumEdit::StaticClass(), "N");
    // Foo is not declared and stands on the third line of the text, which is the 3 that the
    // message has to name.
    setScript(r, "procedure X(AFiltro: TFiltro);\nbegin\n  Foo := 1;\nend;\n");
    try {
        // The constructor itself throws, so there is no half-built parser to use after a script
        // error. FAIL is reached if the script compiles after all.
        Parsed p(r);
        FAIL() << "compiled";
    } catch (const framework::EAssertionFailed &e) {
        EXPECT_TRUE(e.message.startsWith("Compilador: [Error] (3:")) << e.what();
        EXPECT_TRUE(e.message.endsWith("Error en la compilación")) << e.what();
    }
}
