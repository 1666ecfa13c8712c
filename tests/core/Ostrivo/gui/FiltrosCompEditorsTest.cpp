// Cell editors of the built-in filter kinds: what each shows for a value, what a user's action
// hands back through the binding, and which kinds refuse to make an editor.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/filters/UBIFiltroDateIntervalContainer.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "core/Ostrivo/gui/filters/UBIListaDadosStorage.h"
#include "core/Ostrivo/storage/UBILista.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "platform/rtl/DateTimeUtils.h"

using namespace ostrivo;
using namespace ostrivo::gui;
using platform::rtl::Variant;
namespace rtl = platform::rtl;

namespace {

// Holds the one QApplication of the test program, since no widget can be made without it, and
// registers the filter kinds before any test asks for one.
struct Env : ::testing::Environment
{
    void SetUp() override
    {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so these
        // have to be static rather than locals that vanish when SetUp returns.
        static int argc = 1;
        static char name[] = "ostrivo_gui_tests";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        RegisterBuiltInFiltros();
    }
    // Ends the application while the test run is still in progress, not during the destruction of
    // static objects.
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};
// The initialiser runs before main, so the environment is in place when the tests start.
// Googletest takes ownership of the object and deletes it.
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

// Day plus time of day in one number; without a time it is midnight, which is what a date-only
// editor is expected to give back.
Variant date(int y, int m, int d, int hh = 0, int nn = 0, int ss = 0)
{
    return Variant::fromDateTime(rtl::EncodeDate(y, m, d) + rtl::EncodeTime(hh, nn, ss, 0));
}

// Records every value the editor hands to its binding.
struct Sink
{
    // Current is what the editor reads and written is what it hands back, in order. A write does
    // not change current, so a test that needs the editor to start from a value sets current
    // before bind.
    std::vector<Variant> written;
    Variant current = Variant::null();
    void bind(TBIFiltroCellEditor &e)
    {
        // Both lambdas hold this, so a bound Sink has to stay at its address.
        e.Bind([this] { return current; }, [this](const Variant &v) { written.push_back(v); });
    }
};

// The filter is created by fs from T's own class, which makes the cast right; callers use the
// pointer while fs is alive and do not delete it.
template<typename T> T *make(TBIFiltros &fs)
{
    return static_cast<T *>(fs.AddFiltro(T::StaticClass()));
}

// A lookup list of codes and names, the code being the key.
TBIListaDados listaPaises()
{
    // The order of the rows is chosen to expose wrong sorting: as text 9 would come after 10 and
    // 100, and a comparison by case would put "alpha" after "Zeta". OCULTO is neither key nor
    // shown, to prove that such a column stays out of the editor.
    TBIListaDados d;
    d.Colunas = {{"CODIGO", "Código", true, true},
                 {"NOME", "Nombre", false, true},
                 {"OCULTO", "", false, false}};
    d.Linhas = {{Variant(10), Variant("Zeta"), Variant("x")},
                {Variant(9), Variant("alpha"), Variant("y")},
                {Variant(100), Variant("Beta"), Variant("z")}};
    return d;
}

// The loader checks connection and id at each call, so any test that loads through it also proves
// that the editor passed on its context. The rows are captured by copy. If masters is given, it
// receives one entry per load, so its size is the number of loads; it has to outlive the context.
TBIFiltroEditorContext contextWith(TBIListaDados dados, std::vector<Variant> *masters = nullptr)
{
    TBIFiltroEditorContext c;
    c.ConnectionName = "REMOTO";
    c.IdConexao = 7;
    c.Loader = [dados, masters](const TBIFiltroListaGenerica &, const QString &conn, int id,
                                const Variant &mestre) -> std::optional<TBIListaDados> {
        EXPECT_EQ(conn, "REMOTO");
        EXPECT_EQ(id, 7);
        if (masters)
            masters->push_back(mestre);
        return dados;
    };
    return c;
}

// Reads through the combo's own model, so the rows come in the order shown to the user and not in
// that of the source.
QStringList proxyColumn(QComboBox *combo, int column)
{
    QStringList out;
    for (int r = 0; r < combo->model()->rowCount(); ++r)
        out << combo->model()->index(r, column).data().toString();
    return out;
}

} // namespace

