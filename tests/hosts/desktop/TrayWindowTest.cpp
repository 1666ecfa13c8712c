// The tray window driven under the offscreen platform: port rules, notifications and reloads,
// closing, and opening a job's file.

#include "core/oauth/AuthDataModule.h"
#include "core/oauth/AuthGlobal.h"
#include "framework/Gui/UShellOpen.h"
#include "framework/Session/KvScriptedPresenter.h"
#include "hosts/desktop/src/PreviewMainForm.h"
#include "hosts/desktop/src/TrayNotifications.h"
#include "hosts/desktop/src/UResourceDevExpress.h"
#include "service/Models/MemTable.h"
#include "service/Repositories/RepositorioJob.h"
#include "service/Utils/NotificationManager.h"

#include "hosts/desktop/FakeJobRepository.h"
#include "support/QtApp.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using namespace desktop;
using service::TNotificationManager;

namespace {

OSTRIVO_QT_TEST_APP();

using FakeRepositorio = desktoptest::FakeJobRepository;

// GoogleTest builds a new fixture for each test, so every one starts with its own registry folder,
// presenter, stored account and repository, and with an empty list of started ports.
class TrayWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs without its temporary
        // folder.
        ASSERT_TRUE(dir.isValid());
        // The environment has to be set before the credentials are saved below, or they would be
        // stored outside the temporary folder.
        qputenv("OSTRIVO_REGISTRY_HKCU", dir.filePath(QStringLiteral("hkcu")).toUtf8());
        qputenv("OSTRIVO_CIPHER_PASSPHRASE", "tray test");
        presenter = std::make_shared<framework::TKvScriptedPresenter>();
        framework::SetKvPresenter(presenter);
        auth = std::make_unique<oauth::TAuthDataModule>(QStringLiteral("http://127.0.0.1:1/"));
        oauth::SetAuthDataModule(auth.get());
        // Id 77 is what the windows later hand to the repository as the user whose jobs are
        // listed.
        auth->SaveCredentialsToRegistry(
            {QStringLiteral("77"), QStringLiteral("ana@example.com"), QString(), false});
        repo = std::make_shared<FakeRepositorio>();
    }
    // Runs before the fixture's members are destroyed, so the global pointer to the module is
    // cleared while the module still exists. Resetting the opener drops a lambda that may refer to
    // locals of a test body that has already ended.
    void TearDown() override
    {
        oauth::SetAuthDataModule(nullptr);
        framework::SetKvPresenter(nullptr);
        framework::SetShellOpener({});
    }

    // Reads repo at the time of the call, so a test must fill or replace the repository first. The
    // server callback only records the port, and because it captures the fixture, a window must
    // not outlive it.
    std::unique_ptr<TFrmPrincipal> window(const QStringList &args)
    {
        TFrmPrincipal::TOptions options;
        options.Repositorio = repo;
        options.StartServer = [this](int port) {
            started.push_back(port);
        };
        return std::make_unique<TFrmPrincipal>(args, options);
    }

    // Runs the event loop in slices of up to 20 ms until the condition holds or the time is up, so
    // timers keep firing during the wait. The condition is evaluated once more at the end, so it
    // must be free of side effects.
    template<typename Pred> static bool waitFor(Pred pred, int ms = 5000)
    {
        QDeadlineTimer deadline(ms);
        while (!pred() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pred();
    }

    // Declared first and so destroyed last, after the module whose credentials are stored under
    // it.
    QTemporaryDir dir;
    std::shared_ptr<framework::TKvScriptedPresenter> presenter;
    std::unique_ptr<oauth::TAuthDataModule> auth;
    std::shared_ptr<FakeRepositorio> repo;
    // Ports passed to StartServer, in call order.
    std::vector<int> started;
};

} // namespace

// Exactly one argument gives a port: "9001" is taken as it is and "abc" falls back to 9000. With
// no argument, or with two, there is no port at all.
TEST(TrayRules, PortArgument)
{
    EXPECT_EQ(PortaDaApi({QStringLiteral("9001")}), 9001);
    EXPECT_EQ(PortaDaApi({QStringLiteral("abc")}), 9000);
    EXPECT_EQ(PortaDaApi({}), std::nullopt);
    EXPECT_EQ(PortaDaApi({QStringLiteral("9001"), QStringLiteral("LEFT=1")}), std::nullopt);
    // A job whose file name is "preview" has no file on disk, so its path is empty and there is
    // nothing to open.
    EXPECT_EQ(CaminhoDoArquivo(QStringLiteral("/out"), QStringLiteral("preview")), QString());
    EXPECT_EQ(CaminhoDoArquivo(QStringLiteral("/out"), QStringLiteral("a.pdf")),
              QStringLiteral("/out/a.pdf"));
}

