// The inline filter panel on a real window: editors by kind, typing and the named keys, focus
// order, values read back by the parser, master -> detail lists reloaded from the test cluster,
// and a report query run with the values given by keys.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/gui/UBIContainerControl.h"
#include "core/Ostrivo/gui/UBIFiltroListaMS.h"
#include "core/Ostrivo/gui/UBIViewerFiltrosPesquisa.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIReportQuery.h"
#include "core/Ostrivo/storage/ListaFixture.h"
#include "core/Ostrivo/storage/UBIListaBackend.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/sql/Connection.h"

using namespace ostrivo;
using namespace ostrivo::gui;
using platform::rtl::Variant;
namespace rtl = platform::rtl;

namespace {

struct Env : ::testing::Environment
{
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "ostrivo_gui_panel_tests";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
        RegisterReportClasses();
        RegisterBuiltInFiltros();
        InstallListaBackend();
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QApplication> app;
};
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

// The host window: two columns and a Search button.
class Host : public QWidget, public IFBIViewer
{
public:
    Host()
    {
        auto *l = new QVBoxLayout(this);
        auto *cols = new QHBoxLayout;
        left = new QWidget(this);
        right = new QWidget(this);
        cols->addWidget(left);
        cols->addWidget(right);
        l->addLayout(cols);
        search = new QPushButton(QStringLiteral("&Search"), this);
        l->addWidget(search);
    }
    void DoAction(TFBIViewerAction a) override
    {
        actions.push_back(a);
        if (a == vaFocusPesquisar)
            search->setFocus(Qt::OtherFocusReason);
    }
    QWidget *GetWinControl() override { return this; }
    void SetFilterBoxHeight(int h) override { height = h; }
    bool IsPreview() const override { return preview; }

    QWidget *left;
    QWidget *right;
    QPushButton *search;
    std::vector<TFBIViewerAction> actions;
    int height = 0;
    bool preview = false;
};

class Panel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::registerClusterDefinition();
        listafixture::create();
        listafixture::addRegiaoCliente(*r.Filtros());
        auto add = [this](const ClassInfo &k, const QString &caption) {
            return listafixture::addFiltro(*r.Filtros(), k, caption);
        };
        add(TBIFiltroCompTextEdit::StaticClass(), "Nombre");
        add(TBIFiltroCompNumEdit::StaticClass(), "Importe");
        add(TBIFiltroCompCheckBox::StaticClass(), "Activo");
        add(TBIFiltroCompDate::StaticClass(), "Fecha");
        add(TBIFiltroCompDateInterval::StaticClass(), "Periodo");
        add(TBIFiltroBarCodeEdit::StaticClass(), "Código");
        auto *tipo
            = static_cast<TBiFiltroCompCombo *>(add(TBiFiltroCompCombo::StaticClass(), "Tipo"));
        tipo->Items()->AddPair("Uno", Variant("1"));
        tipo->Items()->AddPair("Dos", Variant("2"));
        static_cast<TBIFiltroEditFrame *>(add(TBIFiltroEditFrame::StaticClass(), "Ficha"))->Lista
            = listafixture::kClientes;
        static_cast<TBIFiltroCompListaMS *>(add(TBIFiltroCompListaMS::StaticClass(), "Varios"))
            ->Lista
            = listafixture::kClientes;
        auto *busca
            = static_cast<TBIFiltroCompLista *>(add(TBIFiltroCompLista::StaticClass(), "Busca"));
        busca->Lista = listafixture::kClientes;
        busca->SearchType = stFrame;

