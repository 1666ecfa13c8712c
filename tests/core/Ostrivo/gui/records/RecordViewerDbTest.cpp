// The record viewer opened through CreateUID on a type-3 report over the demo sales of the test
// cluster: positioning by a key value filters the query by the filter that refers to the key
// field and focuses that row, and closes an open filter window first.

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