TEST(FiltroEditorPattern, RegionalPatternsBecomeQtPatterns)
{
    // Letters change by meaning: "mm" between day and year becomes "MM", "nn" becomes "mm", and
    // "hh" becomes "HH", the 24-hour form. The quoted T is literal text and has to come through as
    // it is.
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"dd/mm/yyyy", "dd/MM/yyyy"},
        {"dd/mm/yyyy hh:nn:ss", "dd/MM/yyyy HH:mm:ss"},
        {"hh:mm", "HH:mm"}, // "m" after an hour is minutes
        {"yyyy-mm-dd'T'hh:nn", "yyyy-MM-dd'T'HH:mm"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QtDateTimePattern(c.in), c.out) << c.in;
}

TEST(FiltroEditorFactory, EachKindGetsItsEditorOrAClearError)
{
    TBIFiltros fs;
    const TBIFiltroEditorContext ctx = contextWith(listaPaises());
    QWidget parent;
    // The factory returns the base type, so the dynamic_cast is the check; a wrong kind gives
    // null. The parent widget owns the editors, which is why none is deleted here.
    EXPECT_TRUE(dynamic_cast<TBIFiltroComboEditor *>(
        CriaRepositorio(*make<TBiFiltroCompCombo>(fs), ctx, &parent)));
    EXPECT_TRUE(dynamic_cast<TBIFiltroCheckBoxEditor *>(
        CriaRepositorio(*make<TBIFiltroCompCheckBox>(fs), ctx, &parent)));
    EXPECT_TRUE(dynamic_cast<TBIFiltroDateEditor *>(
        CriaRepositorio(*make<TBIFiltroCompDate>(fs), ctx, &parent)));
    EXPECT_TRUE(dynamic_cast<TBIFiltroDateIntervalEditor *>(
        CriaRepositorio(*make<TBIFiltroCompDateInterval>(fs), ctx, &parent)));
    EXPECT_TRUE(dynamic_cast<TBIFiltroLookupEditor *>(
        CriaRepositorio(*make<TBIFiltroCompLista>(fs), ctx, &parent)));
    EXPECT_TRUE(dynamic_cast<TBIFiltroButtonEditor *>(
        CriaRepositorio(*make<TBIFiltroComp_GruposMerc>(fs), ctx, &parent)));
    EXPECT_TRUE(dynamic_cast<TBIFiltroTextEditor *>(
        CriaRepositorio(*make<TBIFiltroCompTextEdit>(fs), ctx, &parent)));
    EXPECT_TRUE(dynamic_cast<TBIFiltroNumEditor *>(
        CriaRepositorio(*make<TBIFiltroCompNumEdit>(fs), ctx, &parent)));
    EXPECT_TRUE(dynamic_cast<TBIFiltroBarCodeEditor *>(
        CriaRepositorio(*make<TBIFiltroBarCodeEdit>(fs), ctx, &parent)));
    // One direct child for each of the nine kinds above. Deeper levels are left out because
    // editors have inner widgets of their own.
    EXPECT_EQ(
        parent.findChildren<TBIFiltroCellEditor *>(QString(), Qt::FindDirectChildrenOnly).size(),
        9);

    // A kind without an editor names the filter and its kind.
    TBIFiltro *plain = fs.AddFiltro(TBIFiltro::StaticClass());
    plain->SetCaption("Cliente");
    try {
        CriaRepositorio(*plain, ctx, &parent);
        FAIL() << "no error";
    } catch (const EBIFiltroEditor &e) {
        EXPECT_TRUE(e.message.contains("Cliente [")) << e.message.toStdString();
    }
}

TEST(FiltroEditorFactory, MultiSelectLoadsItsListThenStops)
{
    TBIFiltros fs;
    auto *ms = make<TBIFiltroCompListaMS>(fs);
    std::vector<Variant> loads;
    QWidget parent;
    // The single load recorded below shows that the list is fetched before the refusal.
    EXPECT_THROW(CriaRepositorio(*ms, contextWith(listaPaises(), &loads), &parent),
                 EBIFiltroEditor);
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_TRUE(parent.findChildren<QWidget *>().isEmpty()) << "no half-made editor is left";
}