        makeParser();
    }
    void makeParser()
    {
        parser = std::make_unique<TBIFiltrosParser>(r.Filtros(), r.CodigoFiltros(), false, nullptr,
                                                    "BI", listafixture::kIdConexao);
        parser->OnMessage = [this](const QString &t, TBIMsgKind) {
            messages << t;
        };
    }
    void TearDown() override
    {
        panel.reset();
        host.reset();
        parser.reset();
        listafixture::drop();
    }

    // Builds the panel as the viewer does and shows the window.
    void open(bool preview = false)
    {
        host = std::make_unique<Host>();
        host->preview = preview;
        panel = std::make_unique<TContainerControl>(host.get(), parser.get(), host->left,
                                                    host->right, "BI", listafixture::kIdConexao);
        panel->PlaceFilters();
        panel->adjustLayout();
        panel->setDefaultValues();
        panel->execMethodsToOpenChildLists();
        host->show();
        host->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    }
    TContainerControl::TLayoutItem &item(const QString &caption)
    {
        TContainerControl::TLayoutItem *li = panel->getItem(caption, false);
        EXPECT_TRUE(li) << caption.toStdString();
        return *li;
    }
    QWidget *focusOf(const QString &caption) { return panel->FocusWidget(item(caption)); }
    template<class T> T *editor(const QString &caption)
    {
        return static_cast<T *>(item(caption).FComponent);
    }
    QString focusedFilter() const
    {
        QWidget *w = QApplication::focusWidget();
        return w ? w->property("ostrivoFilter").toString() : QString();
    }

    TBIReport r;
    std::unique_ptr<TBIFiltrosParser> parser;
    std::unique_ptr<Host> host;
    std::unique_ptr<TContainerControl> panel;
    QStringList messages;
};

QStringList rowsOf(const TBIFiltroLookupEditor &e, const QString &column)
{
    QStringList out;
    const int c = e.Dados().IndexOf(column);
    for (const auto &row : e.Dados().Linhas)
        out << rtl::varToStr(row[size_t(c)]);
    return out;
}

} // namespace

TEST(FilterBoxHeight, FollowsTheTableAndGrowsPastIt)
{
    const std::pair<int, int> cases[] = {{1, 42},   {2, 68},   {6, 176},  {10, 289}, {11, 331},
                                         {19, 546}, {20, 578}, {21, 606}, {0, 0}};
    for (auto [rows, height] : cases)
        EXPECT_EQ(FilterBoxHeight(rows), height) << rows;
}

