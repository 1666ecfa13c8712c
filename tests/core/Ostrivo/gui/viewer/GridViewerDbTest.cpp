// The grid viewer opened through CreateUID on the demo sales report of the test cluster: the
// filter value reaches the query, the footer and the calculated column's summary follow the
// rows, the user's layout is kept per user in BICFGUS, and the filters are given in the inline
// panel or the separate filter window.

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/gui/UBIContainerControl.h"
#include "core/Ostrivo/gui/UBIViewerFiltros.h"
#include "core/Ostrivo/gui/ViewerTestSupport.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "core/Ostrivo/gui/viewer/DemoGridReport.h"
#include "core/Ostrivo/gui/viewer/UFBIConfigUsuarioGUI.h"
#include "core/Ostrivo/gui/viewer/UFBIViewer.h"
#include "core/Ostrivo/gui/viewer/UFBIViewerConfiguracoes.h"
#include "core/Ostrivo/gui/viewer/UKvWaitWFetch.h"
#include "core/Ostrivo/gui/auth/AuthenticationForm.h"
#include "core/Ostrivo/repository/UBILib.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/storage/UBIRelatCFGUsua.h"
#include "framework/Rotinas/THostContext.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/PivotGridView.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/NumberText.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ostrivo;
namespace g = platform::grid;
using platform::rtl::Variant;

namespace {

// The binary's application is registered in DatasetFetcherDbTest.cpp.

class GridViewerDb : public viewertest::ViewerDbFixture
{
protected:
    void SetUp() override
    {
        ViewerDbFixture::SetUp();
        TFBIViewer::Registra();
        uid = catalogue(*viewertest::DemoGridReport());
    }
    void TearDown() override
    {
        framework::HostContext().NCODIUSUA = 0;
        ViewerDbFixture::TearDown();
    }

    std::unique_ptr<TFBIViewer> open(std::uint32_t user) { return open(user, uid, 0); }
    // idConexao: the registered database whose lists the filters read.
    std::unique_ptr<TFBIViewer> open(std::uint32_t user, const QString &reportUid, int idConexao)
    {
        framework::HostContext().NCODIUSUA = user;
        std::unique_ptr<TFBIBaseViewer> v(
            TFBIBaseViewer::CreateUID(nullptr, reportUid, QStringLiteral("BI"), idConexao));
        EXPECT_NE(dynamic_cast<TFBIViewer *>(v.get()), nullptr);
        return std::unique_ptr<TFBIViewer>(static_cast<TFBIViewer *>(v.release()));
    }

    static int col(const TFBIViewer &v, const char *name)
    {
        return v.GetTableView()->state().find(QString::fromLatin1(name));
    }

    static QString fmt(const char *mask, double value)
    {
        return platform::rtl::FormatFloat(QString::fromLatin1(mask), value,
                                          platform::rtl::FormatSettings::defaults());
    }

    QString uid;
};

// What a layout of the grid is, for comparing two viewers: the shown columns in order, then
// every column's settings by name (a grouped column's place in the list is not shown).
std::string describe(const g::GridState &s)
{
    QStringList shown, columns;
    for (const g::GridColumn &c : s.columns) {
        if (c.visible && c.groupIndex < 0)
            shown << c.fieldName;
        columns << QStringLiteral("%1 v%2 g%3 s%4 w%5")
                       .arg(c.fieldName)
                       .arg(c.visible)
                       .arg(c.groupIndex)
                       .arg(int(c.sortOrder))
                       .arg(c.width);
    }
    columns.sort();
    return (shown.join(',') + QStringLiteral(" | ") + columns.join("; ")).toStdString();
}

// A filter value as the filter panel commits it.
void setFiltro(TFBIViewer &v, const char *name, const Variant &value)
{
    TBIFiltrosParserItem *item = v.FiltrosParser()->GetFiltro(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr);
    item->SetValue(value);
    item->SetNewValue(value);
}

// Types into a filter's editor of the panel and leaves it with Tab.
void type(gui::TContainerControl &panel, const char *caption, const char *text)
{
    panel.setFocus(QString::fromUtf8(caption));
    gui::TContainerControl::TLayoutItem *item = panel.getItem(QString::fromUtf8(caption), false);
    ASSERT_NE(item, nullptr);
    QWidget *w = panel.FocusWidget(*item);
    ASSERT_NE(w, nullptr);
    w->setFocus();
    QTest::keyClicks(w, text);
    QTest::keyClick(w, Qt::Key_Tab);
}

// Answers the filter window once it is up: a value typed into Region, then OK or Cancel.
void answerFiltros(const char *value, bool ok)
{
    QTimer::singleShot(10, [value, ok] {
        auto *w = qobject_cast<gui::TFBIViewerFiltros *>(QApplication::activeModalWidget());
        if (!w)
            return answerFiltros(value, ok);
        auto *line = w->Editor("Region")->findChild<QLineEdit *>();
        ASSERT_NE(line, nullptr);
        line->setFocus();
        QTest::keyClicks(line, value);
        QTest::keyClick(line, Qt::Key_Tab);
        (ok ? w->btnOK : w->btnCancel)->click();
    });
}

// Confirms the filter window once it is up.
void confirmFiltros()
{
    QTimer::singleShot(10, [] {
        auto *w = qobject_cast<gui::TFBIViewerFiltros *>(QApplication::activeModalWidget());
        if (!w)
            return confirmFiltros();
        w->btnOK->click();
    });
}

// Presses a button of the wait window once its callback is installed.
void pressWhenReady(const char *button)
{
    QTimer::singleShot(0, [button] {
        TFormWaitWFetch *w = UKvWaitWFetch::Current();
        if (!w || !w->FOnCancelWait)
            return pressWhenReady(button);
        w->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    });
}

} // namespace