TEST(FiltroEditorFactory, MissingListFailsWithTheListAndFilterNames)
{
    TBIFiltros fs;
    auto *lista = make<TBIFiltroCompLista>(fs);
    lista->SetCaption("Pais");
    lista->Lista = "PAISES";
    // This loader exists but finds nothing, which is reported as a failed assertion naming list,
    // caption and kind. The context without any loader, at the end of the test, is a different
    // error: EBIFiltroEditor.
    TBIFiltroEditorContext ctx;
    ctx.Loader = [](auto &&...) {
        return std::optional<TBIListaDados>();
    };
    try {
        CriaRepositorio(*lista, ctx);
        FAIL() << "no error";
    } catch (const framework::EAssertionFailed &e) {
        EXPECT_EQ(e.message,
                  "La Lista [PAISES] proporcionada al Filtro: Pais [Lista-Lookup] no fue "
                  "encontrada!");
    }
    EXPECT_THROW(CriaRepositorio(*lista, TBIFiltroEditorContext {}), EBIFiltroEditor)
        << "no loader";
}

TEST(FiltroComboEditor, ShowsDescriptionsSortedAndStoresValues)
{
    TBIFiltros fs;
    auto *combo = make<TBiFiltroCompCombo>(fs);
    // The stored values are a text, a number and a text with commas, so each has to come back with
    // its own type and unsplit. "centro" in lower case would sort last if case counted.
    combo->Items()->AddPair("Norte", Variant("N"));
    combo->Items()->AddPair("centro", Variant(2));
    combo->Items()->AddPair("Sur", Variant("10,20,30"));
    TBIFiltroComboEditor editor(*combo, nullptr);
    Sink sink;
    // Set before bind, because binding makes the editor show the current value at once.
    sink.current = Variant(2);
    sink.bind(editor);

    QStringList shown;
    for (int i = 0; i < editor.Combo()->count(); ++i)
        shown << editor.Combo()->itemText(i);
    EXPECT_EQ(shown, QStringList({"centro", "Norte", "Sur"})) << "sorted without case";
    EXPECT_EQ(editor.Combo()->currentText(), "centro");
    EXPECT_TRUE(sink.written.empty()) << "showing a value is not a user change";

    // Down goes from "centro" at index 0 to "Norte" at 1, and the second press to "Sur" at 2; each
    // step is written at once, without Enter.
    QTest::keyClick(editor.Combo(), Qt::Key_Down);
    ASSERT_EQ(sink.written.size(), 1u);
    EXPECT_EQ(sink.written.back(), Variant("N"));
    QTest::keyClick(editor.Combo(), Qt::Key_Down);
    EXPECT_EQ(sink.written.back(), Variant("10,20,30")) << "the stored value, not the text";

    // Backspace removes the choice as a whole and writes null.
    QTest::keyClick(editor.Combo(), Qt::Key_Backspace);
    EXPECT_TRUE(sink.written.back().isNull());
    EXPECT_EQ(editor.Combo()->currentIndex(), -1);

    // A value outside the items leaves the combo without a choice; it is not kept in the
    // background.
    editor.SetEditValue(Variant("no such value"));
    EXPECT_TRUE(editor.EditValue().isNull());
}

TEST(FiltroCheckBoxEditor, TwoStatesWithTheFiltersValues)
{
    TBIFiltros fs;
    auto *check = make<TBIFiltroCompCheckBox>(fs);
    // Numbers replace the kind's own values, so the results below show that the editor takes them
    // from the filter.
    check->ValueChecked = Variant(1);
    check->ValueUnChecked = Variant(0);
    TBIFiltroCheckBoxEditor editor(*check, nullptr);
    EXPECT_FALSE(editor.CheckBox()->isTristate());
    Sink sink;
    sink.bind(editor);
    // Null stays null in EditValue although the box can show it only as unchecked.
    EXPECT_TRUE(editor.EditValue().isNull());
    EXPECT_FALSE(editor.CheckBox()->isChecked());

    // From unchecked, three presses give checked, unchecked, checked: 1, 0, 1. With two states no
    // press returns to null.
    QTest::keyClick(editor.CheckBox(), Qt::Key_Space);
    QTest::keyClick(editor.CheckBox(), Qt::Key_Space);
    QTest::keyClick(editor.CheckBox(), Qt::Key_Space);
    EXPECT_EQ(sink.written, (std::vector<Variant> {Variant(1), Variant(0), Variant(1)}));

    // True counts as equal to the checked value 1, and "x", which is neither value, shows as
    // unchecked.
    const struct
    {
        Variant value;
        bool checked;
    } cases[]
        = {{Variant(1), true}, {Variant(0), false}, {Variant(true), true}, {Variant("x"), false}};
    for (const auto &c : cases) {
        editor.SetEditValue(c.value);
        EXPECT_EQ(editor.CheckBox()->isChecked(), c.checked) << c.value.debugText().toStdString();
    }
    // Still the three key presses: SetEditValue changes the box without writing to the binding.
    EXPECT_EQ(sink.written.size(), 3u);
}

