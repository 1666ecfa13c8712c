// The viewer's "Settings" dialog: its enabling rules as a table, then the dialog driven by keys
// and clicks, writing back only on OK. (The binary's application is registered in
// GridLayoutAdaptersTest.cpp.)

#include "DemoGridReport.h"

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/gui/viewer/UFBIViewerConfiguracoes.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "support/QtApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace ostrivo;

TEST(ViewerSettingsRules, EnablingFollowsTheSeparateWindowAndTheOpeningBox)
{
    struct Case
    {
        const char *name;
        bool abrir, aplicar, separada, sender, fastReport;
        // expected
        bool abrir2, abrirEn, aplicar2, aplicarEn, focusEn, posEn;
        int focus2, pos2;
    };
    const Case cases[] = {
        {"separate window: opening box enabled, search place chosen for the user", true, false,
         true, false, false, true, true, false, false, false, false, -1, 1},
        // The rules run in order: "apply" follows the opening box before it is unchecked.
        {"ticking separate window unchecks the opening box", true, false, true, true, false, false,
         true, false, false, false, false, -1, 1},
        {"inline filters: opening box disabled, apply on startup free", false, true, false, false,
         false, false, false, true, true, true, true, 2, 0},
        {"opening the filter window on startup excludes applying them", true, true, false, false,
         false, true, false, false, false, true, true, 2, 0},
        {"the preview window never applies filters on startup", false, true, false, false, true,
         false, false, false, false, true, true, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TBIViewerConfigEstado e;
        e.AbrirAoIniciar = c.abrir;
        e.AplicarAoIniciar = c.aplicar;
        e.JanelaSeparada = c.separada;
        e.FocusIndex = 2;
        e.PosPesquisaIndex = 0;
        HabilitaControles(e, c.sender, c.fastReport);
        EXPECT_EQ(e.AbrirAoIniciar, c.abrir2);
        EXPECT_EQ(e.AbrirAoIniciarEnabled, c.abrirEn);
        EXPECT_EQ(e.AplicarAoIniciar, c.aplicar2);
        EXPECT_EQ(e.AplicarAoIniciarEnabled, c.aplicarEn);
        EXPECT_EQ(e.FocusEnabled, c.focusEn);
        EXPECT_EQ(e.PosPesquisaEnabled, c.posEn);
        EXPECT_EQ(e.FocusIndex, c.focus2);
        EXPECT_EQ(e.PosPesquisaIndex, c.pos2);
    }
}

namespace {

class SettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presenter = std::make_shared<framework::TKvScriptedPresenter>();
        framework::SetKvPresenter(presenter);
        report = viewertest::DemoGridReport();
        auto *f = report->Filtros()->AddFiltro(TBIFiltroCompTextEdit::StaticClass());
        f->SetCaption(QStringLiteral("Vendedor"));
        f->SetObrigatorio(true);
        parser = std::make_unique<TBIFiltrosParser>(report->Filtros(), report->CodigoFiltros(),
                                                    false, nullptr, QStringLiteral("BI"), 0);
        perf.NumeroRegistrosPorFetch = 300;
        perf.AbrirFiltroJanelaSeparada = false;
        perf.AbrirFiltrosAoIniciar = false;
        perf.AplicarFiltrosAoIniciar = true;
        perf.TipoImpressao = tiMatricial;
    }
    void TearDown() override { framework::SetKvPresenter(nullptr); }

    std::shared_ptr<framework::TKvScriptedPresenter> presenter;
    std::unique_ptr<TBIReport> report;
    std::unique_ptr<TBIFiltrosParser> parser;
    TBIPerformanceConfig perf;
    bool templ = true, load = true; // set by an earlier call
};

} // namespace