TEST_F(GridViewerDb, FilteredSearchFillsTheGridTheFooterAndTheCalculatedSummary)
{
    auto v = open(7);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->windowTitle(), "Ventas por vendedor");
    ASSERT_NE(v->GetTableView(), nullptr);
    EXPECT_EQ(v->GetTableView()->noDataText(), "Ningún dato para exhibir");
    // The report's own arrangement: ID hidden, the others in field order.
    EXPECT_FALSE(v->GetTableView()->state().columns[size_t(col(*v, "ID"))].visible);
    EXPECT_TRUE(v->GetTableView()->state().columns[size_t(col(*v, "PRODUCTO"))].visible);

    setFiltro(*v, "Region", Variant(QStringLiteral("NORTE")));
    int refreshed = 0;
    v->FOnRefreshQuery = [&] { ++refreshed; };
    // Filters in a separate window (the default): once shown, the opening filter step asks
    // them in the filter window, lists them and searches.
    confirmFiltros();
    v->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return refreshed == 1; }));
    EXPECT_TRUE(v->btnFiltro->isVisible());
    EXPECT_FALSE(v->btnPesquisar->isVisible());
    EXPECT_EQ(v->memoFiltros->toPlainText(), "Region = NORTE");

    const QString where = QStringLiteral(" FROM DEMO_VENTAS WHERE REGION = 'NORTE'");
    const int64_t count = testsupport::scalar("SELECT COUNT(*)" + where).toInt64();
    const double total = testsupport::scalar("SELECT SUM(TOTAL)::float8" + where).toDouble();
    const double cant = testsupport::scalar("SELECT SUM(CANTIDAD)::float8" + where).toDouble();
    ASSERT_GT(count, 300); // more than one rowset: the grid reads them all
    EXPECT_EQ(v->DataSet().RecordCount(), count);
    EXPECT_FALSE(v->Fetcher().HaveMoreToFetch());
    EXPECT_EQ(v->GetTableView()->footerText(col(*v, "TOTAL")), fmt(",0.00", total));
    EXPECT_EQ(v->GetTableView()->footerText(col(*v, "CANTIDAD")), fmt(",0", cant));
    // Calculated, kind none: its expression over the other columns' footer sums.
    EXPECT_EQ(v->GetTableView()->footerText(col(*v, "PRECIO_MEDIO")), fmt(",0.00", total / cant));
    // Per row: total over quantity.
    const g::DataModel &m = v->DataSet().Model();
    const int pm = m.columnIndex("PRECIO_MEDIO");
    ASSERT_GE(pm, 0);
    EXPECT_DOUBLE_EQ(m.column(pm).realAt(0),
                     m.column(m.columnIndex("TOTAL")).numberAt(0)
                         / m.column(m.columnIndex("CANTIDAD")).numberAt(0));

    EXPECT_TRUE(v->btnRefresh->isEnabled());

    // Grouped by seller: each group's calculated summary is its own total over its quantity.
    v->GetTableView()->groupBy(col(*v, "VENDEDOR"));
    EXPECT_EQ(v->GetTableView()->footerText(col(*v, "PRECIO_MEDIO")), fmt(",0.00", total / cant));

    // Alt+A refreshes; the filter button runs the filter step again (its window confirmed).
    QTest::keyClick(v.get(), Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(refreshed, 2);
    ASSERT_TRUE(v->isEnabled());
    confirmFiltros();
    QTest::mouseClick(v->btnFiltro, Qt::LeftButton);
    EXPECT_EQ(refreshed, 3);
    EXPECT_EQ(v->DataSet().RecordCount(), count);
}