TEST(FiltroDateEditor, DateOnlyOrDateAndTime)
{
    TBIFiltros fs;
    auto *d = make<TBIFiltroCompDate>(fs);
    {
        // This editor's scope ends before DataEHora is changed, so each setting is tried on an
        // editor built with it.
        TBIFiltroDateEditor editor(*d, nullptr);
        EXPECT_EQ(editor.DateEdit()->displayFormat(), "dd/MM/yyyy");
        editor.SetEditValue(date(2024, 2, 14, 10, 30));
        EXPECT_EQ(editor.EditValue(), date(2024, 2, 14)) << "the time is dropped";
        EXPECT_EQ(editor.DateEdit()->Text(), "14/02/2024");
    }
    d->DataEHora = true;
    TBIFiltroDateEditor editor(*d, nullptr);
    EXPECT_EQ(editor.DateEdit()->displayFormat(), "dd/MM/yyyy HH:mm:ss");
    Sink sink;
    sink.current = date(2024, 2, 14, 10, 30);
    sink.bind(editor);
    EXPECT_EQ(editor.EditValue(), date(2024, 2, 14, 10, 30));
    EXPECT_TRUE(sink.written.empty());

    // Changes the day and leaves the time alone: 10:30 is still there in the written value.
    editor.DateEdit()->setDate(QDate(2024, 2, 29));
    ASSERT_EQ(sink.written.size(), 1u);
    EXPECT_EQ(sink.written.back(), date(2024, 2, 29, 10, 30));

    // Delete empties the editor and writes null, not a zero date.
    QTest::keyClick(editor.DateEdit(), Qt::Key_Delete);
    EXPECT_TRUE(sink.written.back().isNull());
    EXPECT_TRUE(editor.EditValue().isNull());
    EXPECT_EQ(editor.DateEdit()->Text(), "");

    // A text that cannot be read as a date replaces the value with null instead of raising an
    // error.
    editor.SetEditValue(Variant("not a date"));
    EXPECT_TRUE(editor.EditValue().isNull());
}