TEST_F(SettingsDialog, OkWritesTheSettingsTheFiltersAndTheFlags)
{
    testsupport::whenModal([](QWidget *modal) {
        auto *d = qobject_cast<TFBIViewerConfiguracoes *>(modal);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Settings");
        EXPECT_EQ(d->edCacheLeitura->value(), 300);
        EXPECT_FALSE(d->btnSalvarTemplate->isEnabled()); // not allowed to store
        EXPECT_TRUE(d->btnCopiartemplate->isEnabled());
        // A grid report (type 0): print type not available.
        EXPECT_FALSE(d->CbTipoImpressao->isEnabled());
        EXPECT_EQ(d->CbTipoImpressao->currentIndex(), -1);
        // Inline filters: the opening box is disabled, the search place is free.
        EXPECT_FALSE(d->ckAbrirFiltroAoIniciar->isEnabled());
        EXPECT_TRUE(d->lstFocusList->isEnabled());
        ASSERT_EQ(d->tlFiltros->topLevelItemCount(), 2);
        EXPECT_EQ(d->tlFiltros->topLevelItem(1)->text(1), "Vendedor (required)");
        EXPECT_EQ(d->lstFocusList->count(), 2);

        d->edCacheLeitura->setValue(120);
        d->lstFocusList->setCurrentIndex(1);
        d->cbbPosPesquisa->setCurrentIndex(1);
        d->tlFiltros->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        // Ticking the separate window: the opening box becomes available (and unchecked).
        QTest::keyClick(d->ckAbrirJanelaSeparada, Qt::Key_Space);
        EXPECT_TRUE(d->ckAbrirFiltroAoIniciar->isEnabled());
        EXPECT_FALSE(d->ckAbrirFiltroAoIniciar->isChecked());
        EXPECT_FALSE(d->lstFocusList->isEnabled());
        QTest::keyClick(d->ckAbrirJanelaSeparada, Qt::Key_Space);
        d->lstFocusList->setCurrentIndex(1);
        d->cbbPosPesquisa->setCurrentIndex(1);
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(TFBIViewerConfiguracoes::Execute(nullptr, perf, *parser, templ, load, false, true,
                                                 *report));
    EXPECT_FALSE(templ);
    EXPECT_FALSE(load);
    EXPECT_EQ(perf.NumeroRegistrosPorFetch, 120);
    EXPECT_FALSE(perf.AbrirFiltroJanelaSeparada);
    EXPECT_EQ(perf.DestinoPosBusca, dpResult);
    EXPECT_EQ(perf.TipoImpressao, tiMatricial); // not available: unchanged
    EXPECT_FALSE(parser->GetFiltro("Region")->GetVisible());
    EXPECT_TRUE(parser->GetFiltro("Vendedor")->GetFocused());
    EXPECT_FALSE(parser->GetFiltro("Region")->GetFocused());
}

TEST_F(SettingsDialog, CancelLeavesEverythingAndCopyAsksToLoadTheStandard)
{
    testsupport::whenModal([](QWidget *modal) {
        auto *d = qobject_cast<TFBIViewerConfiguracoes *>(modal);
        d->edCacheLeitura->setValue(999);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_FALSE(TFBIViewerConfiguracoes::Execute(nullptr, perf, *parser, templ, load, true,
                                                  true, *report));
    EXPECT_EQ(perf.NumeroRegistrosPorFetch, 300);
    EXPECT_TRUE(templ);
    EXPECT_TRUE(load);

    testsupport::whenModal([](QWidget *modal) {
        auto *d = qobject_cast<TFBIViewerConfiguracoes *>(modal);
        QTest::mouseClick(d->btnCopiartemplate, Qt::LeftButton);
    });
    EXPECT_TRUE(TFBIViewerConfiguracoes::Execute(nullptr, perf, *parser, templ, load, true, true,
                                                 *report));
    EXPECT_FALSE(templ);
    EXPECT_TRUE(load);
    ASSERT_FALSE(presenter->shown().empty());
    EXPECT_TRUE(presenter->shown().back().text.startsWith("Standard configuration has been copied!"));
}

TEST_F(SettingsDialog, PrintTypeOfAPrintedReportWithoutAChoiceKeepsTheDefault)
{
    report->Configs()->SetTipo(rtFRRelatorio);
    perf.TipoImpressao = tiDefault;
    testsupport::whenModal([](QWidget *modal) {
        auto *d = qobject_cast<TFBIViewerConfiguracoes *>(modal);
        EXPECT_TRUE(d->CbTipoImpressao->isEnabled());
        EXPECT_EQ(d->CbTipoImpressao->currentIndex(), -1);
        EXPECT_EQ(d->CbTipoImpressao->placeholderText(), "Option not available");
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    ASSERT_TRUE(TFBIViewerConfiguracoes::Execute(nullptr, perf, *parser, templ, load, true, true,
                                                 *report));
    EXPECT_EQ(perf.TipoImpressao, tiDefault);
}