TEST_F(GridViewerDb, TheDefaultLayoutIsSavedOnCloseAndReadBackPerUser)
{
    std::string arranged;
    {
        auto v = open(7);
        EXPECT_EQ(testsupport::scalar(
                      "SELECT COUNT(*) FROM BICFGUS WHERE UIDRELAT = :U", {{"U", uid}})
                      .toInt64(),
                  0);
        setFiltro(*v, "Region", Variant(QStringLiteral("SUR")));
        v->Pesquisar();
        g::BandedGridView *view = v->GetTableView();
        view->groupBy(col(*v, "REGION"));
        view->toggleSort(col(*v, "TOTAL"));
        view->toggleSort(col(*v, "TOTAL"));
        view->setColumnVisible(col(*v, "PRODUCTO"), false);
        g::GridState s = view->state();
        s.columns[size_t(s.find("VENDEDOR"))].width = 210;
        std::swap(s.columns[size_t(s.find("TOTAL"))], s.columns[size_t(s.find("FECHA"))]);
        view->setState(s);
        arranged = describe(view->state());
    } // closing saves the user's default

    EXPECT_EQ(testsupport::scalar("SELECT CDESCCFGUS FROM BICFGUS WHERE UIDRELAT = :U AND "
                                  "NCODIUSUA = 7 AND CPADRCFGUS = 'S'",
                                  {{"U", uid}})
                  .toString(),
              "personalizado");

    auto again = open(7);
    EXPECT_EQ(describe(again->GetTableView()->state()), arranged);
    EXPECT_EQ(again->FiltrosParser()->GetFiltro("Region")->NewValue().toString(), "SUR");
    ASSERT_NE(again->ConfigAtivo(), nullptr);
    EXPECT_EQ(again->ConfigAtivo(), again->ConfigPadrao());

    // Another user starts from the report's own arrangement.
    auto other = open(8);
    const g::GridState &o = other->GetTableView()->state();
    EXPECT_TRUE(o.columns[size_t(o.find("PRODUCTO"))].visible);
    EXPECT_TRUE(o.groupedColumns().empty());
    EXPECT_TRUE(other->FiltrosParser()->GetFiltro("Region")->NewValue().isNull());

    // Restore Default: the report's own arrangement again.
    again->ResetConfigUsuario();
    EXPECT_EQ(describe(again->GetTableView()->state()), describe(o));
}

TEST_F(GridViewerDb, NamedLayoutsAreSharedRestoredAndDeleted)
{
    std::string named;
    {
        auto v = open(7);
        v->GetTableView()->groupBy(col(*v, "VENDEDOR"));
        named = describe(v->GetTableView()->state());
        TBIRelatCFGUsua *porVendedor = v->SalvarComo(QStringLiteral("Por vendedor"), true);
        ASSERT_NE(porVendedor, nullptr);
        v->SalvarComo(QStringLiteral("Privado"), false);
        // The default stays the report's arrangement.
        v->ResetConfigUsuario();
    }
    auto other = open(8);
    ASSERT_NE(other->ConfigList(), nullptr);
    // Only the public one of user 7.
    ASSERT_EQ(other->ConfigList()->Count(), 1);
    TBIRelatCFGUsua *shared = other->ConfigList()->GetItem(0);
    EXPECT_EQ(shared->Descricao(), "Por vendedor");
    other->RestauraConfig(shared);
    EXPECT_EQ(describe(other->GetTableView()->state()), named);
    // Another user's layout cannot be deleted from here.
    EXPECT_EQ(other->ConfigAtivo(), shared);

    auto owner = open(7);
    ASSERT_EQ(owner->ConfigList()->Count(), 2);
    TBIRelatCFGUsua *mine = nullptr;
    for (int i = 0; i < owner->ConfigList()->Count(); ++i)
        if (owner->ConfigList()->GetItem(i)->Descricao() == "Por vendedor")
            mine = owner->ConfigList()->GetItem(i);
    ASSERT_NE(mine, nullptr);
    owner->RestauraConfig(mine);
    EXPECT_FALSE(owner->GetTableView()->state().groupedColumns().empty());
    owner->ApagaConfig(mine);
    // Deleting the active layout falls back to the default arrangement.
    EXPECT_EQ(owner->ConfigAtivo(), owner->ConfigPadrao());
    EXPECT_TRUE(owner->GetTableView()->state().groupedColumns().empty());
    EXPECT_EQ(testsupport::scalar("SELECT COUNT(*) FROM BICFGUS WHERE UIDRELAT = :U AND "
                                  "CDESCCFGUS = 'Por vendedor'",
                                  {{"U", uid}})
                  .toInt64(),
              0);
}

TEST_F(GridViewerDb, ACancelledSearchSaysSoAndDisablesRefresh)
{
    auto v = open(7);
    confirmFiltros();
    v->show();
    pressWhenReady("btnCancel"); // during the opening search
    QTest::qWait(50);
    EXPECT_EQ(v->memoFiltros->toPlainText(),
              "Ninguna información procesada. Por favor Filtre nuevamente!");
    EXPECT_FALSE(v->btnRefresh->isEnabled());
    // The first rowset was read; the rest was not asked for.
    EXPECT_EQ(v->DataSet().RecordCount(), 300);
}