TEST(FiltroDateIntervalEditor, ShowsTheIntervalInWords)
{
    TBIFiltros fs;
    auto *p = make<TBIFiltroCompDateInterval>(fs);
    TBIFiltroDateIntervalEditor editor(*p, nullptr);
    // A single tag leaves the interval open on the other side, and a plain date without tags
    // counts as both ends. An unreadable date shows nothing, just like an empty text.
    const struct
    {
        const char *value, *shown;
    } cases[] = {
        {"<1:01/03/2024/><2:31/03/2024/>", "De 01/03/2024 hasta 31/03/2024"},
        {"<1:01/03/2024/>", "A partir de 01/03/2024"},
        {"<2:07/06/2024/>", "Anterior a 07/06/2024"},
        {"05/06/2024", "De 05/06/2024 hasta 05/06/2024"},
        {"<1:xx/>", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        editor.SetEditValue(Variant(c.value));
        EXPECT_EQ(editor.LineEdit()->text(), c.shown) << c.value;
    }
    editor.SetEditValue(Variant::null());
    EXPECT_EQ(editor.LineEdit()->text(), "") << "the kind's empty text";
}

TEST(FiltroDateIntervalEditor, PopupEditsBothEndsAndPostsOnlyOnOk)
{
    TBIFiltros fs;
    auto *p = make<TBIFiltroCompDateInterval>(fs);
    TBIFiltroDateIntervalEditor editor(*p, nullptr);
    Sink sink;
    sink.current = Variant("<1:01/03/2024/><2:31/03/2024/>");
    sink.bind(editor);
    TBIFiltroDateIntervalContainer *popup = editor.Popup();

    // Opening the popup splits the stored text into the two date editors; from here on they are a
    // working copy until OK.
    editor.ShowPopup();
    EXPECT_EQ(popup->edDataInicial->Value(), date(2024, 3, 1));
    EXPECT_EQ(popup->edDataFinal->Value(), date(2024, 3, 31));

    // A start after the end drags the end along; an end before the start drags the start.
    popup->edDataInicial->setDate(QDate(2024, 4, 5));
    // The end was 31/03, before the new start 05/04, so it moves up to the start and the interval
    // never runs backwards.
    EXPECT_EQ(popup->edDataFinal->Value(), date(2024, 4, 5));
    popup->edDataFinal->setDate(QDate(2024, 4, 1));
    // The same in the other direction: the end goes back to 01/04 and takes the start of 05/04
    // with it.
    EXPECT_EQ(popup->edDataInicial->Value(), date(2024, 4, 1));

    popup->btnCancel->click();
    EXPECT_TRUE(sink.written.empty());
    EXPECT_EQ(editor.EditValue(), Variant("<1:01/03/2024/><2:31/03/2024/>"));

    editor.ShowPopup(); // the unconfirmed edits are gone
    EXPECT_EQ(popup->edDataInicial->Value(), date(2024, 3, 1));
    // An empty end drops tag 2 from the text and leaves the start untouched; dragging applies to
    // two given dates.
    popup->edDataFinal->SetValue(Variant::null());
    popup->btnOK->click();
    ASSERT_EQ(sink.written.size(), 1u);
    EXPECT_EQ(sink.written.back(), Variant("<1:01/03/2024/>"));
    EXPECT_EQ(editor.LineEdit()->text(), "A partir de 01/03/2024");
    EXPECT_FALSE(popup->isVisible());

    editor.ShowPopup();
    // Empties the dates without writing or closing anything; the Enter that follows is what posts.
    popup->btnClear->click();
    EXPECT_TRUE(popup->edDataInicial->IsNull());
    QTest::keyClick(popup->edDataFinal, Qt::Key_Return); // Enter in the end date is OK
    EXPECT_EQ(sink.written.back(), Variant("")) << "Clear then OK stores the empty text";

    QTest::keyClick(editor.LineEdit(), Qt::Key_Backspace);
    EXPECT_EQ(sink.written.size(), 2u) << "Backspace does not touch the value";
    // Delete on the closed editor writes null, whereas Clear followed by OK wrote an empty text:
    // two different values that both show no interval.
    QTest::keyClick(editor.LineEdit(), Qt::Key_Delete);
    EXPECT_TRUE(sink.written.back().isNull());
}

TEST(FiltroLookupEditor, ColumnsKeysAndFirstColumnSorted)
{
    TBIFiltros fs;
    auto *lista = make<TBIFiltroCompLista>(fs);
    QWidget parent;
    auto *editor = dynamic_cast<TBIFiltroLookupEditor *>(
        CriaRepositorio(*lista, contextWith(listaPaises()), &parent));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->KeyFieldNames(), "CODIGO");
    QAbstractItemModel *m = editor->Combo()->model();
    // The data has three columns; OCULTO is not flagged as shown and is therefore left out of the
    // model.
    ASSERT_EQ(m->columnCount(), 2) << "one column per list field";
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Código");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Nombre");
    EXPECT_FALSE(editor->View()->horizontalHeader()->isHidden());
    EXPECT_EQ(proxyColumn(editor->Combo(), 0), QStringList({"9", "10", "100"}))
        << "numbers sort by value";
    // Without a value the editor has its own display text, which must not be taken for a list
    // entry.
    EXPECT_TRUE(editor->EditValue().isNull());
    EXPECT_EQ(editor->DisplayText(), "<< TODOS >>");

    editor->SetEditValue(Variant(100));
    EXPECT_EQ(editor->Combo()->currentText(), "100");
    EXPECT_EQ(editor->DisplayText(), "100 - Beta") << "list fields joined";

    // Sorting by the name column moves it to the front of the header but leaves its number in the
    // model at 1, which is why logicalIndex(0) answers 1 and the names are still read from column
    // 1. It also becomes the column whose text the combo shows.
    editor->SortByColumn(1);
    EXPECT_EQ(editor->View()->horizontalHeader()->logicalIndex(0), 1) << "moved first";
    EXPECT_EQ(proxyColumn(editor->Combo(), 1), QStringList({"alpha", "Beta", "Zeta"}));
    EXPECT_EQ(editor->DisplayedColumn(), 1);
    EXPECT_EQ(editor->Combo()->currentText(), "Beta");
    EXPECT_EQ(editor->EditValue(), Variant(100)) << "sorting keeps the choice";
}

