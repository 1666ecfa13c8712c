// "Report Filters": the filter tree, values committed on OK and rolled back on Cancel, the
// mandatory check, Delete and F2, master -> detail lists from the test cluster.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/gui/UBIViewerFiltros.h"
#include "core/Ostrivo/gui/UBIViewerFiltrosPesquisa.h"
#include "core/Ostrivo/gui/filters/UBIFiltrosCompEditors.h"
#include "core/Ostrivo/storage/ListaFixture.h"

using namespace ostrivo;
using namespace ostrivo::gui;
using platform::rtl::Variant;

namespace {

class ViewerFiltros : public ::testing::Test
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
        add(TBIFiltroCompTextEdit::StaticClass(), "Sucursal");
        parser = std::make_unique<TBIFiltrosParser>(r.Filtros(), r.CodigoFiltros(), false, nullptr,
                                                    "BI", listafixture::kIdConexao);
        parser->OnMessage = [this](const QString &t, TBIMsgKind) {
            messages << t;
        };
    }
    void TearDown() override
    {
        parser.reset();
        listafixture::drop();
    }
    // Runs Filtrar shown; act works on the open window.
    bool run(std::function<void(TFBIViewerFiltros &)> act)
    {
        QTimer::singleShot(0, [act] {
            auto *w = qobject_cast<TFBIViewerFiltros *>(QApplication::activeModalWidget());
            ASSERT_TRUE(w);
            act(*w);
        });
        return TFBIViewerFiltros::Filtrar(parser.get(), true, true, "BI", listafixture::kIdConexao);
    }
    static QLineEdit *line(TFBIViewerFiltros &w, const QString &caption)
    {
        return w.Editor(caption)->findChild<QLineEdit *>();
    }

    TBIReport r;
    std::unique_ptr<TBIFiltrosParser> parser;
    QStringList messages;
};

} // namespace

TEST_F(ViewerFiltros, NoFiltersAnswersTrueWithoutAWindow)
{
    TBIReport empty;
    TBIFiltrosParser p(empty.Filtros(), empty.CodigoFiltros(), false, nullptr, "BI", 0);
    EXPECT_TRUE(TFBIViewerFiltros::Filtrar(&p, true, true, "BI"));
    EXPECT_TRUE(TFBIViewerFiltros::Filtrar(&p, true, false, "BI"));
    EXPECT_FALSE(TFBIViewerFiltros::Filtrar(&p, false, false, "BI"));
}

TEST_F(ViewerFiltros, TreeNestsDetailsAndMarksMandatoryCaptions)
{
    TFBIViewerFiltros w(parser.get(), "BI", listafixture::kIdConexao);
    EXPECT_EQ(w.windowTitle(), "Report Filters");
    EXPECT_EQ(w.tlFiltros->topLevelItemCount(), 4);
    ASSERT_EQ(w.Node("Cliente")->parent(), w.Node("Región"));
    EXPECT_EQ(w.Node("Región")->foreground(0).color(), QColor(128, 0, 0));
    const QFontMetrics fm(w.font());
    EXPECT_EQ(w.CaptionWidth(),
              std::max({fm.horizontalAdvance("Cliente") + 25, fm.horizontalAdvance("Sucursal") + 5,
                        fm.horizontalAdvance("Región") + 5, fm.horizontalAdvance("Importe") + 5,
                        fm.horizontalAdvance("Nombre") + 5}));
    EXPECT_TRUE(qobject_cast<TBIFiltroLookupEditor *>(w.Editor("Región")));
    EXPECT_TRUE(qobject_cast<TBIFiltroTextEditor *>(w.Editor("Nombre")));
}

TEST_F(ViewerFiltros, DesktopLookIsFlatConsoleLookKeepsTheDefaultsAndEditsDisabledFilters)
{
    parser->GetFiltro("Nombre")->SetEnabled(false);
    for (const bool padrao : {false, true}) {
        SCOPED_TRACE(padrao ? "console look" : "desktop look");
        TFBIViewerFiltros::SetAparenciaPadrao(padrao);
        TFBIViewerFiltros w(parser.get(), "BI", listafixture::kIdConexao);
        EXPECT_EQ(w.tlFiltros->styleSheet().isEmpty(), padrao);
        QLineEdit *importe = line(w, "Importe");
        ASSERT_TRUE(importe);
        EXPECT_EQ(importe->hasFrame(), padrao);
        if (!padrao) {
            EXPECT_EQ(importe->palette().color(QPalette::Active, QPalette::Base),
                      w.palette().color(QPalette::Base));
            EXPECT_EQ(w.Node("Importe")->background(1).color(), w.palette().color(QPalette::Base));
            EXPECT_EQ(w.Node("Nombre")->background(1).color(), w.palette().color(QPalette::Button));
        }
        // A disabled filter: plain text on the desktop, its own editor (disabled) in the console.
        QWidget *nombre = w.tlFiltros->itemWidget(w.Node("Nombre"), 1);
        ASSERT_TRUE(nombre);
        EXPECT_EQ(qobject_cast<TBIFiltroTextEditor *>(nombre) != nullptr, padrao);
        EXPECT_FALSE(nombre->isEnabled());
    }
    TFBIViewerFiltros::SetAparenciaPadrao(false);
}