namespace {

QMenu *subMenu(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions())
        if (a->menu() && a->text() == title)
            return a->menu();
    return nullptr;
}

QStringList titles(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << a->text();
    return out;
}

} // namespace

TEST_F(GridViewerDb, LayoutMenuSavesAsRenamesAndListsOnlyOwnLayoutsForChanges)
{
    {
        auto other = open(8);
        other->SalvarComo(QStringLiteral("De otro"), true);
    }
    auto v = open(7);
    v->CarregaPopup();
    QMenu *layout = subMenu(v->PopupMenuGrids, "Layout");
    ASSERT_NE(layout, nullptr);
    EXPECT_TRUE(layout->isEnabled());
    EXPECT_EQ(titles(layout).first(), "Actual (personalizado)");
    // Another user's public layout: under Restore only.
    EXPECT_EQ(titles(subMenu(layout, "Restore")), (QStringList {"personalizado", "De otro"}));
    EXPECT_EQ(titles(subMenu(layout, "Save")), (QStringList {"Guardar Como", "personalizado"}));
    EXPECT_FALSE(subMenu(layout, "Delete")->isEnabled());
    EXPECT_FALSE(subMenu(layout, "Rename")->isEnabled());

    // "Guardar Como": the Save As dialog names a new public layout.
    testsupport::whenModal([](QWidget *modal) {
        auto *d = qobject_cast<TFBIConfigUsuarioGUI *>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Save As");
        EXPECT_TRUE(d->ckPublico->isEnabled());
        QTest::keyClicks(d->edNome, "Mensual");
        QTest::keyClick(d->ckPublico, Qt::Key_Space);
        QTest::keyClick(d->edNome, Qt::Key_Return); // OK is the default button
    });
    subMenu(layout, "Save")->actions().first()->trigger();
    EXPECT_EQ(testsupport::scalar("SELECT CPUBLCFGUS FROM BICFGUS WHERE UIDRELAT = :U AND "
                                  "CDESCCFGUS = 'Mensual' AND NCODIUSUA = 7",
                                  {{"U", uid}})
                  .toString(),
              "S");

    // Rename: "Public" cannot change; Cancel keeps everything.
    v->CarregaPopup();
    layout = subMenu(v->PopupMenuGrids, "Layout");
    ASSERT_EQ(titles(subMenu(layout, "Rename")), QStringList {"Mensual"});
    testsupport::whenModal([](QWidget *modal) {
        auto *d = qobject_cast<TFBIConfigUsuarioGUI *>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->edNome->text(), "Mensual");
        EXPECT_FALSE(d->ckPublico->isEnabled());
        EXPECT_TRUE(d->ckPublico->isChecked());
        d->edNome->selectAll();
        QTest::keyClicks(d->edNome, "Mensual 2026");
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    subMenu(layout, "Rename")->actions().first()->trigger();
    EXPECT_EQ(testsupport::scalar("SELECT COUNT(*) FROM BICFGUS WHERE UIDRELAT = :U AND "
                                  "CDESCCFGUS = 'Mensual 2026' AND CPUBLCFGUS = 'S'",
                                  {{"U", uid}})
                  .toInt64(),
              1);
    testsupport::whenModal([](QWidget *modal) {
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    subMenu(layout, "Rename")->actions().first()->trigger();
    EXPECT_EQ(v->ConfigList()->Count(), 2);
}

TEST(SaveAsDialog, AcceptsAnEmptyNameAndCancelChangesNothing)
{
    QString nome = QStringLiteral("antes");
    bool publico = true;
    testsupport::whenModal([](QWidget *modal) {
        auto *d = qobject_cast<TFBIConfigUsuarioGUI *>(modal);
        ASSERT_NE(d, nullptr);
        d->edNome->clear();
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    EXPECT_TRUE(TFBIConfigUsuarioGUI::Execute(false, nome, publico));
    EXPECT_EQ(nome, "");
    EXPECT_TRUE(publico);
    nome = QStringLiteral("x");
    testsupport::whenModal([](QWidget *modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_FALSE(TFBIConfigUsuarioGUI::Execute(true, nome, publico));
    EXPECT_EQ(nome, "x");
}

TEST_F(GridViewerDb, TheStandardConfigurationOfOneUserIsCopiedByAnother)
{
    std::string standard;
    {
        auto admin = open(7);
        admin->GetTableView()->groupBy(col(*admin, "PRODUCTO"));
        admin->GetTableView()->setColumnVisible(col(*admin, "FECHA"), false);
        standard = describe(admin->GetTableView()->state());
        EXPECT_FALSE(admin->FTemplateExists);
        // Settings, "Save": the current configuration becomes the report's standard.
        testsupport::whenModal([](QWidget *modal) {
            auto *d = qobject_cast<TFBIViewerConfiguracoes *>(modal);
            ASSERT_NE(d, nullptr);
            EXPECT_TRUE(d->btnSalvarTemplate->isEnabled());
            EXPECT_FALSE(d->btnCopiartemplate->isEnabled());
            QTest::mouseClick(d->btnSalvarTemplate, Qt::LeftButton);
        });
        QTest::mouseClick(admin->btnPerformanceConfig, Qt::LeftButton);
        EXPECT_EQ(presenter->shown().back().text, "Current configuration has been set as standard!");
    }
    EXPECT_EQ(testsupport::scalar("SELECT COUNT(*) FROM BICFGUS WHERE UIDRELAT = :U AND "
                                  "CTEMPCFGUS = 'S'",
                                  {{"U", uid}})
                  .toInt64(),
              1);
    {
        auto other = open(8);
        EXPECT_TRUE(other->FTemplateExists);
        EXPECT_NE(describe(other->GetTableView()->state()), standard);
        // "Copy": the standard replaces what this user's default stores when the viewer closes.
        testsupport::whenModal([](QWidget *modal) {
            auto *d = qobject_cast<TFBIViewerConfiguracoes *>(modal);
            ASSERT_NE(d, nullptr);
            QTest::mouseClick(d->btnCopiartemplate, Qt::LeftButton);
        });
        QTest::mouseClick(other->btnPerformanceConfig, Qt::LeftButton);
        EXPECT_TRUE(other->FLoad);
    }
    auto reopened = open(8);
    EXPECT_EQ(describe(reopened->GetTableView()->state()), standard);
}

TEST_F(GridViewerDb, PivotLayoutSumsTheRowsAndKeepsItsFieldsPerUser)
{
    // The same report shown as a pivot: regions down, products across, totals summed.
    auto report = viewertest::DemoGridReport();
    report->Configs()->Layout = rlPivotSimples;
    auto place = [&](const char *name, TcxPivotGridFieldArea area, int index) {
        TBICampoQuery *c = report->GetMainQuerie()->Campos()->GetCampoQuery(name);
        c->TipoCampo()->GridColumnPosition()->SetPV_Area(area);
        c->TipoCampo()->GridColumnPosition()->SetPV_AreaIndex(index);
    };
    place("REGION", faRow, 0);
    place("PRODUCTO", faColumn, 0);
    place("TOTAL", faData, 0);
    for (const char *hidden : {"FECHA", "VENDEDOR", "CANTIDAD", "PRECIO_MEDIO"})
        report->GetMainQuerie()->Campos()->GetCampoQuery(hidden)->SetFlag(TBICampo::fVisivel,
                                                                           false);
    uid = catalogue(*report);

    std::string arranged;
    {
        auto v = open(7);
        ASSERT_EQ(v->GetTableView(), nullptr);
        ASSERT_NE(v->GetPivot(), nullptr);
        EXPECT_FALSE(v->btnExibeTotais->isEnabled());
        v->Pesquisar();
        const g::PivotResult *r = v->GetPivot()->result();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->rowFields().size(), 1u);
        EXPECT_EQ(r->columnFields().size(), 1u);
        const double total
            = testsupport::scalar("SELECT SUM(TOTAL)::float8 FROM DEMO_VENTAS").toDouble();
        EXPECT_DOUBLE_EQ(r->summary(0, 0, 0, g::PivotSummaryType::Sum).toDouble(), total);
        // Sellers moved to the rows, under the regions.
        g::PivotSpec spec = v->PivotSpec();
        const auto &names = v->PivotFieldNames();
        const int vendedor
            = int(std::find(names.begin(), names.end(), QStringLiteral("VENDEDOR")) - names.begin());
        spec.fields[size_t(vendedor)].visible = true;
        spec.fields[size_t(vendedor)].area = g::PivotArea::Row;
        spec.fields[size_t(vendedor)].areaIndex = 1;
        v->SetPivotSpec(spec);
        EXPECT_EQ(v->GetPivot()->result()->rowFields().size(), 2u);
        QStringList d;
        for (size_t i = 0; i < names.size(); ++i)
            d << QStringLiteral("%1:%2:%3:%4")
                     .arg(names[i])
                     .arg(v->PivotSpec().fields[i].visible)
                     .arg(int(v->PivotSpec().fields[i].area))
                     .arg(v->PivotSpec().fields[i].areaIndex);
        d.sort();
        arranged = d.join(' ').toStdString();
    }
    auto again = open(7);
    again->Pesquisar();
    QStringList d;
    const auto &names = again->PivotFieldNames();
    for (size_t i = 0; i < names.size(); ++i)
        d << QStringLiteral("%1:%2:%3:%4")
                 .arg(names[i])
                 .arg(again->PivotSpec().fields[i].visible)
                 .arg(int(again->PivotSpec().fields[i].area))
                 .arg(again->PivotSpec().fields[i].areaIndex);
    d.sort();
    EXPECT_EQ(d.join(' ').toStdString(), arranged);
    EXPECT_EQ(again->GetPivot()->result()->rowFields().size(), 2u);
}

TEST_F(GridViewerDb, InlinePanelValuesGivenByKeysReachTheQuery)
{
    // The demo report of the cluster; its lists are those of registered database 1.
    const QString demo = QStringLiteral("C4D6E8F0A1B3C5D7E9F1A3B5C7D9E1F3");
    forgetLayouts(demo);
    auto v = open(31, demo, 1);
    ASSERT_TRUE(v);
    auto count = [](const QString &where) {
        return testsupport::scalar("SELECT COUNT(*) FROM CONEXOES_BI WHERE " + where).toInt64();
    };
    v->PerfConfig()->AbrirFiltroJanelaSeparada = false;
    v->PerfConfig()->AbrirFiltrosAoIniciar = false;
    int refreshed = 0;
    v->FOnRefreshQuery = [&] { ++refreshed; };
    v->resize(900, 600);
    v->show();
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));

    // The panel sits in the viewer's filter box, one filter per column, and has the focus.
    gui::TContainerControl *panel = v->Container();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(v->GroupGridLayout->isVisible());
    EXPECT_FALSE(v->gbFiltros->isVisible());
    EXPECT_TRUE(v->btnPesquisar->isVisible());
    EXPECT_TRUE(v->btnLimpar->isVisible());
    ASSERT_EQ(panel->Items().size(), 2u);
    EXPECT_EQ(panel->Items()[0]->Column, v->LayoutLeftColumn);
    EXPECT_EQ(panel->Items()[1]->Column, v->LayoutRightControl);
    EXPECT_EQ(v->FiltrosParser()->FContainer, panel);
    EXPECT_GT(v->GroupGridLayout->minimumHeight(), 0);
    EXPECT_EQ(refreshed, 0); // nothing searched before the user asks

    // The list: the start of a name, then Tab; Search runs the query with that key.
    type(*panel, "Base de datos", "bi r");
    EXPECT_EQ(panel->getValuebyParseItem("Base de datos").toInteger(), 2);
    QTest::mouseClick(v->btnPesquisar, Qt::LeftButton);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(v->DataSet().RecordCount(), count("ID = 2"));

    // Alt+L clears the panel: the next search reads every row.
    QTest::keyClick(v.get(), Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(panel->getValuebyParseItem("Base de datos").isNull());
    QTest::mouseClick(v->btnPesquisar, Qt::LeftButton);
    EXPECT_EQ(v->DataSet().RecordCount(), count("TRUE"));

    // The text filter: part of a name, matched with LIKE through a bound value.
    type(*panel, "Nombre", "loc");
    QTest::mouseClick(v->btnPesquisar, Qt::LeftButton);
    EXPECT_EQ(v->DataSet().RecordCount(), count("UPPER(NOMECONEXAO) LIKE '%LOC%'"));
    EXPECT_LT(v->DataSet().RecordCount(), count("TRUE"));

    // Enter moves from filter to filter once: from the list in the left column to the text
    // filter in the right one, and from there, the last, to Search.
    v->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(v.get()));
    QWidget *lista = panel->FocusWidget(*panel->getItem(QStringLiteral("Base de datos"), false));
    QWidget *nome = panel->FocusWidget(*panel->getItem(QStringLiteral("Nombre"), false));
    lista->setFocus();
    QTest::keyClick(lista, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), nome);
    QTest::keyClick(nome, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), v->btnPesquisar);
}

TEST_F(GridViewerDb, SeparateWindowSearchesOnOkAndNotOnCancel)
{
    auto v = open(7);
    ASSERT_TRUE(v);
    ASSERT_TRUE(v->PerfConfig()->AbrirFiltroJanelaSeparada);
    v->AbrirFiltros(false);
    int refreshed = 0;
    v->FOnRefreshQuery = [&] { ++refreshed; };
    v->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(v.get()));
    EXPECT_EQ(v->Container(), nullptr);
    EXPECT_TRUE(v->gbFiltros->isVisible());

    answerFiltros("SUR", false);
    QTest::mouseClick(v->btnFiltro, Qt::LeftButton);
    EXPECT_EQ(refreshed, 0);
    EXPECT_TRUE(v->FiltrosParser()->GetFiltro("Region")->Value().isNull());
    EXPECT_EQ(v->memoFiltros->toPlainText(),
              "Ninguna información procesada. Por favor Filtre nuevamente!");

    answerFiltros("SUR", true);
    QTest::mouseClick(v->btnFiltro, Qt::LeftButton);
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(v->memoFiltros->toPlainText(), "Region = SUR");
    EXPECT_EQ(v->DataSet().RecordCount(),
              testsupport::scalar("SELECT COUNT(*) FROM DEMO_VENTAS WHERE REGION = 'SUR'").toInt64());
}

namespace {

// Two files of one repository artefact in testing, and registries of their own; all removed
// again.
class RepositoryFiles
{
public:
    static constexpr double kArtefato = 990101, kArquivo = 990201, kOutro = 990202;
    explicit RepositoryFiles(const QString &uid)
    {
        for (const char *v : {"OSTRIVO_REGISTRY_HKCU", "OSTRIVO_REGISTRY_HKLM", "TESSAMO_SAAS"})
            m_env.emplace_back(v, qEnvironmentVariableIsSet(v) ? std::optional(qgetenv(v))
                                                               : std::nullopt);
        qputenv("OSTRIVO_REGISTRY_HKCU", QFile::encodeName(m_hkcu.path()));
        qputenv("OSTRIVO_REGISTRY_HKLM", QFile::encodeName(m_hklm.path()));
        qunsetenv("TESSAMO_SAAS");
        drop();
        testsupport::exec(QStringLiteral("INSERT INTO QVRART (NCODART, CUIDART, NSITART) "
                                         "VALUES (:A, :U, 1)"),
                          {{"A", kArtefato}, {"U", uid}});
        for (double f : {kArquivo, kOutro})
            testsupport::exec(QStringLiteral("INSERT INTO QVRARQ (NCODARQ, NCODART, NSITARQ) "
                                             "VALUES (:F, :A, 1)"),
                              {{"F", f}, {"A", kArtefato}});
        TRepositoryHooks h;
        h.RegistraLog = [](platform::sql::Connection &, double) -> std::optional<QString> {
            return QStringLiteral("revisado");
        };
        h.ShowMessage = [this](const QString &m) { messages << m; };
        h.IsApprover = [](const QString &u) { return u == QLatin1String("u-aprovador"); };
        h.MacAddress = [] { return QStringLiteral("00-00"); };
        m_previous = SetRepositoryHooks(std::move(h));
    }
    ~RepositoryFiles()
    {
        SetRepositoryHooks(std::move(m_previous));
        drop();
        for (const auto &[name, value] : m_env)
            value ? qputenv(name, *value) : qunsetenv(name);
    }
    // The demo report as the first of the files, catalogued by the test.
    static std::unique_ptr<TBIReport> report()
    {
        auto report = viewertest::DemoGridReport();
        report->Configs()->CodigoArtefato = kArtefato;
        report->Configs()->CodigoArquivo = kArquivo;
        return report;
    }
    static int state(double arquivo)
    {
        const Variant v = testsupport::scalar(
            QStringLiteral("SELECT NSITARQ FROM QVRARQ WHERE NCODARQ = :F"), {{"F", arquivo}});
        return v.isNull() || v.isEmpty() ? -1 : int(v.toInt64());
    }
    static QString log(double arquivo)
    {
        return testsupport::scalar(QStringLiteral("SELECT STRING_AGG(NSITLAR || ' ' || CUSULAR, "
                                                  "';' ORDER BY NCODLAR) FROM QVRLAR "
                                                  "WHERE NCODARQ = :F"),
                                   {{"F", arquivo}})
            .toString();
    }
    QStringList messages;

private:
    static void drop()
    {
        for (const char *t : {"QVRLAR", "QVRFRAG", "QVRARQ"})
            testsupport::exec(QStringLiteral("DELETE FROM %1 WHERE NCODARQ IN (:F, :G)")
                                  .arg(QLatin1String(t)),
                              {{"F", kArquivo}, {"G", kOutro}});
        testsupport::exec(QStringLiteral("DELETE FROM QVRART WHERE NCODART = :A"),
                          {{"A", kArtefato}});
    }
    QTemporaryDir m_hkcu, m_hklm;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_env;
    TRepositoryHooks m_previous;
};

} // namespace

TEST_F(GridViewerDb, ApproveAndRejectAFileInTestingInTheSignedInAccountsName)
{
    uid = catalogue(*RepositoryFiles::report());
    RepositoryFiles files(uid);

    auto v = open(7);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->btnCheck->isHidden());
    EXPECT_TRUE(v->BtnAnexo->isHidden()) << "attachments only on the maker's network";
    EXPECT_EQ(v->LArquivo->text(), QStringLiteral(" Archivo 990201"));
    EXPECT_EQ(v->btnCheck->menu(), v->popCheck);
    ASSERT_EQ(v->popCheck->actions().size(), 2);
    EXPECT_EQ(v->miAprobar->text(), QStringLiteral("Aprobar"));
    EXPECT_EQ(v->miAprobar->toolTip(), QStringLiteral("Aprueba y libera al uso"));
    EXPECT_EQ(v->miRechazar->text(), QStringLiteral("Rechazar"));
    EXPECT_EQ(v->miRechazar->toolTip(), QStringLiteral("Rechaza y devuelve a desarollo"));

    // In testing: both entries, no message.
    emit v->popCheck->aboutToShow();
    EXPECT_TRUE(v->miAprobar->isEnabled());
    EXPECT_TRUE(v->miRechazar->isEnabled());
    EXPECT_TRUE(presenter->shown().empty());

    // Nobody signs in: nothing changes. Then the approver approves.
    v->AcessarConta = [] { return TUsuarioBI {}; };
    v->miAprobar->trigger();
    EXPECT_EQ(RepositoryFiles::state(RepositoryFiles::kArquivo), 1);
    v->AcessarConta = [] { return TUsuarioBI {QStringLiteral("u-aprovador"), QStringLiteral("a@x")}; };
    v->miAprobar->trigger();
    EXPECT_EQ(RepositoryFiles::state(RepositoryFiles::kArquivo), 2);
    EXPECT_EQ(RepositoryFiles::log(RepositoryFiles::kArquivo), QStringLiteral("2 u-aprovador"));
    EXPECT_EQ(files.messages.size(), 1) << "the state change is announced";

    // Approved: the menu says why both entries are off.
    emit v->popCheck->aboutToShow();
    EXPECT_FALSE(v->miAprobar->isEnabled());
    EXPECT_FALSE(v->miRechazar->isEnabled());
    ASSERT_FALSE(presenter->shown().empty());
    EXPECT_EQ(presenter->shown().back().text,
              QStringLiteral("No se puede Aprobar o Rechazar si el artefacto no si encuentra EN PRUEBA"));

    // Rejecting the other file removes it; an account without the right is refused with a
    // message and changes nothing.
    v->Report()->Configs()->CodigoArquivo = RepositoryFiles::kOutro;
    v->AcessarConta = [] { return TUsuarioBI {QStringLiteral("u-outro"), QString()}; };
    presenter->clear();
    emit v->popCheck->aboutToShow();
    EXPECT_TRUE(presenter->shown().empty());
    v->miRechazar->trigger();
    EXPECT_EQ(RepositoryFiles::state(RepositoryFiles::kOutro), 1);
    ASSERT_FALSE(presenter->shown().empty());
    EXPECT_TRUE(presenter->shown().back().text.contains(QStringLiteral("u-outro")));
    v->AcessarConta = [] { return TUsuarioBI {QStringLiteral("u-aprovador"), QString()}; };
    v->miRechazar->trigger();
    EXPECT_EQ(RepositoryFiles::state(RepositoryFiles::kOutro), -1);
    EXPECT_EQ(RepositoryFiles::log(RepositoryFiles::kOutro), QStringLiteral("3 u-aprovador"));
}