TEST(ListaDados, ColunaExibidaPrefersTheNonKeyOfTwoThenTheLongestTextUpTo200)
{
    // Columns: name, key, shown, text length (-1 not text, 0 unbounded).
    using C = TBIListaColuna;
    // Traced for "three": the shown texts have lengths 60, 200, 250 and 40; 250 is over the limit,
    // so 200 wins at index 2. For "hidden columns", X drops out and leaves two columns, so the
    // rule for two applies. The index counts shown columns, which is why NOME is 1 there although
    // it is third in Colunas.
    const struct
    {
        const char *why;
        std::vector<C> colunas;
        int esperada; // index into the list columns
    } cases[] = {
        {"two: the one that is not the key",
         {{"COD", "", true, true, 5}, {"NOME", "", false, true, 300}}, 1},
        {"two, the key last", {{"NOME", "", false, true, 10}, {"COD", "", true, true, 5}}, 0},
        {"hidden columns do not count",
         {{"ID", "", true, true, -1}, {"X", "", false, false, 100}, {"NOME", "", false, true, 0}},
         1},
        {"three: longest text up to 200",
         {{"ID", "", true, true, -1},
          {"NOME", "", false, true, 60},
          {"DESCR", "", false, true, 200},
          {"OBS", "", false, true, 250},
          {"CIDADE", "", false, true, 40}},
         2},
        {"first of equal lengths",
         {{"ID", "", true, true, -1}, {"A", "", false, true, 80}, {"B", "", false, true, 80}},
         1},
        {"no bounded text: the last",
         {{"ID", "", true, true, -1}, {"MEMO", "", false, true, 0}, {"V", "", false, true, -1}},
         2},
    };
    for (const auto &c : cases) {
        TBIListaDados d;
        d.Colunas = c.colunas;
        EXPECT_EQ(d.ColunaExibida(), c.esperada) << c.why;
    }
}

TEST(FiltroLookupEditor, TypingSearchesWithoutCaseAndAcceptsOnlyListValues)
{
    TBIFiltros fs;
    auto *lista = make<TBIFiltroCompLista>(fs);
    // Built directly from its rows, without the factory; the context's loader would be needed only
    // for a reload.
    TBIFiltroLookupEditor editor(*lista, contextWith(listaPaises()), listaPaises(), nullptr);
    // Typing searches the displayed column, so sorting by name makes names searchable instead of
    // codes.
    editor.SortByColumn(1);
    Sink sink;
    sink.bind(editor);
    editor.show();
    QApplication::setActiveWindow(&editor);
    QLineEdit *line = editor.Combo()->lineEdit();
    line->setFocus(); // the completer attaches to the focused line
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));

    line->clear();
    // Two letters in mixed case are enough, since one name starts with them; Return then writes
    // its key, 10, and not the text.
    QTest::keyClicks(line, "zE");
    EXPECT_EQ(line->text().toLower(), "zeta") << "completed as typed";
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_FALSE(sink.written.empty());
    EXPECT_EQ(sink.written.back(), Variant(10));

    // A relative count, because the test does not fix how many writes the accepted entry took.
    const size_t before = sink.written.size();
    // The new text has to replace "Zeta"; typed behind it, it would search for something else.
    line->selectAll();
    QTest::keyClicks(line, "qqq");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(sink.written.size(), before) << "a text outside the list changes nothing";
    EXPECT_EQ(editor.EditValue(), Variant(10));
    // The line goes back to the name of the last accepted value, so text and value do not drift
    // apart.
    EXPECT_EQ(line->text(), "Zeta");
}