// Ties each message to its hint and to one of three reload kinds: none, delayed or immediate. Id
// 12 is passed every time, and the idle hint leaves it out.
TEST(TrayRules, EachNotificationHasItsHintAndReload)
{
    struct Case
    {
        platform::messages::UINT msg;
        const char *hint;
        TRecarga reload;
    };
    const Case cases[] = {
        {TNotificationManager::MsgIdle(), "Listening to your requests...", TRecarga::Nenhuma},
        {TNotificationManager::MsgRequest(), "Building report 12...", TRecarga::Atrasada},
        {TNotificationManager::MsgCancelled(), "Canceling report 12...", TRecarga::Imediata},
        {TNotificationManager::MsgCompleted(), "Report 12 is ready", TRecarga::Imediata},
        {TNotificationManager::MsgFailed(), "Failed to build report 12...", TRecarga::Imediata},
        {TNotificationManager::MsgPreviewing(), "Previewing report 12", TRecarga::Nenhuma},
    };
    for (const Case &c : cases) {
        const auto reaction = ReacaoNotificacao(c.msg, 12);
        // Must be fatal, since the next lines dereference the optional.
        ASSERT_TRUE(reaction);
        EXPECT_EQ(reaction->Hint, QString::fromLatin1(c.hint));
        EXPECT_EQ(reaction->Recarga, c.reload);
    }
    // A message that the manager did not define gives no reaction, so unrelated window messages
    // are ignored.
    EXPECT_FALSE(ReacaoNotificacao(0x400, 12));
}

// The missing port is reported through the presenter and does not stop construction: the window
// still exists with its normal title, but StartServer is never called.
TEST_F(TrayWindowTest, WithoutAPortTheErrorIsShownAndNothingStarts)
{
    auto w = window({});
    EXPECT_TRUE(started.empty());
    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("A port must be provided as argument. Unable to start the api. .."));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ostrivo - Report Previewer"));
}

TEST_F(TrayWindowTest, PortArgumentStartsTheServerAndANonNumberUses9000)
{
    auto a = window({QStringLiteral("9001")});
    auto b = window({QStringLiteral("abc")});
    EXPECT_EQ(started, (std::vector<int> {9001, 9000}));
    EXPECT_TRUE(presenter->shown().empty());
}

// The list is loaded by showing the window. The user comes from the credentials stored in SetUp,
// and the window asks for at most 25 jobs.
TEST_F(TrayWindowTest, ShowingListsTheRememberedAccountsNewestJobs)
{
    repo->jobs = {{3, "completed", "/tmp", "a.pdf", ""}, {2, "error", "", "", "falló"}};
    auto w = window({QStringLiteral("9001")});
    w->show();
    ASSERT_EQ(repo->users.size(), 1u);
    EXPECT_EQ(repo->users[0], QStringLiteral("77"));
    EXPECT_EQ(repo->limits[0], 25);
    auto *model = w->Grid()->model();
    // Fatal, because the cells of both rows are read below.
    ASSERT_EQ(model->rowCount(), 2);
    QStringList headers;
    for (int c = 0; c < model->columnCount(); ++c)
        headers << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList {"#", "Status", "File Name", "Completed at", "Message"}));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("3"));
    // Row 1, column 4 is the Message column of job 2, so an error text from the repository reaches
    // the grid with its accents intact.
    EXPECT_EQ(model->index(1, 4).data().toString(), QStringLiteral("falló"));
    EXPECT_EQ(w->Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// Follows the reload counter through the three kinds: a request raises it from 0 to 1 after a
// delay, completion raises it to 2 at once, and idle and previewing leave it there.
TEST_F(TrayWindowTest, RequestReloadsASecondLaterOthersAtOnce)
{
    auto w = window({QStringLiteral("9001")});
    TNotificationManager::NotificarRequest(12);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->TrayHint(), QStringLiteral("Building report 12..."));
    EXPECT_EQ(w->Recargas(), 0); // the job row is not written yet
    // The limit of 5 seconds leaves ample room for the one-second delay on a slow machine.
    ASSERT_TRUE(waitFor([&] { return w->Recargas() == 1; }));

    TNotificationManager::NotificarCompleted(12);
    // Both notifications are handled in one pass. Completed adds one reload, idle adds none, and
    // the hint left standing is that of the later one.
    TNotificationManager::NotificarIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(w->Recargas(), 2);
    EXPECT_EQ(w->TrayHint(), QStringLiteral("Listening to your requests..."));

    TNotificationManager::NotificarPreviewing(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->TrayHint(), QStringLiteral("Previewing report 5"));
    EXPECT_EQ(w->Recargas(), 2);
}