TEST_F(ViewerFiltros, CancelRollsBackOkCommitsAndEmptyTextBecomesNull)
{
    parser->GetFiltro("Nombre")->SetValue(Variant("ANTES"));
    parser->GetFiltro("Nombre")->SetNewValue(Variant("ANTES"));
    EXPECT_FALSE(run([](TFBIViewerFiltros &w) {
        line(w, "Nombre")->clear();
        QTest::keyClicks(line(w, "Nombre"), "x");
        QTest::keyClicks(line(w, "Importe"), "15");
        auto *regiao = static_cast<TBIFiltroLookupEditor *>(w.Editor("Región"));
        regiao->Combo()->setCurrentIndex(0);
        w.btnCancel->click();
    }));
    EXPECT_EQ(parser->GetFiltro("Nombre")->GetValor().toString(), "ANTES");
    EXPECT_TRUE(parser->GetFiltro("Importe")->GetValor().isNull());
    EXPECT_TRUE(parser->GetFiltro("Región")->GetValor().isNull());

    // OK with the mandatory filter empty keeps the window open.
    EXPECT_TRUE(run([this](TFBIViewerFiltros &w) {
        QTest::keyClicks(line(w, "Importe"), "15");
        w.btnOK->click();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(messages.size(), 1);
        auto *regiao = static_cast<TBIFiltroLookupEditor *>(w.Editor("Región"));
        regiao->Combo()->setCurrentIndex(regiao->Combo()->findText("S", Qt::MatchStartsWith));
        // The detail list now holds the region's clients.
        auto *cliente = static_cast<TBIFiltroLookupEditor *>(w.Editor("Cliente"));
        EXPECT_EQ(cliente->Dados().Linhas.size(), 2u);
        parser->GetFiltro("Sucursal")->SetNewValue(Variant(QString()));
        w.btnOK->click();
    }));
    EXPECT_EQ(parser->GetFiltro("Importe")->Value().toDouble(), 15.0);
    EXPECT_EQ(parser->GetFiltro("Región")->Value().toString(), "S");
    EXPECT_TRUE(parser->GetFiltro("Sucursal")->Value().isNull()); // empty text -> null
}

TEST_F(ViewerFiltros, DeleteClearsTheFilterAndF2Searches)
{
    EXPECT_TRUE(run([](TFBIViewerFiltros &w) {
        QTest::keyClicks(line(w, "Importe"), "15");
        line(w, "Importe")->selectAll();
        QTest::keyClick(line(w, "Importe"), Qt::Key_Delete); // editing text: a normal Delete
        QTest::keyClicks(line(w, "Importe"), "7");
        EXPECT_EQ(line(w, "Importe")->text(), "7");
        QTest::keyClick(w.Editor("Región")->findChild<QComboBox *>(), Qt::Key_Delete);
        QTimer::singleShot(0, [] {
            auto *d = qobject_cast<TFBIViewerFiltrosPesquisa *>(QApplication::activeModalWidget());
            ASSERT_TRUE(d);
            d->gridPesq->selectRow(1);
            d->btnOK->click();
        });
        QTest::keyClick(w.Editor("Región")->findChild<QComboBox *>(), Qt::Key_F2);
        EXPECT_EQ(w.Editor("Región")->EditValue().toString(), "S");
        w.btnOK->click();
    }));
    EXPECT_EQ(parser->GetFiltro("Región")->Value().toString(), "S");
    EXPECT_EQ(parser->GetFiltro("Importe")->Value().toDouble(), 7.0);
}

TEST_F(ViewerFiltros, ClearEmptiesEveryFilter)
{
    parser->GetFiltro("Sucursal")->SetNewValue(Variant("CENTRO"));
    parser->GetFiltro("Nombre")->SetNewValue(Variant("ANA"));
    TFBIViewerFiltros w(parser.get(), "BI", listafixture::kIdConexao);
    EXPECT_EQ(line(w, "Nombre")->text(), "ANA");
    QTest::mouseClick(w.btnLimparFiltros, Qt::LeftButton);
    EXPECT_EQ(line(w, "Nombre")->text(), "");
    // A window without an owning form clears "Sucursal" too.
    EXPECT_TRUE(parser->GetFiltro("Sucursal")->GetValor().isNull());
}