TEST(FiltroLookupEditor, DestroyedWhileTypingHandsNothingBack)
{
    // A line edit that loses focus as its editor is destroyed emits editingFinished; the
    // editor must no longer answer it (it would commit the typed text through a half-destroyed
    // object).
    TBIFiltros fs;
    auto *lista = make<TBIFiltroCompLista>(fs);
    QWidget window;
    // The window is the parent, but the test deletes the editor itself. Qt then takes it off the
    // window's child list, so the window does not delete it again.
    auto *editor
        = new TBIFiltroLookupEditor(*lista, contextWith(listaPaises()), listaPaises(), &window);
    // A second widget that can take the focus when the editor goes, and that has to be unharmed
    // afterwards.
    auto *other = new QLineEdit(&window);
    other->move(0, 200);
    Sink sink;
    sink.bind(*editor);
    int changes = 0;
    // The receiver of the signal, declared outside the editor so that the connection can still
    // count while the editor is being destroyed.
    QObject counter;
    QObject::connect(editor, &TBIFiltroCellEditor::EditValueChanged, &counter,
                     [&changes] { ++changes; });
    window.show();
    QApplication::setActiveWindow(&window);
    QLineEdit *line = editor->Combo()->lineEdit();
    line->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(line->hasFocus());

    line->clear();
    // It has to be a code of the list: unknown text would be refused anyway, so a commit during
    // destruction would go unnoticed.
    QTest::keyClicks(line, "100"); // a value of the searched column, not committed yet
    ASSERT_TRUE(sink.written.empty());
    // Happens while the line still has the focus and holds the uncommitted text.
    delete editor;

    EXPECT_TRUE(sink.written.empty()) << "nothing committed from a dying editor";
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(other->isVisible());
}

TEST(FiltroLookupEditor, SeveralKeyFieldsMakeAnArrayValue)
{
    TBIListaDados d;
    // EMP belongs to the key without being shown, so the key fields and the displayed fields
    // differ. Both rows have COD 5, so the pair is needed to tell them apart.
    d.Colunas = {{"EMP", "Empresa", true, false},
                 {"COD", "Código", true, true},
                 {"NOME", "Nombre", false, true}};
    d.Linhas = {{Variant(1), Variant(5), Variant("uno")}, {Variant(2), Variant(5), Variant("dos")}};
    TBIFiltros fs;
    auto *lista = make<TBIFiltroCompLista>(fs);
    TBIFiltroLookupEditor editor(*lista, contextWith(d), d, nullptr);
    EXPECT_EQ(editor.KeyFieldNames(), "EMP;COD");
    // The parts stand in the order of the key columns, EMP then COD, and select the second row.
    // Its display text "5 - dos" leaves out the 2 because EMP is not shown.
    const Variant key = Variant::fromArray({Variant(2), Variant(5)});
    editor.SetEditValue(key);
    EXPECT_EQ(editor.EditValue(), key);
    EXPECT_EQ(editor.DisplayText(), "5 - dos");
    editor.SetEditValue(Variant(5));
    EXPECT_TRUE(editor.EditValue().isNull()) << "one value does not match a two-field key";
}

TEST(FiltroLookupEditor, MasterValueReloadsTheRows)
{
    TBIFiltros fs;
    auto *lista = make<TBIFiltroCompLista>(fs);
    std::vector<Variant> masters;
    TBIListaDados menos = listaPaises();
    menos.Linhas.pop_back(); // 100 leaves
    // The editor starts with the full list from the constructor, while its loader gives the
    // shorter one, so the change in rows proves that a reload took place.
    TBIFiltroLookupEditor editor(*lista, contextWith(menos, &masters), listaPaises(), nullptr);
    editor.SetEditValue(Variant(10));
    editor.ApplyMestreValue(Variant("AR"));
    // One load in all: building the editor and setting a value did not call the loader.
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(masters[0], Variant("AR"));
    EXPECT_EQ(editor.Combo()->count(), 2);
    EXPECT_EQ(editor.EditValue(), Variant(10)) << "a value still listed is kept";
    // The code was in the first set of rows but not in the reloaded one, so it no longer matches
    // anything.
    editor.SetEditValue(Variant(100));
    EXPECT_TRUE(editor.EditValue().isNull());
}

