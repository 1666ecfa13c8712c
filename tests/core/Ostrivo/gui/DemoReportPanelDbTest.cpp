// A report of the demo data opened with its filter panel: values given by keys, the report's
// query run with them through the one report-query routine.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIQueries.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/gui/UBIContainerControl.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIReportQuery.h"
#include "support/ClusterDb.h"

using namespace ostrivo;
using namespace ostrivo::gui;
using platform::rtl::Variant;

namespace {

// Has to equal the UIDRELAT of the report in the demo data; otherwise no stored text is found and
// the test stops at its first assertion.
const QString kDemoUid = QStringLiteral("C4D6E8F0A1B3C5D7E9F1A3B5C7D9E1F3");

// A viewer that ignores actions and offers no window, so the panel has just the two side widgets
// to work with.
struct NoHost : IFBIViewer
{
    void DoAction(TFBIViewerAction) override { }
    QWidget *GetWinControl() override { return nullptr; }
};

// Runs the report's main query with whatever values the parser holds at that moment, on a
// connection of its own. Names come back in row order, and the comparisons below depend on that
// order.
QStringList run(TBIReport &report, TBIFiltrosParser &parser)
{
    auto conn = platform::sql::Connection::open("BI");
    platform::sql::Query q(conn);
    OpenReportQuery(q, *report.GetMainQuerie(), &parser, nullptr);
    QStringList out;
    for (; !q.eof(); q.next())
        out << q.fieldByName("NOMECONEXAO").asString();
    return out;
}

} // namespace

TEST(DemoReportPanel, ValuesGivenByKeysRunTheReportQuery)
{
    testsupport::registerClusterDefinition();
    // Of the stored revisions, the one with the highest NNUMEREVRE is taken.
    const QString stored = testsupport::scalar("SELECT BRELAREVRE FROM BIREVRE WHERE UIDRELAT = :U "
                                               "ORDER BY NNUMEREVRE DESC LIMIT 1",
                                               {{"U", kDemoUid}})
                               .toString();
    ASSERT_FALSE(stored.isEmpty()) << "demo data not loaded";
    std::unique_ptr<TBIReport> report = ReportFromStoredText(stored);
    ASSERT_EQ(report->Filtros()->Count(), 2);

    // The panel and run() share this parser: that is how a typed value reaches the query.
    TBIFiltrosParser parser(report->Filtros(), report->CodigoFiltros(), false, nullptr, "BI", 1);
    parser.OnMessage = [](const QString &, TBIMsgKind) {
    };
    QWidget window;
    auto *left = new QWidget(&window);
    auto *right = new QWidget(&window);
    left->setGeometry(0, 0, 300, 100);
    right->setGeometry(300, 0, 300, 100);
    NoHost host;
    TContainerControl panel(&host, &parser, left, right, "BI", 1);
    panel.PlaceFilters();
    panel.adjustLayout();
    panel.setDefaultValues();
    panel.execMethodsToOpenChildLists();
    window.show();
    window.activateWindow();
    // Key clicks go to QApplication::focusWidget(), which is null while no window of the program
    // is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // With no value given, neither filter restricts the rows.
    EXPECT_EQ(run(*report, parser), (QStringList {"BI local", "BI remoto"}));

    // The list: type the start of a name and leave; the text: part of a name, with LIKE.
    panel.setFocus("Base de datos");
    // Both names start with "BI ", so the fourth character is what singles out "BI remoto"; Tab
    // then leaves the editor and settles the choice.
    QTest::keyClicks(QApplication::focusWidget(), "bi r");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(panel.getValuebyParseItem("Base de datos").toInteger(), 2);
    EXPECT_EQ(run(*report, parser), QStringList {"BI remoto"});

    // Without clearing, the list value would go on restricting the rows together with the text.
    panel.clearComponents();
    panel.setFocus("Nombre");
    QTest::keyClicks(QApplication::focusWidget(), "loc");
    // No Tab is sent here: the text counts while its editor still has the focus.
    EXPECT_EQ(run(*report, parser), QStringList {"BI local"});
    // What reached the database was a bound pattern, not text in the statement.
    EXPECT_EQ(parser.BindVariables().Items().back().Value.toString(), "%LOC%");
}
