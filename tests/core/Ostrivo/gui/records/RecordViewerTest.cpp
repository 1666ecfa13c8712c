// The record viewer, the lookup form over it and the lookup opener of the row-lock dialog,
// driven through the widgets under the offscreen platform.

#include "core/Ostrivo/UBIFiltros.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/gui/records/UFBIFormConsulta.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Forms/KvGuiPresenter.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "framework/Session/UKvLockTables.h"
#include "platform/dialogs/DialogTypes.h"
#include "platform/grid/view/BandedGridView.h"
#include "platform/grid/view/GroupedGridModel.h"
#include "support/QtApp.h"

#include <QGroupBox>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace ostrivo;
using platform::grid::ColumnKind;
using platform::grid::DataModel;
using platform::grid::GridColumn;
using platform::grid::GridState;
using platform::rtl::Variant;

OSTRIVO_QT_TEST_APP();

namespace {

struct Acoes : IBICadastroImpl
{
    std::vector<TCadAcao> feitas;
    void Acao(TCadAcao a) override { feitas.push_back(a); }
    int conta(TCadAcao a) const { return int(std::count(feitas.begin(), feitas.end(), a)); }
};

// The record viewer with rows handed in directly (no report query).
struct Visor : TFBIViewerCadastros
{
    using TFBIViewerCadastros::TFBIViewerCadastros;
    using TFBIViewerCadastros::SetDados;
    using TFBIViewerCadastros::SetHasMoreRows;
};

// Three rows keyed by (EMP, COD); COD's KeyIndex puts it second although it comes first.
void Carrega(Visor &v, bool agrupado = false)
{
    DataModel dm;
    const int cod = dm.addColumn("COD", ColumnKind::Integer);
    const int emp = dm.addColumn("EMP", ColumnKind::Integer);
    const int nome = dm.addColumn("NOME", ColumnKind::Text);
    const int data = dm.addColumn("DATA", ColumnKind::DateTime);
    const int64_t rows[][2] = {{20, 10}, {21, 10}, {20, 11}};
    const char *nomes[] = {"Ana", "Bruno", "Carla"};
    for (int i = 0; i < 3; ++i) {
        dm.column(cod).appendInt(rows[i][0]);
        dm.column(emp).appendInt(rows[i][1]);
        dm.column(nome).appendText(nomes[i]);
        dm.column(data).appendReal(46000 + i); // 2025-12-09 onwards
    }
    GridState st;
    for (const char *f : {"COD", "EMP", "NOME", "DATA"}) {
        GridColumn c;
        c.fieldName = f;
        c.caption = f;
        st.columns.push_back(c);
    }
    st.columns[3].displayFormat = "dd/mm/yyyy";
    if (agrupado)
        st.columns[1].groupIndex = 0;
    v.SetDados(std::move(dm), st,
               {{"COD", "Código", true, 2, true, "Integer"},
                {"EMP", "Empresa", true, 1, true, "Integer"},
                {"NOME", "Nombre", false, 0, false, "String"},
                {"DATA", "Fecha", false, 0, false, "Date"}});
}

QTreeView *Tree(TFBIViewerCadastros &v) { return v.GetTableView()->treeView(); }

// The index of a data row by its display position.
QModelIndex Linha(TFBIViewerCadastros &v, int pos)
{
    return v.GetTableView()->gridModel()->indexOfPosition(uint32_t(pos));
}

void Foca(TFBIViewerCadastros &v, const QModelIndex &i) { Tree(v)->setCurrentIndex(i); }

void DuploClique(TFBIViewerCadastros &v, const QModelIndex &i)
{
    auto *tree = Tree(v);
    const QPoint p = tree->visualRect(i).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, p);
}

} // namespace

TEST(RecordValues, NextValue)
{
    struct Caso { QString texto; QString primeiro; QString resto; };
    const Caso casos[] = {
        {"10;20", "10", "20"},
        {"10", "10", ""},
        {";10", "", "10"},
        {"10;;20;", "10", ";20;"},
        {"", "", ""},
    };
    for (const auto &c : casos) {
        QString resto = c.texto;
        EXPECT_EQ(GetProximoValorStr(resto), c.primeiro) << c.texto.toStdString();
        EXPECT_EQ(resto, c.resto) << c.texto.toStdString();
    }
}