namespace {
// A selection kind whose dialog is replaced by a prepared answer. Seen keeps the selection it was
// called with, and the return value is true even when the answer is empty.
class SelecaoFixa : public TBIFiltroComp_Selecao
{
public:
    SelecaoFixa() : TBIFiltroComp_Selecao(nullptr) { }
    QString answer;
    QString seen;
    bool DoRepoClick(const QString &selecao, QString &nova) override
    {
        seen = selecao;
        nova = answer;
        return true;
    }
};
} // namespace

TEST(FiltroSelecaoEditor, ButtonRunsTheKindsSelection)
{
    SelecaoFixa sel;
    // No parent is given, so the unique_ptr owns the editor. It is declared after sel, so it is
    // destroyed before the filter it refers to.
    std::unique_ptr<TBIFiltroCellEditor> editor(CriaRepositorio(sel, {}));
    auto *button = dynamic_cast<TBIFiltroButtonEditor *>(editor.get());
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->LineEdit()->isReadOnly());
    EXPECT_EQ(button->LineEdit()->text(), "<<SIN SELECCIÓN>>");
    Sink sink;
    sink.bind(*button);

    sel.answer = "1,2,3";
    button->Button()->click();
    // With no earlier selection the kind receives an empty text, not the display text of the line.
    EXPECT_EQ(sel.seen, "");
    ASSERT_EQ(sink.written.size(), 1u);
    EXPECT_EQ(sink.written.back(), Variant("1,2,3"));
    // The line shows how many entries are selected, padded to three digits: "1,2,3" holds three,
    // hence 003.
    EXPECT_EQ(button->LineEdit()->text(), "<<SELECCIONADO 003 Grupos>>");

    sel.answer = ""; // an empty answer keeps the selection
    // The kind was asked again and got the current selection, but its empty answer is not written,
    // so the count stays at one.
    button->Button()->click();
    EXPECT_EQ(sel.seen, "1,2,3");
    EXPECT_EQ(sink.written.size(), 1u);

    TBIFiltros fs;
    auto *grupos = make<TBIFiltroComp_GruposMerc>(fs);
    std::unique_ptr<TBIFiltroCellEditor> g(CriaRepositorio(*grupos, {}));
    Sink gs;
    gs.bind(*g);
    // The built-in kind has no answer to give, so a click writes nothing to the binding.
    static_cast<TBIFiltroButtonEditor *>(g.get())->Button()->click();
    EXPECT_TRUE(gs.written.empty()) << "the goods groups select nothing";
}

TEST(ListaDadosStorage, ColumnsTakeKeyListAndCaptionFromTheListFields)
{
    TBILista lista;
    TBIListaCampo *codigo = lista.Campos()->AddCampo();
    codigo->SetNome("CODIGO");
    codigo->SetCaption("Código");
    codigo->SetFlag(TBICampo::fKey, true);
    codigo->SetFlag(TBICampo::fList, true);
    // Left without a caption and not marked as key, to show what happens when those are missing.
    TBIListaCampo *nome = lista.Campos()->AddCampo();
    nome->SetNome("NOME");
    nome->SetFlag(TBICampo::fList, true);

    // The names are those of a query result: "codigo" matches the field CODIGO in spite of its
    // case, and EXTRA has no field. Columns follow the result's order, one for each name, so they
    // stay aligned with the values of a row.
    const std::vector<TBIListaColuna> cols = ListaColunas(lista, {"codigo", "NOME", "EXTRA"});
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].Nome, "codigo") << "the result's own name";
    EXPECT_EQ(cols[0].Descricao, "Código");
    EXPECT_TRUE(cols[0].Chave);
    EXPECT_TRUE(cols[0].Exibir);
    EXPECT_EQ(cols[1].Descricao, "NOME") << "no caption: the name";
    EXPECT_FALSE(cols[1].Chave);
    EXPECT_TRUE(cols[1].Exibir);
    EXPECT_FALSE(cols[2].Chave);
    EXPECT_FALSE(cols[2].Exibir) << "a column the list does not name is not shown";
}
