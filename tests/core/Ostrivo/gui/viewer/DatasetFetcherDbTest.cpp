// Paged fetching into the grid's model with the wait window, on the test cluster.

#include "core/Ostrivo/gui/viewer/UKvDatasetFetcher.h"
#include "core/Ostrivo/gui/viewer/UKvWaitWFetch.h"
#include "platform/rtl/NumberText.h"
#include "support/ClusterDb.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

using namespace ostrivo;

namespace {

// Fetches a generated table from the test cluster through TKvDatasetFetcher and checks what
// reaches the grid's model, the event after each fetch and the wait window. FetchAll blocks while
// that window is up, so a test that needs to press a button schedules the press first and reads
// the outcome from the recorded events afterwards. Only one wait window exists at a time, reached
// through UKvWaitWFetch::Current(). The last test works the window alone, without a query.
OSTRIVO_QT_TEST_APP();

// The fetcher keeps the address of query, so query is declared first and destroyed last.
class Fetcher : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::registerClusterDefinition();
        // 2500 rows at 1000 a page: the first fetch leaves 1500 unread.
        query.SQL = QStringLiteral("SELECT N, 'fila ' || N AS TEXTO FROM generate_series(1, 2500) N");
        query.RowsetSize = 1000;
        fetcher.FOnAfterFetch = [this](TKvDatasetFetcher &f) {
            events.push_back({f.DataSet()->RecordCount(), f.WasCanceled(), f.WasPaused()});
        };
    }
    // Takes down a window left by a test that stopped early; with none shown it does nothing.
    void TearDown() override { UKvWaitWFetch::HideWait(); }

    struct Event
    {
        // Rows in the model so far, not rows of the last page.
        int64_t rows;
        bool canceled;
        bool paused;
    };
    TKvGridQuery query;
    TKvDatasetFetcher fetcher {&query, true};
    std::vector<Event> events;
};

} // namespace

TEST_F(Fetcher, FirstFetchOpensSecondReadsTheRestThirdDoesNothing)
{
    fetcher.AutoFetch();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rows, 1000);
    EXPECT_TRUE(fetcher.HaveMoreToFetch());
    EXPECT_EQ(query.Model().columnCount(), 2);
    // Indexes start at 0: column 1 is TEXTO and row 999 the thousandth.
    EXPECT_EQ(query.Model().column(1).value(999).toString(), "fila 1000");

    fetcher.FetchPage(); // an open query always reads the rest
    ASSERT_EQ(events.size(), 2u);
    // 2500 and not 2000, as the second fetch is not held to the page size.
    EXPECT_EQ(events[1].rows, 2500);
    EXPECT_FALSE(fetcher.HaveMoreToFetch());

    fetcher.FetchAll();
    // Still two events: with nothing left to read, FetchAll does not report.
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(UKvWaitWFetch::Current(), nullptr);
}

TEST_F(Fetcher, NoSqlTextShowsNoWindowAndFiresNoEvent)
{
    query.SQL = QStringLiteral("  ");
    bool shown = false;
    // Looks from inside the fetch, because a window would be gone again once FetchAll returned.
    query.OnProgress = [&](int64_t) { shown = UKvWaitWFetch::Current() != nullptr; };
    fetcher.FetchAll();
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(shown);
    EXPECT_FALSE(query.Active());
}

TEST_F(Fetcher, CancelAndStopOnlyRecordTheChoiceAndReentryIsIgnored)
{
    for (const char *button : {"btnCancel", "btnParar"}) {
        SCOPED_TRACE(button);
        // Closing makes the second pass fetch from the start again.
        query.Close();
        events.clear();
        int reentered = 0;
        // Runs in the events the wait window processes once its buttons answer, while the
        // fetch is under way.
        std::function<void()> press = [&, button] {
            TFormWaitWFetch *w = UKvWaitWFetch::Current();
            ASSERT_NE(w, nullptr);
            // The window is up but its buttons have no handler yet, so the press tries again on
            // the next turn of the event loop.
            if (!w->FOnCancelWait)
                return QTimer::singleShot(0, press);
            EXPECT_EQ(w->GetWaitCaption(), "Preparando Lista");
            EXPECT_TRUE(w->btnParar->isVisibleTo(w)); // pause allowed
            EXPECT_TRUE(fetcher.Fetching());
            // click() runs its handler at once, so the choice is recorded before the nested
            // FetchAll. Had that call started a fetch, a second event would show up below.
            w->findChild<QPushButton *>(QString::fromLatin1(button))->click();
            fetcher.FetchAll(); // re-entry: ignored
            ++reentered;
        };
        QTimer::singleShot(0, press);
        query.RowsetSize = -1;
        fetcher.FetchAll();
        ASSERT_EQ(events.size(), 1u);
        // Shows that the press really ran; its checks would otherwise be skipped unnoticed.
        EXPECT_EQ(reentered, 1);
        // The fetch ran to its end either way and the event still fired.
        EXPECT_EQ(events[0].rows, 2500);
        const bool cancel = QString::fromLatin1(button) == "btnCancel";
        EXPECT_EQ(events[0].canceled, cancel);
        EXPECT_EQ(events[0].paused, !cancel);
        EXPECT_EQ(UKvWaitWFetch::Current(), nullptr);
    }
}

