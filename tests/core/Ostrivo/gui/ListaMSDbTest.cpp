// The multi-select list dialog over a lookup list of the test cluster: the previous selection,
// moving rows both ways, the bound search, the no-data box and the 1000-row mark.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/UBIFiltroListaMS.h"
#include "core/Ostrivo/storage/ListaFixture.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Session/KvPresenter.h"

#include "RecordedBoxes.h"

using namespace ostrivo;
using namespace ostrivo::gui;
using platform::rtl::Variant;

namespace {

using guitest::Boxes;

// Drives the multi-select dialog through its widgets over a freshly created lookup list and
// compares the available rows, the picked rows and the resulting key string. SetUp creates the
// data before the filter loads its list, then installs a presenter that records message boxes
// instead of showing them; TearDown removes the presenter and drops the data. Some tests build the
// dialog directly, others run it modally through Seleciona, with a zero timer that operates it
// from inside its own event loop.
class ListaMS : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::registerClusterDefinition();
        listafixture::create();
        filtro = static_cast<TBIFiltroCompListaMS *>(
            fs.AddFiltro(TBIFiltroCompListaMS::StaticClass()));
        filtro->SetCaption("Clientes");
        filtro->Lista = listafixture::kClientes;
        filtro->CarregaLista("BI", listafixture::kIdConexao);
        filtro->AtualizaLista("BI");
        boxes = std::make_shared<Boxes>();
        framework::SetKvPresenter(boxes);
    }
    void TearDown() override
    {
        framework::SetKvPresenter(nullptr);
        listafixture::drop();
    }
    // Finds rows by the text in column 1 and adds each match as a whole row. The old selection is
    // cleared first, so only the given names end up selected; a name that is not in the view is
    // silently skipped.
    static void selectRows(QTableView *v, const QStringList &names)
    {
        v->clearSelection();
        for (int r = 0; r < v->model()->rowCount(); ++r)
            if (names.contains(v->model()->index(r, 1).data().toString()))
                v->selectionModel()->select(v->model()->index(r, 0),
                                            QItemSelectionModel::Select
                                                | QItemSelectionModel::Rows);
    }

    TBIFiltros fs;
    TBIFiltroCompListaMS *filtro = nullptr;
    std::shared_ptr<Boxes> boxes;
};

} // namespace

TEST_F(ListaMS, PreviousSelectionAndMovingRowsBothWays)
{
    // The previous selection arrives as one comma-separated key string. Keys 2 and 4 start in the
    // picked list, and each becomes an exclusion condition that hides its row from the upper list.
    TFBIFiltroListaMS d(*filtro, Variant("2,4"));
    d.show();
    EXPECT_EQ(d.windowTitle(), "Selection [ FLT Clientes ]");
    EXPECT_EQ(d.SelecionadosCount(), 2);
    EXPECT_EQ(d.Disponiveis("NOME"), (QStringList {"Ana", "Carla"}));
    EXPECT_EQ(d.Filtros(), (QStringList {"(ID <> 2)", "(ID <> 4)"}));
    // The single-row button needs a selected row in the upper list, and none is selected yet; the
    // move-all button only needs rows to be there.
    EXPECT_FALSE(d.btnSel1->isEnabled());
    EXPECT_TRUE(d.btnSelAll->isEnabled());
    EXPECT_TRUE(d.btnOK->isEnabled());

    selectRows(d.DBTVDisponiveis, {"Carla"});
    EXPECT_TRUE(d.btnSel1->isEnabled());
    QTest::mouseClick(d.btnSel1, Qt::LeftButton);
    EXPECT_EQ(d.Disponiveis("NOME"), QStringList {"Ana"});
    // Picked rows keep the order of picking: 3 is appended after 2 and 4, not sorted between them.
    EXPECT_EQ(d.GetResultList()->RecordsToString(), "2,4,3");
    EXPECT_EQ(d.tlSelecionados->topLevelItem(2)->text(1), "Carla");

    // Removing a picked row gives it back to the upper list.
    d.tlSelecionados->topLevelItem(0)->setSelected(true);
    QTest::mouseClick(d.btnDeSel1, Qt::LeftButton);
    EXPECT_EQ(d.Disponiveis("NOME"), (QStringList {"Ana", "Bruno"}));
    EXPECT_EQ(d.GetResultList()->RecordsToString(), "4,3");

    QTest::mouseClick(d.btnSelAll, Qt::LeftButton);
    EXPECT_TRUE(d.Disponiveis("NOME").isEmpty());
    EXPECT_EQ(d.SelecionadosCount(), 4);
    QTest::mouseClick(d.btnDeSelAll, Qt::LeftButton);
    EXPECT_EQ(d.Disponiveis("NOME").size(), 4);
    // With nothing picked the dialog cannot be confirmed.
    EXPECT_FALSE(d.btnOK->isEnabled());
}