TEST_F(GridViewerDb, AttachmentsOpenForTheReportsFileOnTheMakersNetwork)
{
    uid = catalogue(*RepositoryFiles::report());
    RepositoryFiles files(uid);
    {
        platform::registry::TRegistry r(platform::registry::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(r.OpenKey(QStringLiteral("\\Software\\Korvane S.R.L\\Tessamo\\"), true));
        r.WriteString(QStringLiteral("KorvaneConnected"), QStringLiteral("S"));
    }
    auto v = open(7);
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->BtnAnexo->isHidden());
    EXPECT_EQ(v->BtnAnexo->toolTip(), QStringLiteral("Access to Attachments"));
    std::vector<std::pair<double, double>> opened;
    v->AbreAnexosProc = [&](double artefato, double arquivo) { opened.emplace_back(artefato, arquivo); };
    v->BtnAnexo->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::make_pair(RepositoryFiles::kArtefato, RepositoryFiles::kArquivo));

    // Without a file of the repository neither button shows.
    auto plain = viewertest::DemoGridReport();
    uid = catalogue(*plain);
    auto w = open(7);
    EXPECT_TRUE(w->btnCheck->isHidden());
    EXPECT_TRUE(w->BtnAnexo->isHidden());
    EXPECT_TRUE(w->LArquivo->text().isEmpty());
}

TEST(GridViewerKeys, EnterMovesOnOnlyInTheLeftColumn)
{
    TFBIViewer v(nullptr, QStringLiteral("BI"), 0);
    auto add = [](QWidget *column, const char *name) {
        auto *e = new QLineEdit(column);
        e->setObjectName(QString::fromLatin1(name));
        column->layout()->addWidget(e);
        return e;
    };
    QLineEdit *a = add(v.LayoutLeftColumn, "a");
    QLineEdit *b = add(v.LayoutLeftColumn, "b");
    QLineEdit *c = add(v.LayoutRightControl, "c");
    add(v.LayoutRightControl, "d");
    v.show();
    v.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&v));
    auto enter = [](QWidget *w) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QApplication::processEvents();
        return QApplication::focusWidget();
    };
    EXPECT_EQ(enter(a), b) << "left column: on to the next control";
    EXPECT_EQ(enter(c), c) << "right column: the base form's move does not apply";
    // A press that moved the focus itself (as the filter panel does) is not followed by a
    // second move on release.
    QObject::connect(a, &QLineEdit::returnPressed, [&] { b->setFocus(); });
    EXPECT_EQ(enter(a), b);
}
