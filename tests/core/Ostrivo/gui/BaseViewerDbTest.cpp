// The viewer registry, CreateUID over the catalogue and the update check's quiet paths.

#include "core/Ostrivo/gui/ViewerTestSupport.h"
#include "support/QtApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ostrivo;
using viewertest::FakeViewer;
using viewertest::viewerClass;

namespace {

OSTRIVO_QT_TEST_APP();

class BaseViewerDb : public viewertest::ViewerDbFixture
{
protected:
    void SetUp() override
    {
        ViewerDbFixture::SetUp();
        TFBIBaseViewer::SetViewerImpl(rtDinamico, viewerClass("grid"));
        TFBIBaseViewer::SetViewerImpl(rtCadastroDinamico, viewerClass("record"));
        for (TBIReportType t : {rtFRRelatorio, rtFRModelo, rtCheque, rtArquivoBanco})
            TFBIBaseViewer::SetViewerImpl(t, viewerClass("preview"));
    }
    void TearDown() override
    {
        TFBIBaseViewer::SetNovoArquivoProc({});
        ViewerDbFixture::TearDown();
    }
};

} // namespace

TEST(ViewerRegistry, FirstRegistrationWins)
{
    TFBIBaseViewer::ClearViewerImpl();
    EXPECT_FALSE(TFBIBaseViewer::GetViewerImpl(rtDinamico));
    TFBIBaseViewer::SetViewerImpl(rtDinamico, viewerClass("first"));
    TFBIBaseViewer::SetViewerImpl(rtDinamico, viewerClass("second"));
    std::unique_ptr<TFBIBaseViewer> v(TFBIBaseViewer::GetViewerImpl(rtDinamico)(nullptr, "BI", 0));
    EXPECT_EQ(static_cast<FakeViewer *>(v.get())->Kind, QStringLiteral("first"));
    TFBIBaseViewer::ClearViewerImpl();
}

TEST_F(BaseViewerDb, EachTypeOpensInItsViewerWithTheCallersIdOnlyForLoading)
{
    struct Case
    {
        TBIReportType tipo;
        const char *kind;
    };
    for (const Case &c : {Case {rtFRModelo, "preview"}, Case {rtCadastroDinamico, "record"},
                          Case {rtDinamico, "grid"}}) {
        const QString uid = catalogue(c.tipo, true, 42);
        std::unique_ptr<TFBIBaseViewer> viewer(
            TFBIBaseViewer::CreateUID(nullptr, uid, QStringLiteral("REMOTO7"), 7));
        ASSERT_TRUE(viewer) << c.kind;
        auto *fake = static_cast<FakeViewer *>(viewer.get());
        EXPECT_EQ(fake->Kind, QString::fromLatin1(c.kind));
        EXPECT_EQ(fake->FIdConexao, 0); // constructed with 0
        EXPECT_EQ(fake->LoadedId, 7);
        EXPECT_EQ(fake->LoadedName, QStringLiteral("REMOTO7"));
        EXPECT_EQ(fake->GetUIDRELAT(), uid);
        EXPECT_EQ(fake->Report->Configs()->CodigoArquivoStr, QStringLiteral("42"));
        EXPECT_FALSE(fake->isVisible()); // the caller shows it
    }
    EXPECT_TRUE(presenter->shown().empty());
}

TEST_F(BaseViewerDb, MissingReportOrRevisionShowsTheMessageAndAnswersNil)
{
    EXPECT_EQ(TFBIBaseViewer::CreateUID(nullptr, QStringLiteral("NO-SUCH-UID"), "BI", 0), nullptr);
    const QString noRevision = catalogue(rtFRModelo, false);
    EXPECT_EQ(TFBIBaseViewer::CreateUID(nullptr, noRevision, "BI", 0), nullptr);
    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("The QVR required for \"\" has not been imported "
                             "yet.\r\nCheck in Utilities->BI Report Manager"));
    EXPECT_EQ(shown[1].text,
              QStringLiteral("Print Model \"Ventas\" has not been imported "
                             "yet.\r\nCheck in Utilities->BI Report Manager"));
    // Ends in "r": an information box.
    EXPECT_EQ(shown[0].caption, QStringLiteral("AVISO!"));
}

TEST_F(BaseViewerDb, NoViewerForTheTypeIsAnError)
{
    TFBIBaseViewer::ClearViewerImpl();
    const QString uid = catalogue(rtCheque, true);
    EXPECT_ANY_THROW(TFBIBaseViewer::CreateUID(nullptr, uid, "BI", 0));
}

TEST_F(BaseViewerDb, NoNewerFileLeavesTheReportAlone)
{
    int asked = 0;
    TFBIBaseViewer::SetNovoArquivoProc([&](const QString &, const QString &, const QString &) {
        ++asked;
        return -1;
    });
    FakeViewer viewer(nullptr, "BI", 0, "grid");
    TBIReport report;
    EXPECT_TRUE(viewer.checkUpdates(report).isEmpty());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(presenter->shown().empty()); // no dialog, no wait window, no lock
}

TEST(UpdateReminder, OncePerDayPerFileAndUser)
{
    QTemporaryDir dir;
    qputenv("OSTRIVO_REGISTRY_HKLM", dir.filePath(QStringLiteral("hklm")).toUtf8());
    const QDate today(2026, 12, 17);
    EXPECT_TRUE(LembreteAtualizacao(12, 5, today));
    EXPECT_FALSE(LembreteAtualizacao(12, 5, today));
    EXPECT_TRUE(LembreteAtualizacao(12, 6, today));
    EXPECT_TRUE(LembreteAtualizacao(12, 5, today.addDays(1)));
    EXPECT_FALSE(LembreteAtualizacao(12, 5, today.addDays(1)));
}
