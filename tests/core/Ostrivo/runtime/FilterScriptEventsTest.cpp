// Editing event names in the designer: procedures created, renamed and listed in the script.

#include <gtest/gtest.h>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/runtime/UBIFilterScriptEvents.h"
#include "platform/rtti/Persistent.h"

using namespace ostrivo;

namespace {

// googletest calls SetUp once before the first test of the program, so the report classes are
// registered before a test builds a TBIReport.
struct Env : ::testing::Environment
{
    void SetUp() override { RegisterReportClasses(); }
};
// The initializer runs before main, which is how the environment gets in without a custom main.
// googletest takes ownership of the object, so nothing here deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

// GetCode hands out a reference, so the handler edits the very list that the test fills and
// compares. Each caret request is appended, and carets.last() is the newest one.
struct FakeEditor : IBIEventosGUIHandler
{
    platform::rtti::TStringList code;
    QList<std::pair<int, int>> carets;
    platform::rtti::TStringList &GetCode() override { return code; }
    void SetCodeFocus(int col, int line) override { carets << std::make_pair(col, line); }
};

// The type name chooses the parameter list: this one gives (AFiltro: TFiltro), while the validate
// type adds the two var parameters ErrorText and Error.
const TBIEventoPropInfo onChange {"OnChange", kTBIFiltroEventosNotify};
const TBIEventoPropInfo onValidate {"OnValidate", kTBIFiltroEventosNotifyValidate};

} // namespace

TEST(EventosHandler, DefaultNamesFromTheCaption)
{
    struct Case
    {
        QString caption;
        QString expected;
    };
    const Case cases[] = {
        {"Data de Emissão", "Data_de_EmissaoOnChange"},
        {"2 Via", "P2_ViaOnChange"},
        {"Cliente (código)", "Cliente_codigoOnChange"},
    };
    // Blanks become underscores, accents and parentheses go, and a leading digit gets a P in
    // front, since a Pascal identifier cannot start with a digit: "2 Via" gives P2_Via.
    for (const auto &c : cases) {
        EXPECT_EQ(TBIEventosHandler::MakeMethodName(c.caption) + "OnChange", c.expected)
            << c.caption.toStdString();
    }
    EXPECT_EQ(TBIEventosHandler::Accent("ÀÆçÜ|º"), "AacU³ø");
}

TEST(EventosHandler, NewNameCreatesTheProcedureBeforeTheMainBlock)
{
    TBIReport r;
    TBIFiltro *f = r.Filtros()->AddFiltro(TBIFiltroCompNumEdit::StaticClass());
    f->SetCaption("Cliente");
    FakeEditor ed;
    ed.code.SetLines({"var x: Integer;", "begin", "  x := 1;", "end."});
    TBIEventosHandler h(&ed);

    // The name is passed in and out: empty on entry, it comes back as the caption plus the event
    // name.
    QString name;
    h.DoEditarEvento(f->Eventos(), onChange, name, QString());
    EXPECT_EQ(name, "ClienteOnChange");
    EXPECT_EQ(ed.code.Lines(),
              (QStringList {"var x: Integer;", "procedure ClienteOnChange(AFiltro: TFiltro);",
                            "begin", "", "end;", "", "begin", "  x := 1;", "end."}));
    // Column 3, line = heading index + 3. The heading is at index 1, so the line is 4, which
    // counted from one is the blank line between begin and end.
    EXPECT_EQ(ed.carets.last(), std::make_pair(3, 4));

    // An existing procedure is only shown.
    const QStringList before = ed.code.Lines();
    // The lower-case spelling still finds ClienteOnChange, so no second procedure is added.
    QString same = "clienteonchange";
    h.DoEditarEvento(f->Eventos(), onChange, same, QString());
    EXPECT_EQ(ed.code.Lines(), before);
    EXPECT_EQ(ed.carets.last(), std::make_pair(3, 4));

    // A cleared name leaves the procedure.
    QString cleared;
    h.DoEditarEvento(f->Eventos(), onChange, cleared, "ClienteOnChange");
    EXPECT_EQ(ed.code.Lines(), before);
}

TEST(EventosHandler, ScriptWithoutMainBlockGetsOne)
{
    FakeEditor ed;
    // The "end." inside the braces must not be taken for the end of a main block.
    ed.code.SetLines(
        {"{", "  end. in a comment", "}", "procedure A(AFiltro: TFiltro);", "begin", "end;"});
    TBIEventosHandler h(&ed);
    QString name = "Nuevo";
    // The name is already given, so no filter is needed to derive one and null can be passed.
    h.DoEditarEvento(nullptr, onChange, name, QString());
    EXPECT_EQ(ed.code.Lines(),
              (QStringList {"{", "  end. in a comment", "}", "procedure A(AFiltro: TFiltro);",
                            "begin", "end;", "procedure Nuevo(AFiltro: TFiltro);", "begin", "",
                            "end;", "", "begin ", "", "end. "}));
}

TEST(EventosHandler, RenameMovesTheHeadingUnlessTheNameIsTaken)
{
    FakeEditor ed;
    ed.code.SetLines({"procedure Viejo(AFiltro: TFiltro);", "begin", "end;",
                      "procedure Otro(AFiltro: TFiltro);", "begin", "end;",
                      "procedure  DosBlancos(AFiltro: TFiltro);", "begin", "end;", "begin",
                      "end."});
    TBIEventosHandler h(&ed);

    QString taken = "Otro";
    h.DoEditarEvento(nullptr, onChange, taken, "Viejo");
    EXPECT_EQ(ed.code[0], "procedure Viejo(AFiltro: TFiltro);");
    EXPECT_EQ(ed.carets.last(), std::make_pair(3, 6)); // the existing Otro

    QString nuevo = "Nuevo";
    h.DoEditarEvento(nullptr, onChange, nuevo, "VIEJO");
    EXPECT_EQ(ed.code[0], "procedure Nuevo(AFiltro: TFiltro);");

    // The two blanks after "procedure" defeat the heading search, and a rename that cannot find
    // its old heading leaves the script alone.
    EXPECT_EQ(TBIEventosHandler::LocateEventHandler(ed.code.Lines(), "DosBlancos"), -1);
    const QStringList before = ed.code.Lines();
    QString x = "Z";
    h.DoEditarEvento(nullptr, onChange, x, "DosBlancos"); // not found: nothing changes
    EXPECT_EQ(ed.code.Lines(), before);
}

TEST(EventosHandler, DropDownListsOnlyFittingProcedures)
{
    FakeEditor ed;
    // Letter case is ignored when parameters are compared, so Valida fits. Otra has the right var
    // parameters but an Integer first, and is left out of both lists.
    ed.code.SetLines(
        {"procedure Valida(AFILTRO: TFiltro; VAR ErrorText: String; var Error: Boolean);", "begin",
         "end;", "procedure Cambia(AFiltro: TFiltro);", "begin", "end;",
         "procedure Otra(A: Integer; var ErrorText: String; var Error: Boolean);", "begin", "end;",
         "begin", "end."});
    TBIEventosHandler h(&ed);
    EXPECT_EQ(h.GetListaEventos(onValidate), QStringList {"Valida"});
    EXPECT_EQ(h.GetListaEventos(onChange), QStringList {"Cambia"});
    // An unknown event type has no parameters to offer and yields an empty list, not an error.
    EXPECT_EQ(TBIEventosHandler::GetParams({"OnX", "TUnknownEvent"}), "();");
}