// close() returns false because the window refuses the close event and hides itself instead, so
// the program stays reachable from the tray.
TEST_F(TrayWindowTest, ClosingOnlyHides)
{
    auto w = window({QStringLiteral("9001")});
    w->show();
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->isVisible());
}

TEST_F(TrayWindowTest, DoubleClickOpensTheFileOrSaysItIsMissing)
{
    QTemporaryDir out;
    QFile file(out.filePath(QStringLiteral("a.pdf")));
    // An empty file is enough, since only its existence decides whether it is opened.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    repo->jobs = {{3, "completed", out.path(), "a.pdf", ""},
                  {2, "completed", out.path(), "gone.pdf", ""},
                  {1, "completed", "", "preview", ""}};
    std::vector<QUrl> opened;
    // Replaces the system's opener, so no viewer starts and the URLs can be compared. Returning
    // true reports success to the window.
    framework::SetShellOpener([&](const QUrl &url) {
        opened.push_back(url);
        return true;
    });
    auto w = window({QStringLiteral("9001")});
    w->show();
    QTableView *grid = w->Grid();
    const auto doubleClickRow = [&](int row) {
        // visualRect gives viewport coordinates, so the clicks go to the viewport and not to the
        // grid itself.
        const QRect rect = grid->visualRect(grid->model()->index(row, 1));
        // The first click selects, the double click opens.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    };
    doubleClickRow(0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(out.filePath(QStringLiteral("a.pdf"))));

    // The missing file adds one message and no URL, so the opened count stays at 1.
    doubleClickRow(1);
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(presenter->shown().size(), 1u);
    EXPECT_EQ(presenter->shown()[0].text, QStringLiteral("File not found."));

    doubleClickRow(2); // a preview row: nothing
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(presenter->shown().size(), 1u);
}

// An exception from the repository must end up in the presenter and not escape into the event
// loop. The prefix appears twice because the window puts "Error loading reports: " before the
// exception's own text, which already starts with it.
TEST_F(TrayWindowTest, ReloadFailureReachesTheErrorDisplay)
{
    struct Failing : FakeRepositorio
    {
        void CarregarRelatoriosUsuario(const QString &, service::TDataSource &, int) override
        {
            throw std::runtime_error("Error loading reports: no database");
        }
    };
    // Replaced before window() is called, because the window takes the repository when it is
    // built.
    repo = std::make_shared<Failing>();
    auto w = window({QStringLiteral("9001")});
    // A failed report reloads at once, so one pass over the events is enough. The window is never
    // shown, so this is the only load and exactly one message is expected.
    TNotificationManager::NotificarFailed(4);
    QCoreApplication::processEvents();
    const auto shown = presenter->shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("Error loading reports: Error loading reports: no database"));
}

// A text found in the table is replaced by its Spanish form, and any other comes back unchanged,
// so a missing entry never blanks a caption.
TEST(SpanishTexts, TableRowsAndUnknownTextsKeepTheirDefault)
{
    EXPECT_EQ(TextoEspanhol(QStringLiteral("&Yes")), QStringLiteral("&Si"));
    EXPECT_EQ(TextoEspanhol(QStringLiteral("Drag a column header here to group by that column")),
              QStringLiteral("Arrastre un encabezado de la columna aqui para agrupar por esa "
                             "columna"));
    EXPECT_EQ(TextoEspanhol(QStringLiteral("Not in the table")),
              QStringLiteral("Not in the table"));
    // After this call Qt's own translate gives the same result, so buttons created by Qt are
    // covered as well.
    SetaResourceDevExpress();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Si"));
}
