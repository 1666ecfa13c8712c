// The record viewer opened through CreateUID on a type-3 report over the demo sales of the test
// cluster: positioning by a key value filters the query by the filter that refers to the key
// field and focuses that row.

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/ViewerTestSupport.h"
#include "core/Ostrivo/gui/records/UFBIViewerCadastros.h"
#include "core/Ostrivo/gui/viewer/DemoGridReport.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "support/ClusterDb.h"
#include "support/QtApp.h"

#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace ostrivo;

OSTRIVO_QT_TEST_APP();

namespace {

class RecordViewerDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::registerClusterDefinition();
        presenter = std::make_shared<framework::TKvScriptedPresenter>();
        framework::SetKvPresenter(presenter);
        TFBIBaseViewer::ClearViewerImpl();
        TFBIViewerCadastros::Registra();
        uid = framework::TKrvStringUtils::GetNewGuid();
        auto report = viewertest::DemoGridReport();
        report->SetUID(uid);
        report->Configs()->SetTipo(rtCadastroDinamico);
        TBIQuerie *q = report->GetMainQuerie();
        q->SQL()->SetText(QStringLiteral(
            "SELECT V.ID, V.FECHA, V.REGION, V.VENDEDOR, V.PRODUCTO, V.CANTIDAD, V.TOTAL\n"
            "  FROM DEMO_VENTAS V\n WHERE 1 = 1\n"
            "   &<name=\"Region\" filtro=\"V.REGION\"/>\n"
            "   &<name=\"Venta\" filtro=\"V.ID\"/>\n ORDER BY V.ID"));
        q->Campos()->GetCampoQuery(QStringLiteral("ID"))->SetFlag(TBICampo::fKey, true);
        auto *venta = report->Filtros()->AddFiltro(TBIFiltroCompNumEdit::StaticClass());
        venta->SetCaption(QStringLiteral("Venta"));
        venta->CampoReferencia = QStringLiteral("ID");
        viewertest::CatalogueDefinition(*report);
    }
    void TearDown() override
    {
        testsupport::exec(QStringLiteral("DELETE FROM BICFGUS WHERE UIDRELAT = :U"), {{"U", uid}});
        viewertest::DropReport(uid);
        TFBIBaseViewer::ClearViewerImpl();
        framework::SetKvPresenter(nullptr);
    }

    std::unique_ptr<TFBIViewerCadastros> open()
    {
        std::unique_ptr<TFBIBaseViewer> v(
            TFBIBaseViewer::CreateUID(nullptr, uid, QStringLiteral("BI"), 0));
        auto *cad = dynamic_cast<TFBIViewerCadastros *>(v.get());
        EXPECT_NE(cad, nullptr);
        v.release();
        return std::unique_ptr<TFBIViewerCadastros>(cad);
    }

    std::shared_ptr<framework::TKvScriptedPresenter> presenter;
    QString uid;
};

} // namespace

TEST_F(RecordViewerDb, PositionFiltersTheQueryByTheKeyAndFocusesTheRow)
{
    auto v = open();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->GetCamposChave(), (QStringList {"ID"}));
    v->PosicionaRegistro(QStringLiteral("3"));
    EXPECT_FALSE(v->AbreFiltrosAoIniciar());
    EXPECT_EQ(v->GetRecordCount(), 1);
    auto r = v->GetFocusedRecord();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->GetFieldValue("ID").toString(), "3");
    EXPECT_TRUE(r->GetField(0)->Chave());
    EXPECT_TRUE(v->memoFiltros->toPlainText().contains(QStringLiteral("Venta = 3")))
        << v->memoFiltros->toPlainText().toStdString();

    v->PosicionaRegistroRedirect(QStringLiteral(";;5"), nullptr);
    EXPECT_EQ(v->GetRecordCount(), 1);
    EXPECT_EQ(v->GetFocusedRecord()->GetFieldValue("ID").toString(), "5");
}

TEST_F(RecordViewerDb, AKeyFieldWithoutAReferringFilterIsReported)
{
    auto v = open();
    ASSERT_TRUE(v);
    v->FiltrosParser()->GetParseItemByCampoRef(QStringLiteral("ID"))->Filtro()->CampoReferencia
        = QStringLiteral("OTRO");
    try {
        v->PosicionaRegistro(QStringLiteral("3"));
        FAIL() << "the key has no filter";
    } catch (const framework::EAssertionFailed &e) {
        EXPECT_EQ(e.message, "Campo \"ID\" no posee filtro como \"Campo Referencia\".");
    }
}