TEST(RecordViewer, ButtonsFollowHandlerFocusAndEditing)
{
    Visor v(nullptr, "BI", 0);
    Carrega(v);
    v.show();
    EXPECT_GE(v.minimumWidth(), 510);
    EXPECT_FALSE(v.btnInsert->isVisible());
    EXPECT_EQ(v.btnInsert->toolTip(), "F3 - Agregar");
    EXPECT_EQ(v.btnPrintModelos->toolTip(),
              "F8 - Imprime Modelos y otros relacionados con el movimento seleccionado");
    v.SetBotoesCadastroVisiveis(true);
    EXPECT_TRUE(v.btnDeleta->isVisible());
    EXPECT_FALSE(v.btnInsert->isEnabled()); // no handler

    Acoes acoes;
    v.SetCadastroImpl(&acoes);
    EXPECT_TRUE(v.btnInsert->isEnabled());
    Foca(v, {});
    EXPECT_FALSE(v.btnEditar->isEnabled());
    Foca(v, Linha(v, 0));
    EXPECT_TRUE(v.btnEditar->isEnabled());
    EXPECT_TRUE(v.btnPrintModelos->isEnabled());
    v.HabilitaBotoes(true);
    EXPECT_FALSE(v.btnInsert->isEnabled());
    EXPECT_FALSE(v.btnEditar->isEnabled());

    EXPECT_FALSE(v.btnFetchAll->isEnabled());
    v.SetHasMoreRows(true);
    EXPECT_TRUE(v.btnFetchAll->isEnabled());
    EXPECT_TRUE(v.btnFetchPage->isEnabled());

    acoes.feitas.clear();
    QTest::mouseClick(v.btnInsert, Qt::LeftButton);
    QTest::mouseClick(v.btnEditar, Qt::LeftButton);
    QTest::mouseClick(v.btnDeleta, Qt::LeftButton);
    QTest::mouseClick(v.btnVisualizar, Qt::LeftButton);
    EXPECT_EQ(acoes.feitas,
              (std::vector<TCadAcao> {caInsere, caEdita, caDeleta, caVisualizaFicha}));
}

TEST(RecordViewer, FocusChangeFiresOnceAndDoubleClickOnlyOnDataRows)
{
    Visor v(nullptr, "BI", 0);
    Carrega(v, true);
    Acoes acoes;
    v.SetCadastroImpl(&acoes);
    v.resize(700, 400);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    v.GetTableView()->expandAll(true);

    Foca(v, Linha(v, 0));
    const int antes = acoes.conta(caMudouRegistro);
    Foca(v, Linha(v, 1));
    EXPECT_EQ(acoes.conta(caMudouRegistro), antes + 1);
    Foca(v, Linha(v, 1));
    EXPECT_EQ(acoes.conta(caMudouRegistro), antes + 1);

    // A group row: its double-click opens nothing.
    const QModelIndex grupo = v.GetTableView()->gridModel()->indexOfNode(
        v.GetTableView()->gridModel()->result()->levelCount() > 0 ? 1 : 0);
    ASSERT_LT(v.GetTableView()->gridModel()->positionOf(grupo), 0);
    DuploClique(v, grupo);
    EXPECT_EQ(acoes.conta(caVisualizaFicha), 0);
    v.GetTableView()->expandAll(true); // the double-click folded the group
    DuploClique(v, Linha(v, 2));
    EXPECT_EQ(acoes.conta(caVisualizaFicha), 1);
}

TEST(RecordViewer, FocusedAndSelectedRecordsAndKeys)
{
    Visor v(nullptr, "BI", 0);
    Carrega(v);
    EXPECT_EQ(v.GetCamposChave(), (QStringList {"EMP", "COD"}));
    EXPECT_EQ(v.GetRecordCount(), 3);
    EXPECT_EQ(v.GetFocusedRecord(), nullptr);
    EXPECT_FALSE(v.GetHasFocusedRecord());

    Foca(v, Linha(v, 1));
    auto r = v.GetFocusedRecord();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Count(), 4);
    EXPECT_EQ(r->GetField(0)->Campo(), "COD");
    EXPECT_EQ(r->GetField(0)->Descricao(), "Código");
    EXPECT_TRUE(r->GetField(0)->Chave());
    EXPECT_FALSE(r->GetField(2)->Chave());
    EXPECT_EQ(r->GetFieldValue("COD").toString(), "21");
    EXPECT_EQ(r->GetFieldValue("NOME").toString(), "Bruno");
    EXPECT_EQ(r->GetFieldValue("DATA").toString(), "10/12/2025"); // the cell's text

    v.SetMultiSelecao(true);
    EXPECT_FALSE(v.btnSelectAll->isHidden());
    QTest::mouseClick(v.btnSelectAll, Qt::LeftButton);
    EXPECT_EQ(v.GetSelectedRecordCount(), 3);
    auto lista = v.GetSelectedRecords();
    ASSERT_EQ(lista->Count(), 3);
    EXPECT_EQ(lista->GetItem(2)->GetFieldValue("NOME").toString(), "Carla");
}