TEST_F(Fetcher, AFailingQueryClosesTheWindowAndFiresNoEvent)
{
    query.SQL = QStringLiteral("SELECT * FROM no_such_table_here");
    EXPECT_ANY_THROW(fetcher.FetchAll());
    EXPECT_TRUE(events.empty());
    // If this flag stayed set, later fetches would be ignored as re-entry.
    EXPECT_FALSE(fetcher.Fetching());
    EXPECT_EQ(UKvWaitWFetch::Current(), nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()
                || std::all_of(QApplication::topLevelWidgets().begin(),
                               QApplication::topLevelWidgets().end(),
                               [](QWidget *w) { return w->isEnabled(); }));
}

TEST(WaitWindow, CounterWithThousandsSeparatorsAndStopOnlyWhenPauseIsAllowed)
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    bool canceled = false;
    int calls = 0;
    // Returns the function that updates the counter. The callback receives true for cancel, and
    // the last argument leaves out the stop button.
    auto set = UKvWaitWFetch::ShowWaitCB(
        QStringLiteral("Preparando Lista"),
        [&](bool c) {
            canceled = c;
            ++calls;
        },
        false);
    TFormWaitWFetch *w = UKvWaitWFetch::Current();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(set);
    EXPECT_FALSE(w->btnParar->isVisibleTo(w));
    EXPECT_FALSE(owner.isEnabled()); // only the wait window takes input
    set(1234567);
    // The thousands separator of the format settings, no decimals.
    const QString expected = platform::rtl::FormatFloat(u",0.", 1234567.0,
                                                        platform::rtl::FormatSettings::defaults());
    // Taken from the settings, so the check holds for whichever separator they carry.
    const QString sep(platform::rtl::FormatSettings::defaults().ThousandSeparator);
    EXPECT_EQ(expected, "1" + sep + "234" + sep + "567");
    EXPECT_EQ(w->lbWaitQtde->text(), expected);
    EXPECT_EQ(w->GetWaitQtde(), 1234567);
    EXPECT_EQ(w->labelEnlapsedCounter->text(), "00:00:00");
    QTest::mouseClick(w->btnCancel, Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(canceled);

    // With a coefficient only multiples of it are shown.
    w->FVerificaSeAtualizaInfoQtd = true;
    // With 100, the value 150 leaves the old 1234567 in place, while 200 is shown.
    w->FValorCoefInfoQtd = 100;
    set(150);
    EXPECT_EQ(w->GetWaitQtde(), 1234567);
    set(200);
    EXPECT_EQ(w->GetWaitQtde(), 200);

    // A second window replaces the first.
    UKvWaitWFetch::ShowWait(QStringLiteral("Otra"), true);
    EXPECT_NE(UKvWaitWFetch::Current(), nullptr);
    EXPECT_EQ(UKvWaitWFetch::Current()->GetWaitCaption(), "Otra");
    EXPECT_TRUE(UKvWaitWFetch::Current()->btnParar->isVisibleTo(UKvWaitWFetch::Current()));
    set(5); // the old window's setter does nothing once it is gone
    UKvWaitWFetch::HideWait();
    UKvWaitWFetch::HideWait(); // none shown: nothing
    EXPECT_EQ(UKvWaitWFetch::Current(), nullptr);
    // The owner was disabled by the first window and is free again although a second one took its
    // place.
    EXPECT_TRUE(owner.isEnabled());
}