TEST_F(Panel, EditorsByKindInTwoColumnsWithMandatoryCaptions)
{
    open();
    const struct
    {
        const char *caption;
        TContainerControl::TEditorKind kind;
        bool left;
    } cases[] = {
        {"Región", TContainerControl::ekLookup, true},
        {"Cliente", TContainerControl::ekLookup, false},
        {"Nombre", TContainerControl::ekMask, true},
        {"Importe", TContainerControl::ekCurrency, false},
        {"Activo", TContainerControl::ekCheckBox, true},
        {"Fecha", TContainerControl::ekDate, false},
        {"Periodo", TContainerControl::ekDateInterval, true},
        {"Código", TContainerControl::ekBarCode, false},
        {"Tipo", TContainerControl::ekImageCombo, true},
        {"Ficha", TContainerControl::ekEditFrame, false},
        {"Varios", TContainerControl::ekButton, true},
        {"Busca", TContainerControl::ekLookupSearch, false},
    };
    for (const auto &c : cases) {
        auto &li = item(c.caption);
        EXPECT_EQ(li.Kind, c.kind) << c.caption;
        EXPECT_EQ(li.Column, c.left ? host->left : host->right) << c.caption;
        EXPECT_EQ(li.Label->text(), c.caption);
    }
    EXPECT_EQ(item("Región").Label->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_NE(item("Cliente").Label->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    EXPECT_EQ(host->height, 176); // six rows per column
    EXPECT_EQ(panel->Ultimo(), "Busca");
    // Left column first in the panel's order.
    EXPECT_EQ(panel->Items()[1]->Caption(), "Nombre");
    EXPECT_EQ(panel->Items()[6]->Caption(), "Cliente");
    // The text kind saved without a length is limited to 50 and written back.
    EXPECT_EQ(editor<QLineEdit>("Nombre")->maxLength(), 50);
    EXPECT_EQ(
        static_cast<TBIFiltroCompTextEdit *>(r.Filtros()->FindByCaption("Nombre"))->Comprimento,
        50u);
}

TEST_F(Panel, InThePreviewBothColumnsFillTheFilterBox)
{
    open(true);
    EXPECT_EQ(host->height, 0) << "the preview's box keeps its height";
    EXPECT_EQ(host->left->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(host->right->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(item("Busca").Column, host->right);
}

TEST_F(Panel, InitialValuesOfTheTrickyKinds)
{
    parser->GetFiltro("Importe")->SetNewValue(Variant("1,234-"));
    parser->GetFiltro("Activo")->SetNewValue(Variant(true));
    open();
    EXPECT_EQ(panel->getValuebyParseItem("Importe").toDouble(), 1234.0);
    EXPECT_TRUE(editor<TBIFiltroCheckBoxEditor>("Activo")->CheckBox()->isChecked());
    EXPECT_TRUE(panel->getValuebyParseItem("No such filter").isNull());
    EXPECT_TRUE(panel->getValuebyParseItem("Fecha").isNull());
}

TEST_F(Panel, TypedValuesAreReadByTheParser)
{
    open();
    QTest::keyClicks(focusOf("Nombre"), "ana");
    EXPECT_EQ(editor<QLineEdit>("Nombre")->text(), "ANA");
    QTest::keyClicks(focusOf("Importe"), "12a.5");
    QTest::keyClicks(focusOf("Código"), "  x7 ");
    auto *periodo = editor<TDateInterval>("Periodo");
    periodo->FDataInicio()->SetValue(Variant::fromDateTime(rtl::EncodeDate(2024, 3, 1)));
    periodo->FDataFinal()->SetValue(Variant::fromDateTime(rtl::EncodeDate(2024, 3, 31)));

    EXPECT_EQ(panel->getValuebyParseItem("nombre").toString(), "ANA");
    EXPECT_EQ(panel->getValuebyParseItem("Importe").toDouble(), 12.5);
    EXPECT_EQ(panel->getValuebyParseItem("Código").toString(), "X7");
    EXPECT_EQ(panel->getValuebyParseItem("Periodo").toString(), "<1:01/03/2024/><2:31/03/2024/>");

    parser->GetFiltro("Región")->SetNewValue(Variant("N"));
    editor<TBIFiltroLookupEditor>("Región")->SetEditValue(Variant("N"));
    const QString sql = parser->TransformSQL(
        "SELECT 1 WHERE 1=1 &<name=\"Nombre\" filtro=\"NOME\"/> &<name=\"Importe\" "
        "filtro=\"VALOR\"/>");
    EXPECT_TRUE(sql.contains("NOME = :BIF1")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("VALOR = :BIF2")) << sql.toStdString();
    EXPECT_EQ(parser->BindVariables().Items().at(0).Value.toString(), "ANA");
    EXPECT_EQ(parser->BindVariables().Items().at(1).Value.toDouble(), 12.5);
}

TEST_F(Panel, EmptyMandatoryFilterStopsTheQueryAndTakesTheFocus)
{
    open();
    focusOf("Nombre")->setFocus();
    EXPECT_THROW(parser->TransformSQL("SELECT 1 &<name=\"Región\" filtro=\"R\"/>"), EAbort);
    EXPECT_EQ(messages, QStringList {"The filter Región must be filled!"});
    EXPECT_EQ(focusedFilter(), "Región");
}

TEST_F(Panel, EnterMovesThroughTheFiltersAndTheLastGoesToSearch)
{
    open();
    panel->sendFocusToFocusedComponent();
    EXPECT_EQ(focusedFilter(), "Región");
    QStringList order;
    for (int i = 0; i < 12 && QApplication::focusWidget() != host->search; ++i) {
        order << focusedFilter();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_EQ(order,
              (QStringList {"Región", "Nombre", "Activo", "Periodo", "Periodo", "Tipo", "Varios",
                            "Cliente", "Importe", "Fecha", "Código", "Ficha"}));
    // Enter in the start date goes to the end date, inside the same filter.
    EXPECT_EQ(focusedFilter(), "Busca");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), host->search);
    EXPECT_EQ(host->actions, std::vector<TFBIViewerAction> {vaFocusPesquisar});
}

TEST_F(Panel, TabOutOfTheLastFilterFocusesSearchUnlessABarCodeSearched)
{
    open();
    // Moving from the code to the list of the same filter is not leaving it.
    panel->setFocus("Busca");
    editor<TLookupSearch>("Busca")->FLookup->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(host->actions.empty());
    // Picking an earlier filter is not going on to Search.
    panel->setFocus("Nombre");
    EXPECT_TRUE(host->actions.empty());
    EXPECT_EQ(focusedFilter(), "Nombre");
    panel->setFocus("Busca");
    for (int i = 0; i < 5 && focusedFilter() == "Busca"; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
    }
    EXPECT_EQ(QApplication::focusWidget(), host->search);
    EXPECT_EQ(host->actions, std::vector<TFBIViewerAction> {vaFocusPesquisar});
    host->actions.clear();
    panel->setFocus("Código");
    QTest::keyClicks(focusOf("Código"), "789");
    panel->setFocus("Busca");
    QApplication::processEvents();
    EXPECT_EQ(host->actions, std::vector<TFBIViewerAction> {vaPesquisar});
    EXPECT_TRUE(panel->Searched());
    host->actions.clear();
    host->search->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(host->actions.empty());
}

TEST_F(Panel, BackspaceDeleteAndF2)
{
    open();
    auto *tipo = editor<TBIFiltroComboEditor>("Tipo");
    tipo->Combo()->setCurrentIndex(tipo->Combo()->findText("Dos"));
    EXPECT_EQ(parser->GetFiltro("Tipo")->GetValor().toString(), "2");
    QTest::keyClick(tipo->Combo(), Qt::Key_Backspace);
    EXPECT_TRUE(panel->getValuebyParseItem("Tipo").isNull());
    EXPECT_TRUE(parser->GetFiltro("Tipo")->GetValor().isNull());

    auto *fecha = editor<TBIFiltroDateEditor>("Fecha");
    fecha->SetEditValue(Variant::fromDateTime(rtl::EncodeDate(2024, 2, 29)));
    QTest::keyClick(fecha->DateEdit(), Qt::Key_Delete);
    EXPECT_TRUE(panel->getValuebyParseItem("Fecha").isNull());

    QStringList asked;
    panel->OnPesquisa = [&](TBIFiltroListaGenerica &f, const QString &caption) {
        asked << caption;
        EXPECT_TRUE(f.DataSet() && f.DataSet()->Active());
        return std::optional<Variant>(Variant::fromInteger(3));
    };
    QTest::keyClick(focusOf("Busca"), Qt::Key_F2, Qt::ShiftModifier); // Shift+F2: nothing
    EXPECT_TRUE(asked.isEmpty());
    QTest::keyClick(focusOf("Busca"), Qt::Key_F2);
    EXPECT_EQ(asked, QStringList {"Busca"});
    EXPECT_EQ(panel->getValuebyParseItem("Busca").toInteger(), 3);
    EXPECT_EQ(editor<TLookupSearch>("Busca")->FCodigo->text(), "3");
    EXPECT_EQ(parser->GetFiltro("Busca")->GetValor().toInteger(), 3);
}

TEST_F(Panel, MasterChoiceReloadsTheDetailListFromTheDatabase)
{
    open();
    auto *cliente = editor<TBIFiltroLookupEditor>("Cliente");
    EXPECT_TRUE(rowsOf(*cliente, "NOME").isEmpty()); // no master value yet

    auto *regiao = editor<TBIFiltroLookupEditor>("Región");
    const int sur = regiao->Combo()->findText("S", Qt::MatchStartsWith);
    ASSERT_GE(sur, 0);
    regiao->Combo()->setCurrentIndex(sur);
    EXPECT_EQ(parser->GetFiltro("Región")->GetValor().toString(), "S");
    EXPECT_EQ(rowsOf(*cliente, "NOME"), (QStringList {"Bruno", "O'Hara"}));

    const int norte = regiao->Combo()->findText("N", Qt::MatchStartsWith);
    regiao->Combo()->setCurrentIndex(norte);
    EXPECT_EQ(rowsOf(*cliente, "NOME"), (QStringList {"Ana", "Carla"}));
}

TEST_F(Panel, LeavingALookupShowsItsNameColumnAgain)
{
    open();
    auto *regiao = editor<TBIFiltroLookupEditor>("Región");
    regiao->Combo()->setCurrentIndex(regiao->Combo()->findText("S", Qt::MatchStartsWith));
    auto *cliente = editor<TBIFiltroLookupEditor>("Cliente");
    focusOf("Cliente")->setFocus();
    QTRY_COMPARE(focusedFilter(), QStringLiteral("Cliente"));
    cliente->SortByColumn(0); // a header click
    EXPECT_EQ(cliente->DisplayedColumn(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_VERIFY(focusedFilter() != QStringLiteral("Cliente"));
    // ID and NOME are listed: the name, not the key, is shown.
    EXPECT_EQ(cliente->DisplayedColumn(), 1);
}

TEST_F(Panel, FrameCodeShowsItsRowAndAnUnknownCodeIsCleared)
{
    open();
    auto *ficha = editor<TEditFrame>("Ficha");
    panel->setFocus("Ficha");
    QTest::keyClicks(ficha->FCodigo, "3");
    QTest::keyClick(ficha->FCodigo, Qt::Key_Return);
    EXPECT_EQ(ficha->FDescricao->text(), "Carla");
    EXPECT_EQ(ficha->FDescricao->toolTip(), "3-Carla");
    EXPECT_EQ(parser->GetFiltro("Ficha")->GetValor().toInteger(), 3);

    panel->setFocus("Ficha");
    EXPECT_EQ(focusedFilter(), "Ficha");
    ficha->FCodigo->clear();
    QTest::keyClicks(ficha->FCodigo, "99");
    QTest::keyClick(ficha->FCodigo, Qt::Key_Return);
    EXPECT_EQ(ficha->FCodigo->text(), "");
    EXPECT_EQ(ficha->FDescricao->text(), r.Filtros()->FindByCaption("Ficha")->EmptyText);
    EXPECT_TRUE(parser->GetFiltro("Ficha")->GetValor().isNull());
}

TEST_F(Panel, ScriptDisablingEmptiesTheEditorAndClearRestoresDefaults)
{
    r.Filtros()->FindByCaption("Nombre")->SetValorPadrao(Variant("JOSE"));
    makeParser();
    open();
    EXPECT_EQ(editor<QLineEdit>("Nombre")->text(), "JOSE");
    QTest::keyClicks(focusOf("Importe"), "7");
    parser->GetFiltro("Importe")->SetEnabled(false);
    EXPECT_FALSE(editor<QWidget>("Importe")->isEnabled());
    EXPECT_FALSE(item("Importe").Label->isEnabled());
    EXPECT_TRUE(panel->getValuebyParseItem("Importe").isNull());

    editor<QLineEdit>("Nombre")->setText("OTRO");
    panel->clearComponents();
    EXPECT_TRUE(editor<QWidget>("Importe")->isEnabled());
    EXPECT_EQ(editor<QLineEdit>("Nombre")->text(), "JOSE");
    EXPECT_EQ(focusedFilter(), "Región");

    parser->GetFiltro("Nombre")->SetValor(Variant("DESDE SCRIPT"));
    EXPECT_EQ(editor<QLineEdit>("Nombre")->text(), "DESDE SCRIPT");
    parser->GetFiltro("Cliente")->SetObrigatorio(true);
    EXPECT_EQ(item("Cliente").Label->palette().color(QPalette::WindowText), QColor(128, 0, 0));
}

TEST_F(Panel, ReportQueryRunsWithTheValuesGivenByKeys)
{
    open();
    auto *regiao = editor<TBIFiltroLookupEditor>("Región");
    regiao->Combo()->setCurrentIndex(regiao->Combo()->findText("S", Qt::MatchStartsWith));
    panel->setFocus("Nombre");
    QTest::keyClicks(QApplication::focusWidget(), "o'h");

    auto conn = platform::sql::Connection::open("BI");
    platform::sql::Query q(conn);
    OpenReportQuery(q,
                    "SELECT ID, NOME FROM flt_cliente WHERE 1 = 1\r\n"
                    "&<name=\"Región\" filtro=\"REGIAO\"/>\r\n"
                    "&<name=\"Nombre\" filtro=\"UPPER(NOME)\"/>\r\n ORDER BY ID",
                    parser.get(), nullptr);
    QStringList nomes;
    for (; !q.eof(); q.next())
        nomes << q.fieldByName("NOME").asString();
    // The text kind screens a value with an apostrophe to the empty text: nothing matches.
    EXPECT_TRUE(nomes.isEmpty());

    editor<QLineEdit>("Nombre")->clear();
    OpenReportQuery(q,
                    "SELECT ID, NOME FROM flt_cliente WHERE 1 = 1\r\n"
                    "&<name=\"Región\" filtro=\"REGIAO\"/>\r\n"
                    "&<name=\"Nombre\" filtro=\"UPPER(NOME)\"/>\r\n ORDER BY ID",
                    parser.get(), nullptr);
    for (; !q.eof(); q.next())
        nomes << q.fieldByName("NOME").asString();
    EXPECT_EQ(nomes, (QStringList {"Bruno", "O'Hara"}));
}

TEST_F(Panel, F2OpensTheSearchDialogAndItsRowBecomesTheValue)
{
    open();
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TFBIViewerFiltrosPesquisa *>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Searching for Busca");
        d->gridPesq->selectRow(3);
        d->btnOK->click();
    });
    QTest::keyClick(focusOf("Busca"), Qt::Key_F2);
    EXPECT_EQ(panel->getValuebyParseItem("Busca").toInteger(), 4);
    EXPECT_EQ(editor<TLookupSearch>("Busca")->FCodigo->text(), "4");
    EXPECT_EQ(parser->GetFiltro("Busca")->GetValor().toInteger(), 4);
}

TEST_F(Panel, MultiSelectButtonOpensTheSelectionDialog)
{
    open();
    auto *varios = editor<TBIFiltroButtonEditor>("Varios");
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<TFBIFiltroListaMS *>(QApplication::activeModalWidget());
        ASSERT_TRUE(d);
        d->btnSelAll->click();
        d->btnOK->click();
    });
    varios->Button()->click();
    EXPECT_EQ(parser->GetFiltro("Varios")->GetValor().toString(), "1,2,3,4");
    EXPECT_EQ(varios->LineEdit()->text(), "<<SELECTED 004 FLT Clientes>>");
}

TEST_F(Panel, ScriptChoicesReplaceTheComboItems)
{
    open();
    parser->SetValues(parser->GetFiltro("Tipo"),
                      {Variant("Tres"), Variant("3"), Variant("Cuatro"), Variant("4")});
    QApplication::processEvents();
    auto *tipo = editor<TBIFiltroComboEditor>("Tipo");
    QStringList items;
    for (int i = 0; i < tipo->Combo()->count(); ++i)
        items << tipo->Combo()->itemText(i);
    EXPECT_EQ(items, (QStringList {"Cuatro", "Tres"}));
    tipo->Combo()->setCurrentIndex(tipo->Combo()->findText("Tres"));
    EXPECT_EQ(panel->getValuebyParseItem("Tipo").toString(), "3");
}
