// The preview step of the desktop program: called from an HTTP thread, the viewer is shown
// modally on the main thread and the caller waits until it is closed.

#include "core/Ostrivo/gui/ViewerTestSupport.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "hosts/desktop/src/DesktopProgram.h"
#include "hosts/desktop/src/PreviewHost.h"

#include "support/QtApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ostrivo;

namespace {
OSTRIVO_QT_TEST_APP();
}

TEST(PreviewHost, ViewerIsShownModallyOnTheMainThreadWhileTheCallerWaits)
{
    testsupport::registerClusterDefinition();
    auto presenter = std::make_shared<framework::TKvScriptedPresenter>();
    framework::SetKvPresenter(presenter);
    TFBIBaseViewer::ClearViewerImpl();
    TFBIBaseViewer::SetViewerImpl(rtFRModelo, viewertest::viewerClass("preview"));
    const QString uid = viewertest::CatalogueReport(rtFRModelo, true);

    std::atomic<int> result {-1};
    std::atomic<bool> shownOnMain {false};
    std::thread http(
        [&] { result = desktop::ExibirPreviewModal(uid, QStringLiteral("REMOTO3"), 3) ? 1 : 0; });
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *viewer = qobject_cast<TFBIBaseViewer *>(QApplication::activeModalWidget())) {
            shownOnMain = QThread::currentThread() == qApp->thread();
            EXPECT_EQ(static_cast<viewertest::FakeViewer *>(viewer)->LoadedId, 3);
            EXPECT_EQ(result, -1); // the caller is still waiting
            viewer->accept();
        }
    });
    closer.start();
    while (result < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    http.join();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(shownOnMain);

    // A report that is not catalogued: the message, nothing shown.
    result = -1;
    std::thread missing([&] { result = desktop::ExibirPreviewModal("NO-SUCH", "BI", 0) ? 1 : 0; });
    while (result < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    missing.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(presenter->shown().size(), 1u);

    viewertest::DropReport(uid);
    TFBIBaseViewer::ClearViewerImpl();
    framework::SetKvPresenter(nullptr);
}

// quenlor's dialogs include the lookup form: a lookup asked through the presenter reaches the
// record-list form, which here reports the unknown report in a message window.
TEST(DesktopDialogs, TheLookupFormIsInstalledAfterTheDesktopPresenter)
{
    testsupport::registerClusterDefinition();
    desktop::InstalaDialogos();
    // Polls for the message window while the lookup runs (the state outlives a failed test).
    auto shown = std::make_shared<QString>();
    auto poll = std::make_shared<QTimer>();
    QObject::connect(poll.get(), &QTimer::timeout, [shown] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *shown = box->text();
            box->done(QMessageBox::Ok);
        }
    });
    poll->start(10);
    framework::KvPresenter()->OpenLookupReport(QStringLiteral("NO-SUCH-LOOKUP-UID"), {});
    poll->stop();
    framework::SetKvPresenter(nullptr);
    EXPECT_FALSE(shown->isEmpty());
}

// quenlor opens every report type it can be asked for: the grid viewer, the record list and the
// printed-report preview are in the viewer registry after its start-up registrations.
TEST(DesktopViewers, EveryReportTypeTheProgramOpensHasItsViewer)
{
    TFBIBaseViewer::ClearViewerImpl();
    desktop::RegistrarVisualizadores();
    for (const auto type : {ostrivo::rtDinamico, ostrivo::rtCadastroDinamico,
                            ostrivo::rtFRRelatorio, ostrivo::rtFRModelo, ostrivo::rtArquivoBanco})
        EXPECT_TRUE(TFBIBaseViewer::GetViewerImpl(type)) << int(type);
    TFBIBaseViewer::ClearViewerImpl();
}
