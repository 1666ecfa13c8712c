// The "Frame" kind over a lookup list of the test cluster: a code shows its row's name, a code
// without a row or below zero is emptied, a master value restricts the rows.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/UBIViewerFiltrosPesquisa.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "core/Ostrivo/storage/ListaFixture.h"
#include "framework/Session/KvPresenter.h"

#include "RecordedBoxes.h"

using namespace ostrivo;
using namespace ostrivo::gui;
using platform::rtl::Variant;

namespace {

using guitest::Boxes;

// Each test gets a new lookup list, a "Ficha" filter over it and a recorder for message boxes. The
// frame pointer refers to a filter created by fs, so it is usable only as long as fs is.
class EditFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::registerClusterDefinition();
        listafixture::create();
        frame = static_cast<TBIFiltroEditFrame *>(fs.AddFiltro(TBIFiltroEditFrame::StaticClass()));
        frame->SetCaption("Ficha");
        frame->Lista = listafixture::kClientes;
        boxes = std::make_shared<Boxes>();
        // Messages go to boxes->texts instead of the screen, so the tests can count them and no
        // box waits for a click.
        framework::SetKvPresenter(boxes);
    }
    void TearDown() override
    {
        // The presenter is set outside this object and would otherwise stay in place for the tests
        // that follow.
        framework::SetKvPresenter(nullptr);
        listafixture::drop();
    }
    // The cast holds because the frame was created with the TBIFiltroEditFrame class. With no
    // parent widget, the returned unique_ptr is the editor's one owner.
    std::unique_ptr<TBIFiltroEditFrameEditor> editor()
    {
        TBIFiltroEditorContext ctx {"BI", listafixture::kIdConexao, {}};
        return std::unique_ptr<TBIFiltroEditFrameEditor>(
            static_cast<TBIFiltroEditFrameEditor *>(CriaRepositorio(*frame, ctx, nullptr)));
    }

    TBIFiltros fs;
    TBIFiltroEditFrame *frame = nullptr;
    std::shared_ptr<Boxes> boxes;
};

} // namespace

TEST_F(EditFrame, CodeShowsItsRowOnEnterAndAnUnknownOrNegativeCodeIsEmptied)
{
    auto e = editor();
    std::vector<Variant> written;
    // The getter answers null whatever was written, so the results are read from the written list.
    e->Bind([] { return Variant::null(); }, [&](const Variant &v) { written.push_back(v); });
    e->show();
    e->ShowPopup();
    TBIFiltroEditFrameContainer *p = e->Popup();
    EXPECT_EQ(p->lbFiltro->text(), "Ficha");

    QTest::keyClicks(p->ceCodigo, "3");
    // One Return looks up the row, writes the code and closes the popup. The name is shown in
    // capitals, while the tooltip keeps the spelling of the list.
    QTest::keyClick(p->ceCodigo, Qt::Key_Return);
    EXPECT_EQ(p->teNome->text(), "CARLA");
    EXPECT_EQ(p->teNome->toolTip(), "3-Carla");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].toInteger(), 3);
    EXPECT_EQ(e->LineEdit()->text(), "3 - CARLA");
    EXPECT_FALSE(p->isVisible());

    // The box counts are running totals compared with all texts so far, so the order matters: 99
    // is just unknown and raises no box, then -5 raises the first.
    const struct
    {
        const char *typed;
        int boxes;
    } emptied[] = {{"99", 0}, {"-5", 1}};
    for (const auto &c : emptied) {
        // The previous Return closed the popup, so it is opened again; the field is cleared so
        // that the digits do not join an older code.
        e->ShowPopup();
        p->ceCodigo->clear();
        QTest::keyClicks(p->ceCodigo, c.typed);
        QTest::keyClick(p->ceCodigo, Qt::Key_Return);
        EXPECT_EQ(p->ceCodigo->text(), "") << c.typed;
        EXPECT_EQ(p->teNome->text(), frame->EmptyText) << c.typed;
        // An emptied code is also written back, as null, so the earlier 3 does not survive as the
        // filter's value.
        EXPECT_TRUE(written.back().isNull()) << c.typed;
        EXPECT_EQ(boxes->texts.size(), size_t(c.boxes)) << c.typed;
    }
    EXPECT_EQ(boxes->texts.back(), "El Código no puede ser menor que CERO!");
}

TEST_F(EditFrame, MasterValueRestrictsTheCodes)
{
    frame->SetMestre("Región");
    auto e = editor();
    TBIFiltroEditFrameContainer *p = e->Popup();
    // Code 1 belongs to region N and code 2 to region S. Without a master value even an existing
    // code finds no row.
    const struct
    {
        Variant mestre;
        int code;
        const char *nome; // empty: no row
    } cases[] = {
        {Variant::null(), 1, ""},
        {Variant("N"), 1, "ANA"},
        {Variant("N"), 2, ""},
        {Variant("S"), 2, "BRUNO"},
    };
    for (const auto &c : cases) {
        // The master goes to the filter, not to the editor; the container made earlier must take
        // it into account at its next LoadValue.
        frame->ApplyMestreValue(c.mestre, "BI");
        p->LoadValue(Variant::fromInteger(c.code));
        const bool found = *c.nome != 0;
        EXPECT_EQ(p->teNome->text(), found ? QString(c.nome) : frame->EmptyText)
            << c.mestre.toString().toStdString() << " " << c.code;
        EXPECT_EQ(p->Codigo().isNull(), !found);
    }
}

TEST_F(EditFrame, F2SearchStartsEmptyUnlessTheSearchRunsOnOpening)
{
    // tpTyped waits for the user to search, so the dialog opens without rows; tpOnCreate shows the
    // four rows of the list at once.
    const struct
    {
        TBIFiltroSearch tipo;
        int rows;
    } cases[] = {{tpTyped, 0}, {tpOnCreate, 4}};
    for (const auto &c : cases) {
        frame->FiltroSearchType = c.tipo;
        auto e = editor();
        e->show();
        e->ShowPopup();
        // Neither expected count is -1, so a dialog that never opened cannot pass as one with no
        // rows.
        int shown = -1;
        // Has to be queued before F2 is sent. The dialog is modal and keyClick does not return
        // while it is open, so the timer fires inside the dialog's own event loop, reads the rows
        // and presses Cancel to let the test go on.
        QTimer::singleShot(0, [&shown] {
            auto *d = qobject_cast<TFBIViewerFiltrosPesquisa *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            shown = d->DSPesq->rowCount();
            d->btnCancel->click();
        });
        QTest::keyClick(e->Popup()->ceCodigo, Qt::Key_F2);
        EXPECT_EQ(shown, c.rows) << int(c.tipo);
    }
}
