// The record viewer opened through CreateUID on a type-3 report over the demo sales of the test
// cluster: positioning by a key value filters the query by the filter that refers to the key
// field and focuses that row, and closes an open filter window first; the cluster's own demo
// record list opens in it.

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/gui/ViewerTestSupport.h"
#include "core/Ostrivo/gui/records/UFBIViewerCadastros.h"
#include "core/Ostrivo/gui/viewer/DemoGridReport.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/storage/UBIResultList.h"
#include "framework/Rotinas/UTessamoPrivileges.h"
#include "support/ClusterDb.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace ostrivo;

OSTRIVO_QT_TEST_APP();

namespace {

class RecordViewerDb : public viewertest::ViewerDbFixture
{
protected:
    void SetUp() override
    {
        ViewerDbFixture::SetUp();
        TFBIViewerCadastros::Registra();
        uid = catalogue(*viewertest::DemoRecordReport());
    }

    std::unique_ptr<TFBIViewerCadastros> open() { return open(uid); }
    static std::unique_ptr<TFBIViewerCadastros> open(const QString &reportUid)
    {
        std::unique_ptr<TFBIBaseViewer> v(
            TFBIBaseViewer::CreateUID(nullptr, reportUid, QStringLiteral("BI"), 0));
        auto *cad = dynamic_cast<TFBIViewerCadastros *>(v.get());
        EXPECT_NE(cad, nullptr);
        v.release();
        return std::unique_ptr<TFBIViewerCadastros>(cad);
    }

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

TEST_F(RecordViewerDb, PositioningClosesAnOpenFilterWindowWithCancel)
{
    auto v = open();
    ASSERT_TRUE(v);
    v->PerfConfig()->AbrirFiltroJanelaSeparada = true;
    v->PerfConfig()->AbrirFiltrosAoIniciar = true;
    // The opening step shows the filter window; the host positions while it is up.
    QString janela;
    bool fechada = false;
    QTimer probe;
    probe.setInterval(20);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !janela.isEmpty())
            return;
        janela = QString::fromLatin1(modal->metaObject()->className());
        v->PosicionaRegistro(QStringLiteral("7"));
        QTimer::singleShot(0, [&] { fechada = QApplication::activeModalWidget() == nullptr; });
    });
    probe.start();
    v->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fechada; }, 5000)) << "the window stays open";
    probe.stop();
    EXPECT_EQ(janela, QStringLiteral("ostrivo::gui::TFBIViewerFiltros"));
    // Cancel asked nothing more: the positioned rows stay.
    EXPECT_EQ(v->GetRecordCount(), 1);
    EXPECT_EQ(v->GetFocusedRecord()->GetFieldValue("ID").toString(), "7");
    EXPECT_TRUE(v->btnRefresh->isEnabled());
}

TEST_F(RecordViewerDb, TheDemoRecordListOfTheClusterOpensInTheRecordViewer)
{
    // db/bi/950-demo-record-report.sql holds the definition the tests build.
    const QString demo = QString::fromLatin1(viewertest::kDemoRecordUid);
    forgetLayouts(demo);
    const auto stored = ReportFromStoredText(
        testsupport::scalar("SELECT BRELAREVRE FROM BIREVRE WHERE UIDRELAT = :U", {{"U", demo}})
            .toString());
    EXPECT_EQ(GetXmlFromReport(*stored),
              GetXmlFromReport(*GetReportFromXml(GetXmlFromReport(*viewertest::DemoRecordReport()))))
        << "regenerate db/bi/950-demo-record-report.sql with viewer_demo_report_sql record";

    auto v = open(demo);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Relatorio()->Configs()->Tipo(), rtCadastroDinamico);
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Registro de ventas"));
    EXPECT_EQ(v->GetCamposChave(), (QStringList {"ID"}));
    v->PosicionaRegistro(QStringLiteral("1234"));
    ASSERT_EQ(v->GetRecordCount(), 1);
    auto r = v->GetFocusedRecord();
    EXPECT_EQ(r->GetFieldValue("ID").toString(), "1234");
    EXPECT_EQ(r->GetFieldValue("REGION").toString(),
              testsupport::scalar("SELECT REGION FROM DEMO_VENTAS WHERE ID = 1234").toString());
}