TEST(RecordViewer, PositionByKeyValues)
{
    Visor v(nullptr, "BI", 0);
    Carrega(v);
    v.PosicionaRegistro("10;21"); // EMP 10, COD 21
    auto r = v.GetFocusedRecord();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetFieldValue("NOME").toString(), "Bruno");
    EXPECT_FALSE(v.AbreFiltrosAoIniciar());
    v.PosicionaRegistroRedirect(";;11;20", nullptr);
    EXPECT_EQ(v.GetFocusedRecord()->GetFieldValue("NOME").toString(), "Carla");

    try {
        v.PosicionaRegistro("10");
        FAIL() << "one value for two keys";
    } catch (const framework::EAssertionFailed &e) {
        EXPECT_EQ(e.message, "Número de llaves x parametros deben ser iguales.");
    }
    Visor semChaves(nullptr, "BI", 0);
    try {
        semChaves.PosicionaRegistro("10");
        FAIL() << "no key field";
    } catch (const framework::EAssertionFailed &e) {
        EXPECT_EQ(e.message, "Debe tener por lo menos un campo marcado como llave.");
    }
}

TEST(RecordViewer, PrintModelsHandsThePrimaryKeyPairs)
{
    Visor v(nullptr, "BI", 0);
    v.FUIDRELAT = "UID-1";
    Carrega(v);
    Foca(v, Linha(v, 2));
    TFBIViewerCadastros::SetImprimeModelosProc({});
    try {
        v.ImprimeModelos();
        FAIL() << "the print-documents routine fails for a form";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Error Message");
    }
    QString uid;
    QStringList pares;
    TFBIViewerCadastros::SetImprimeModelosProc(
        [&](QWidget *, const QString &u, const std::vector<Variant> &chaves) {
            uid = u;
            for (const auto &c : chaves)
                pares << c.toString();
        });
    v.ImprimeModelos();
    TFBIViewerCadastros::SetImprimeModelosProc({});
    EXPECT_EQ(uid, "UID-1");
    EXPECT_EQ(pares, (QStringList {"COD", "20", "EMP", "11"}));
}

TEST(LookupForm, ConfirmFollowsFocusAndDoubleClickAnswersTheRow)
{
    auto *viewer = new Visor(nullptr, "BI", 0);
    auto rep = std::make_unique<TBIReport>();
    rep->Configs()->SetDescricao("Quién bloquea");
    viewer->FPreview = true; // no stored layouts: this test has no database
    viewer->AbrirFiltros(false);
    viewer->CarregaRelatorio(std::move(rep), "BI", 0);
    Carrega(*viewer);
    TFBIFormConsulta form(nullptr, "UID-1", viewer);
    EXPECT_EQ(form.btnOk->text(), "Con&firm");
    EXPECT_EQ(form.btnCancel->text(), "Ca&ncel");
    EXPECT_FALSE(viewer->btnInsert->isVisible());

    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.windowTitle(), "Quién bloquea");
        EXPECT_TRUE(viewer->isVisible());
        EXPECT_EQ(viewer->parentWidget(), form.panelQVR);
        EXPECT_FALSE(form.btnOk->isEnabled());
        Foca(*viewer, Linha(*viewer, 0));
        EXPECT_TRUE(form.btnOk->isEnabled());
        QCoreApplication::processEvents(); // the after-show step
        // no visible filter: list only
        EXPECT_TRUE(viewer->gbFiltros->isHidden());
        EXPECT_TRUE(viewer->GroupGridLayout->isHidden());
        DuploClique(*viewer, Linha(*viewer, 1));
    });
    ASSERT_EQ(form.exec(), QDialog::Accepted);
    auto r = form.GetFocusedRecord();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetFieldValue("NOME").toString(), "Bruno");
}

TEST(LookupForm, RowLockDialogYesOpensTheLookupReport)
{
    struct Sim : framework::TKvGuiPresenter
    {
        int MessageBox(const QString &, const QString &, framework::TKvMsgIcon,
                       framework::TKvMsgButtons, bool) override
        {
            return platform::dialogs::mrYes;
        }
    };
    auto presenter = std::make_shared<Sim>();
    QString uid;
    QStringList valores;
    InstallLookupForm(*presenter, [&](const QString &u, const std::vector<Variant> &v) {
        uid = u;
        for (const auto &x : v)
            valores << x.toString();
    });
    framework::SetKvPresenter(presenter);
    framework::ShowDlgWhoLockedMyRecord("CLIENTES", "AAABBB");
    framework::SetKvPresenter(nullptr);
    EXPECT_EQ(uid, QString::fromLatin1(framework::kWhoLockedReportUID));
    EXPECT_EQ(valores, (QStringList {"CLIENTES", "AAABBB"}));
}