// Drags the view's selected rows onto a list: the enter event and the drop, with the mime data
// the view gives its own drags. Whether the drop was taken.
bool dropSelection(QAbstractItemView *from, QWidget *onto)
{
    // The caller owns the object that mimeData returns, and it has to outlive both events below.
    // The model's default implementation answers null for an empty index list, which counts here
    // as a refused drop.
    std::unique_ptr<QMimeData> mime(
        from->model()->mimeData(from->selectionModel()->selectedIndexes()));
    if (!mime)
        return false;
    const QPoint at = onto->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                          Qt::NoModifier);
    // Starting from the ignored state means that acceptance can only come from the receiving
    // widget's handling.
    enter.ignore();
    QApplication::sendEvent(onto, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton,
                    Qt::NoModifier);
    drop.ignore();
    QApplication::sendEvent(onto, &drop);
    return drop.isAccepted();
}

TEST_F(ListaMS, RowsDroppedOnTheOtherListMoveThereAndNowhereElse)
{
    TFBIFiltroListaMS d(*filtro, Variant::null());
    d.show();
    selectRows(d.DBTVDisponiveis, {"Ana", "Carla"});
    // Item views receive drag and drop events on their viewport, so the viewport is the target
    // instead of the view itself.
    EXPECT_FALSE(dropSelection(d.DBTVDisponiveis, d.DBTVDisponiveis->viewport()))
        << "a list does not take its own rows";
    EXPECT_TRUE(dropSelection(d.DBTVDisponiveis, d.tlSelecionados->viewport()));
    EXPECT_EQ(d.GetResultList()->RecordsToString(), "1,3");
    EXPECT_EQ(d.Disponiveis("NOME"), (QStringList {"Bruno", "O'Hara"}));

    d.tlSelecionados->clearSelection();
    d.tlSelecionados->topLevelItem(0)->setSelected(true);
    EXPECT_FALSE(dropSelection(d.tlSelecionados, d.tlSelecionados->viewport()));
    EXPECT_TRUE(dropSelection(d.tlSelecionados, d.DBTVDisponiveis->viewport()));
    EXPECT_EQ(d.GetResultList()->RecordsToString(), "3");
    // Ana returns ahead of Bruno instead of at the end, so the upper list keeps its own order
    // whatever the order of moves.
    EXPECT_EQ(d.Disponiveis("NOME"), (QStringList {"Ana", "Bruno", "O'Hara"}));

    // Rows of another dialog over the same list, and plain text, are refused.
    TFBIFiltroListaMS other(*filtro, Variant::null());
    selectRows(other.DBTVDisponiveis, {"Bruno"});
    EXPECT_FALSE(dropSelection(other.DBTVDisponiveis, d.tlSelecionados->viewport()));
    QMimeData text;
    text.setText(QStringLiteral("Bruno"));
    // This drop is sent without an enter event before it, so the refusal has to come from the drop
    // handling itself.
    QDropEvent plain(QPointF(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(d.tlSelecionados->viewport(), &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_EQ(d.GetResultList()->RecordsToString(), "3");
}

TEST_F(ListaMS, SearchNarrowsWithBoundValuesAndKeepsPickedRowsHidden)
{
    TFBIFiltroListaMS d(*filtro, Variant("1"));
    // The search box is found by its object name, which is the name of the field it searches.
    auto *nome = d.findChild<QLineEdit *>("NOME");
    ASSERT_TRUE(nome);
    EXPECT_EQ(d.FilterFocus, nome);
    QTest::keyClicks(nome, "a");
    QTest::mouseClick(d.btnPesquisar, Qt::LeftButton);
    // UPPER(NOME) LIKE '%A%': Ana is picked already, so Carla and O'Hara remain.
    EXPECT_EQ(d.Disponiveis("NOME"), (QStringList {"Carla", "O'Hara"}));
    nome->setText("O'H");
    d.Search();
    EXPECT_EQ(d.Disponiveis("NOME"), QStringList {"O'Hara"});
    // The typed text travels as a parameter value, so its quote never becomes part of the
    // statement.
    EXPECT_FALSE(filtro->DataSet()->SQL.contains("O'H"));
}

TEST_F(ListaMS, ModalRunAnswersThePickedRowsOnOkOnly)
{
    // The timer is queued before Seleciona blocks and fires once the modal loop runs, when the
    // dialog is the active modal widget. The flag starts as true so that both outcomes are
    // visible: OK with one row overwrites it with false, Cancel leaves it alone.
    auto run = [&](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto *d = qobject_cast<TFBIFiltroListaMS *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->DBTVDisponiveis->selectRow(0);
            // Emitting the signal directly stands for a double click on the first row, which picks
            // Ana, key 1.
            d->DBTVDisponiveis->doubleClicked(d->DBTVDisponiveis->model()->index(0, 0));
            (ok ? d->btnOK : d->btnCancel)->click();
        });
        bool max = true;
        auto r = TFBIFiltroListaMS::Seleciona(*filtro, Variant::null(), max);
        return std::make_pair(std::move(r), max);
    };
    auto [r, max] = run(true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->RecordsToString(), "1");
    EXPECT_FALSE(max);
    auto [none, untouched] = run(false);
    EXPECT_FALSE(none);
    EXPECT_TRUE(untouched); // written on OK only
}

TEST_F(ListaMS, AnEmptyListExplainsWhyAndAnswersNothing)
{
    // The parent filter's caption reappears in the explanation, and the value X leaves the list
    // without rows, which the assertion confirms before the dialog is asked for.
    filtro->SetMestre("Región");
    filtro->ApplyMestreValue(Variant("X"), "BI");
    ASSERT_TRUE(filtro->DataSet()->IsEmpty());
    bool max = false;
    EXPECT_FALSE(TFBIFiltroListaMS::Seleciona(*filtro, Variant::null(), max));
    ASSERT_EQ(boxes->texts.size(), 1);
    EXPECT_EQ(boxes->texts.front(),
              "No data to select for the filter \"Clientes\"!\r\n\r\nCauses or possible "
              "solutions:\r\n * Fill data for the parent filter: Región\r\n * No privileges for "
              "this data.\r\n * Clear Filters.");
}

TEST_F(ListaMS, OverAThousandPickedRowsAreReportedAndF1ExplainsTheSearch)
{
    // The series yields 1001 rows, one more than the mark, so removing a single row is enough to
    // test both sides of it.
    listafixture::addLista("FLT Grande",
                           "SELECT G AS ID, 'N' || G AS NOME FROM generate_series(1, 1001) G",
                           {"ID|Código|S|S|N|N", "NOME|Nombre|N|S|N|S"});
    auto *grande
        = static_cast<TBIFiltroCompListaMS *>(fs.AddFiltro(TBIFiltroCompListaMS::StaticClass()));
    grande->SetCaption("Grande");
    grande->Lista = "FLT Grande";
    grande->CarregaLista("BI", listafixture::kIdConexao);
    grande->AtualizaLista("BI");
    auto pickAll = [&](int remove) {
        QTimer::singleShot(0, [remove] {
            auto *d = qobject_cast<TFBIFiltroListaMS *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->btnSelAll->click();
            for (int i = 0; i < remove; ++i) {
                // Each removal shifts the next row to the top. Clearing the selection first makes
                // every pass take exactly one row.
                d->tlSelecionados->clearSelection();
                d->tlSelecionados->topLevelItem(0)->setSelected(true);
                d->btnDeSel1->click();
            }
            d->btnOK->click();
        });
        bool max = false;
        auto r = TFBIFiltroListaMS::Seleciona(*grande, Variant::null(), max);
        EXPECT_TRUE(r);
        return std::make_pair(r ? r->Count() : 0, max);
    };
    // The mark means strictly more than 1000: 1001 picked rows set the flag, and 1001 - 1 = 1000
    // do not.
    EXPECT_EQ(pickAll(0), std::make_pair(1001, true));
    EXPECT_EQ(pickAll(1), std::make_pair(1000, false));

    TFBIFiltroListaMS d(*filtro, Variant::null());
    QTest::keyClick(&d, Qt::Key_F1);
    // Exactly one recorded text also shows that the two large runs above opened no message box.
    ASSERT_EQ(boxes->texts.size(), 1);
    EXPECT_EQ(boxes->texts.front(), TextoAjudaSelecao());
    EXPECT_TRUE(boxes->texts.front().startsWith("To search:\r\n- All names containing JOHN, enter "
                                                "the text 'JOHN'"));
}
