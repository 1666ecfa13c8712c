// "Search Filters" over a lookup list of the test cluster: boxes per search field, narrowing
// with bound values, the chosen keys; and F2 in the panel opening it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/UBIViewerFiltrosPesquisa.h"
#include "core/Ostrivo/storage/ListaFixture.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Session/KvPresenter.h"

#include "RecordedBoxes.h"

using namespace ostrivo;
using namespace ostrivo::gui;
using platform::rtl::Variant;

namespace {

class SearchDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::registerClusterDefinition();
        listafixture::create();
        filtro = static_cast<TBIFiltroCompLista *>(fs.AddFiltro(TBIFiltroCompLista::StaticClass()));
        filtro->SetCaption("Cliente");
        filtro->Lista = listafixture::kClientes;
        filtro->CarregaLista("BI", listafixture::kIdConexao);
        filtro->AtualizaLista("BI");
    }
    void TearDown() override { listafixture::drop(); }

    QStringList shown(TFBIViewerFiltrosPesquisa &d, int column)
    {
        QStringList out;
        for (int r = 0; r < d.DSPesq->rowCount(); ++r)
            out << d.DSPesq->item(r, column)->text();
        return out;
    }

    TBIFiltros fs;
    TBIFiltroCompLista *filtro = nullptr;
};

} // namespace

TEST_F(SearchDialog, TypedTextNarrowsTheListAsABoundValue)
{
    TFBIViewerFiltrosPesquisa d(*filtro->DataSet(), *filtro->BILista());
    d.LoadData({"ID"}, true);
    d.show();
    // NOME is the list's one search field, at an odd position: the right column.
    auto *nome = d.LayoutRightControl->findChild<QLineEdit *>("NOME");
    ASSERT_TRUE(nome);
    EXPECT_EQ(d.FilterFocus, nome);
    EXPECT_EQ(d.DSPesq->headerData(1, Qt::Horizontal).toString(), "Nombre");
    EXPECT_EQ(shown(d, 1), (QStringList {"Ana", "Bruno", "Carla", "O'Hara"}));
    EXPECT_FALSE(d.btnOK->isEnabled());

    QTest::keyClicks(nome, "o'h");
    EXPECT_EQ(nome->text(), "O'H");
    QTest::mouseClick(d.btnPesquisar, Qt::LeftButton);
    EXPECT_EQ(shown(d, 1), QStringList {"O'Hara"});
    EXPECT_FALSE(filtro->DataSet()->SQL.contains("O'H"));

    nome->setText("A%");
    d.Search();
    EXPECT_EQ(shown(d, 1), QStringList {"Ana"}); // NOME LIKE 'A%': case as stored
    nome->clear();
    d.Search();
    d.gridPesq->selectionModel()->select(
        QItemSelection(d.DSPesq->index(0, 0), d.DSPesq->index(2, 2)),
        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    EXPECT_TRUE(d.btnOK->isEnabled());
    const std::unique_ptr<TBIResultList> r = d.GetSelecao();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Count(), 3);
    EXPECT_EQ(r->GetItem(2)->Count(), 1);
    EXPECT_EQ(r->GetItem(2)->GetFieldValue("ID").toInteger(), 3);
    EXPECT_TRUE(r->GetItem(0)->GetField(0)->Chave());
}

TEST_F(SearchDialog, ModalRunAnswersTheChosenRowOrNothing)
{
    auto pick = [](int row, bool ok) {
        QTimer::singleShot(0, [row, ok] {
            auto *d = qobject_cast<TFBIViewerFiltrosPesquisa *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            EXPECT_EQ(d->windowTitle(), "Searching for Cliente");
            d->gridPesq->selectRow(row);
            (ok ? d->btnOK : d->btnCancel)->click();
        });
    };
    pick(1, true);
    std::unique_ptr<TBIResultList> r = TFBIViewerFiltrosPesquisa::Pesquisa(
        *filtro->DataSet(), "Cliente", {"ID"}, false, -1, *filtro->BILista());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->RecordsToString(), "2");
    pick(1, false);
    EXPECT_FALSE(TFBIViewerFiltrosPesquisa::Pesquisa(*filtro->DataSet(), "Cliente", {"ID"}, false,
                                                     -1, *filtro->BILista()));
}

TEST_F(SearchDialog, F1ExplainsTheSearchAndEnterMovesOn)
{
    auto boxes = std::make_shared<guitest::Boxes>();
    framework::SetKvPresenter(boxes);
    TFBIViewerFiltrosPesquisa d(*filtro->DataSet(), *filtro->BILista());
    d.LoadData({"ID"}, false);
    d.show();
    d.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.FilterFocus->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), d.FilterFocus);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    ASSERT_EQ(boxes->texts.size(), 1);
    EXPECT_EQ(boxes->texts.front(), TextoAjudaPesquisa());
    EXPECT_TRUE(boxes->texts.front().startsWith(
        "To search:\r\n- All names containing JOHN, enter text 'JOHN'\r\n"));
    EXPECT_TRUE(boxes->texts.front().endsWith("\r\n\r\n* Text without single quotes"));
    EXPECT_EQ(QApplication::focusWidget(), d.FilterFocus) << "the box leaves the focus alone";
    EXPECT_EQ(d.statusBar->text(), "F1 - For search help");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), d.FilterFocus) << "Enter moves on like Tab";
    EXPECT_EQ(boxes->texts.size(), 1);
    framework::SetKvPresenter(nullptr);
}
