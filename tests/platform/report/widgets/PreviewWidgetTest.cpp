// The preview control under the offscreen platform: paging, zoom, find, outline, hooks, export
// through its menu and printing through QPrinter.

#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include <thread>

#include <gtest/gtest.h>

#include "platform/report/ExportFixtures.h"
#include "platform/report/ReportFixtures.h"
#include "platform/report/widgets/PreviewWidget.h"
#include "platform/report/widgets/Printing.h"
#include "support/QtApp.h"

// Two kinds of checks run here. The PreviewLogic tests call free functions for zoom, search and
// drill-down without a widget, while the PreviewWidgetTest fixture drives a shown control through
// its public calls, its named child widgets and synthetic events. They share one immutable
// prepared report, built on first use, and a test that needs a different outline or paper size
// copies it first. Printing is judged from outside, by running pdfinfo and pdftotext on the PDF
// that was written. The last tests cover drill-down state across repeated preparation and progress
// calls that arrive from another thread.
OSTRIVO_QT_TEST_APP();

using namespace rpt;

namespace {

// The function-local static is built on the first call and then handed to every caller, so it must
// stay const. The name comes from the 120 clients filling at least three pages, which callers
// assert before they rely on it.
std::shared_ptr<const PreparedReport> threePageReport()
{
    static const auto report = exporttest::listReport(exporttest::numberedClients(120));
    return report;
}

} // namespace

TEST(PreviewLogic, ZoomTexts)
{
    const struct
    {
        const char *text;
        std::optional<double> zoom;
    } cases[] = {
        {"80 %", 0.8},         {"150%", 1.5},        {" 25 ", 0.25},
        {"abc", std::nullopt}, {"0%", std::nullopt}, {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto z = parseZoomText(QString::fromUtf8(c.text));
        // This assertion also guards the dereference of c.zoom below: once both sides agree, a
        // parsed value implies an expected one.
        ASSERT_EQ(z.has_value(), c.zoom.has_value()) << c.text;
        if (z)
            EXPECT_DOUBLE_EQ(*z, *c.zoom) << c.text;
    }
    EXPECT_EQ(zoomText(0.8), QStringLiteral("80%"));
    // The text holds whole percents, so 125.4 is shown as 125.
    EXPECT_EQ(zoomText(1.254), QStringLiteral("125%"));
}

TEST(PreviewLogic, FitZoomUsesWidthOrTheWholePage)
{
    // The page size is in units of which 96 make an inch, so at 96 dpi and zoom 1 one unit covers
    // one pixel.
    const QSizeF a4(mmToUnits(210), mmToUnits(297));
    // At 96 dpi a page-width zoom makes the page as wide as the viewport less the margins.
    EXPECT_NEAR(fitZoom(ZoomMode::PageWidth, a4, QSizeF(a4.width() + 20, 100), 96, 10), 1.0, 1e-9);
    // The margin of 10 counts on both sides. The height left is a4.height() / 2 + 20 - 20, half
    // the page, and the wide viewport leaves height as the tighter limit, which gives 0.5.
    const double whole
        = fitZoom(ZoomMode::WholePage, a4, QSizeF(2000, a4.height() / 2 + 20), 96, 10);
    EXPECT_NEAR(whole, 0.5, 1e-9);
}

TEST(PreviewLogic, FindTextWrapsAroundAndSkipsNonText)
{
    const auto report = threePageReport();
    ASSERT_GE(report->pages.size(), 3u);
    // The lower-case query still matches "Cliente Núñez 11", because case is ignored unless the
    // fourth argument is true. With no previous match the search begins at the start of the
    // report.
    const auto first = findText(*report, QStringLiteral("cliente núñez 11"), std::nullopt);
    ASSERT_TRUE(first.has_value());
    EXPECT_GE(first->page, 0);
    // "Cliente Núñez 119" is on the last page; searching on from there wraps to the first hit.
    const auto late = findText(*report, QStringLiteral("Núñez 119"), std::nullopt);
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(late->page, int(report->pages.size()) - 1);
    // "Núñez 119" itself contains "Núñez 11", so the search has to resume after the match passed
    // in. Starting on it would return the same item again instead of wrapping.
    const auto wrapped = findText(*report, QStringLiteral("Núñez 11"), late);
    ASSERT_TRUE(wrapped.has_value());
    EXPECT_EQ(*wrapped, *first);
    EXPECT_FALSE(findText(*report, QStringLiteral("no such text"), std::nullopt).has_value());
    // With case sensitivity on, "núñez" no longer matches the capitalised name in the report.
    EXPECT_FALSE(findText(*report, QStringLiteral("núñez"), std::nullopt, true).has_value());
}

// Gives each test its own shown preview, since gtest constructs a new fixture object per test.
// Page, zoom, hooks and current match therefore never carry over from one test to the next.
class PreviewWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The size is fixed before showing because the fitted zooms are computed from the
        // viewport.
        preview.resize(900, 700);
        preview.setReport(threePageReport());
        preview.show();
        // Waiting processes the pending layout events, so widget sizes are real when a test reads
        // them. A failure here makes gtest skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    }
    PreviewWidget preview;
};

TEST_F(PreviewWidgetTest, PagesMoveAndStopAtTheEnds)
{
    const int n = preview.pageCount();
    // Three pages are the minimum for page 2 to be neither the first nor the last.
    ASSERT_GE(n, 3);
    EXPECT_EQ(preview.pageNo(), 1);
    preview.prior();
    EXPECT_EQ(preview.pageNo(), 1);
    preview.next();
    EXPECT_EQ(preview.pageNo(), 2);
    preview.last();
    EXPECT_EQ(preview.pageNo(), n);
    preview.next();
    EXPECT_EQ(preview.pageNo(), n);
    // A number past the end is clamped to the last page instead of being ignored: the test is on
    // page n before and after, and 1000 is far beyond it.
    preview.setPageNo(1000);
    EXPECT_EQ(preview.pageNo(), n);
    preview.first();
    EXPECT_EQ(preview.pageNo(), 1);
    EXPECT_EQ(preview.statusText(), QStringLiteral("Page 1 of %1").arg(n));
    // A growing report keeps the page shown.
    preview.setPageNo(2);
    // Setting a report must not jump back to page 1 as long as the current page still exists in
    // it.
    preview.setReport(threePageReport());
    EXPECT_EQ(preview.pageNo(), 2);
}

TEST_F(PreviewWidgetTest, ZoomModesFitTheViewport)
{
    // The children are found by object name, so renaming them in the widget makes these lookups
    // return null.
    auto *page = preview.findChild<QWidget *>(QStringLiteral("PreviewPage"));
    auto *scroll = preview.findChild<QWidget *>(QStringLiteral("PreviewScroll"));
    ASSERT_TRUE(page && scroll);
    preview.setZoomMode(ZoomMode::PageWidth);
    EXPECT_LE(page->width(), scroll->width());
    // The lower bound catches a zoom that fits but is far too small. The 20 percent of slack
    // leaves room for margins and a scroll bar.
    EXPECT_GT(page->width(), scroll->width() * 0.8);
    preview.setZoomMode(ZoomMode::WholePage);
    EXPECT_LE(page->height(), scroll->height());
    const double whole = preview.zoom();
    preview.setZoom(3); // the fixture's paper is 100 mm wide
    // Giving an explicit factor leaves the fitting modes, otherwise the next resize would replace
    // the 3 with a fitted value.
    EXPECT_EQ(preview.zoomMode(), ZoomMode::Zoom);
    EXPECT_GT(page->width(), scroll->width());
    preview.zoomOut();
    // One step is 0.25, so 3 goes down to 2.75.
    EXPECT_DOUBLE_EQ(preview.zoom(), 2.75);
    EXPECT_LT(whole, 2.75);
}

TEST_F(PreviewWidgetTest, CtrlWheelZoomsAndThePlainWheelDoesNot)
{
    auto *scroll = preview.findChild<QScrollArea *>(QStringLiteral("PreviewScroll"));
    ASSERT_NE(scroll, nullptr);
    preview.setZoom(1);
    // Sends a wheel event straight to the viewport, where the scroll area receives it. Only the
    // vertical angle delta is set; 120 is one notch of an ordinary wheel. sendEvent delivers
    // synchronously, so the zoom can be read right after the call.
    auto wheel = [&](Qt::KeyboardModifiers modifiers, int delta) {
        const QPointF at(50, 50);
        QWheelEvent e(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &e);
    };
    wheel(Qt::ControlModifier, 120);
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.25);
    wheel(Qt::ControlModifier, -120);
    wheel(Qt::ControlModifier, -120);
    // Two notches down from 1.25 pass through 1 and end at 0.75.
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.75);
    wheel(Qt::NoModifier, -120);
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.75);
}

TEST_F(PreviewWidgetTest, FindMovesToTheMatchingPage)
{
    ASSERT_TRUE(preview.find(QStringLiteral("Núñez 119")));
    EXPECT_EQ(preview.pageNo(), preview.pageCount());
    ASSERT_TRUE(preview.currentMatch().has_value());
    // A match counts pages from 0 while pageNo counts from 1, hence the difference of one for the
    // same page.
    EXPECT_EQ(preview.currentMatch()->page, preview.pageCount() - 1);
    // Next wraps to the same single match.
    EXPECT_TRUE(preview.findNext());
    EXPECT_EQ(preview.pageNo(), preview.pageCount());
    EXPECT_FALSE(preview.find(QStringLiteral("Zaragoza")));
    // A failed search drops the earlier match, so no stale hit stays current.
    EXPECT_FALSE(preview.currentMatch().has_value());
}

TEST_F(PreviewWidgetTest, ClickHookGetsTheSourceObject)
{
    std::vector<QString> clicked;
    preview.onPreviewClick = [&](const SourceObject &o, const Item &) {
        clicked.push_back(o.object);
    };
    QString dbl;
    preview.onPreviewDblClick = [&](const SourceObject &o, const Item &item) {
        dbl = item.lines.empty() ? QString() : item.lines.front().text;
    };
    // At zoom 1 the click position below needs no zoom factor.
    preview.setZoom(1);
    const auto report = threePageReport();
    // The first text item that came from an object.
    const Item *target = nullptr;
    // The source index is negative for items without an originating object, and those could not be
    // compared with the hook's argument. The pointer stays valid because report keeps the pages
    // alive.
    for (const Item &it : report->pages[0].items) {
        if (it.kind == ItemKind::Text && it.source >= 0 && !it.lines.empty()) {
            target = &it;
            break;
        }
    }
    ASSERT_NE(target, nullptr);
    auto *page = preview.findChild<QWidget *>(QStringLiteral("PreviewPage"));
    // Converts page units to pixels for the screen's resolution; the 10 pixels of margin are added
    // unscaled. An item at x 40 and 100 wide has its middle at 10 + 90 = 100 when s is 1, and at
    // 190 when s is 2.
    const double s = page->logicalDpiX() / 96.0;
    const QPoint at(int(10 + (fromStored(target->x) + fromStored(target->w) / 2) * s),
                    int(10 + (fromStored(target->y) + fromStored(target->h) / 2) * s));
    QTest::mouseClick(page, Qt::LeftButton, {}, at);
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0], report->objects[size_t(target->source)].object);
    // A double click can also deliver ordinary clicks, so only dbl is checked and the list is
    // cleared before the next step.
    QTest::mouseDClick(page, Qt::LeftButton, {}, at);
    EXPECT_EQ(dbl, target->lines.front().text);
    // Outside the page nothing is reported.
    clicked.clear();
    // The point (2, 2) lies inside the 10 pixel margin, off the paper.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(clicked.empty());
}

TEST_F(PreviewWidgetTest, ExportMenuWritesTheChosenFormat)
{
    QTemporaryDir dir;
    QMenu *menu = preview.exportMenu();
    // The menu has one action per registered format, and its first entry follows the order of
    // exportFormats().
    ASSERT_EQ(menu->actions().size(), int(exportFormats().size()));
    EXPECT_EQ(menu->actions().front()->text(), exportFormats().front().description + "...");
    QString proposed;
    // The provider takes the place of a file dialog: it receives the proposed name and returns the
    // path to write. The extension carries no dot of its own.
    preview.fileNameProvider = [&](const ExportFormat &f, const QString &p) {
        proposed = p;
        return dir.filePath(QStringLiteral("salida.") + f.extension);
    };
    // Actions are named "export_" plus the format name, which is how a single one can be reached
    // here.
    QAction *csv = menu->findChild<QAction *>(QStringLiteral("export_csv"));
    ASSERT_NE(csv, nullptr);
    csv->trigger();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral(".csv")));
    QFile f(dir.filePath(QStringLiteral("salida.csv")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).contains(QStringLiteral("Cliente Núñez 119")));

    // A failing export reports its message and leaves no file.
    QString failure;
    QObject::connect(&preview, &PreviewWidget::exportFailed,
                     [&](const QString &m) { failure = m; });
    preview.fileNameProvider = [&](const ExportFormat &, const QString &) {
        // The parent directories do not exist, so the output file cannot be created.
        return dir.filePath(QStringLiteral("missing/dir/out.pdf"));
    };
    EXPECT_FALSE(preview.exportTo(QStringLiteral("pdf")));
    EXPECT_FALSE(failure.isEmpty());
    // A cancelled file prompt writes nothing.
    preview.fileNameProvider = [](const ExportFormat &, const QString &) {
        // An empty path is how the provider signals a cancel. exportTo returns false for this as
        // well as for a failure.
        return QString();
    };
    EXPECT_FALSE(preview.exportTo(QStringLiteral("html")));
}

TEST_F(PreviewWidgetTest, OutlineListsEntriesAndMovesToThem)
{
    auto report = std::make_shared<PreparedReport>(*threePageReport());
    // In each entry the second value is the zero-based page and the last one the nesting level.
    // Levels 0, 1, 0 give two top items, with "Fila A1" as the child of "Grupo A".
    report->outline = {{QStringLiteral("Grupo A"), 0, 0, 0},
                       {QStringLiteral("Fila A1"), 1, 500, 1},
                       {QStringLiteral("Grupo B"), 2, 0, 0}};
    preview.setReport(report);
    preview.setOutlineVisible(true);
    QTreeWidget *tree = preview.outlineTree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    // Emitting the signal by hand runs the connected handler without needing the item's position
    // on screen. Page index 1 is shown as page 2.
    emit tree->itemClicked(tree->topLevelItem(0)->child(0), 0);
    EXPECT_EQ(preview.pageNo(), 2);
    emit tree->itemClicked(tree->topLevelItem(1), 0);
    EXPECT_EQ(preview.pageNo(), 3);
}

TEST_F(PreviewWidgetTest, ProgressShowsTheFirstPass)
{
    QString seen;
    QObject::connect(&preview, &PreviewWidget::statusTextChanged,
                     [&](const QString &t) { seen = t; });
    // The arguments are the pass, the pages built so far and whether there are two passes. Only
    // pass 1 shows the count; pass 2 returns to the usual page text.
    preview.reportProgress(1, 7, true);
    EXPECT_EQ(seen, QStringLiteral("First pass: 7"));
    preview.reportProgress(2, 7, true);
    EXPECT_TRUE(seen.startsWith(QStringLiteral("Page ")));
}

// Printing goes through QPrinter; its PDF output shows pages, copies and paper.
TEST(Printing, PrintsSelectedPagesAndCopiesOnTheirPaper)
{
    QTemporaryDir dir;
    auto report = std::make_shared<PreparedReport>(*threePageReport());
    // An A4 landscape sheet after the fixture's small one: pages are read-only once built, so
    // the list is built again with the second page changed.
    std::vector<PreparedPage> pages(report->pages.begin(), report->pages.end());
    pages[1].paperWidthMm = 297;
    pages[1].paperHeightMm = 210;
    report->pages.clear();
    for (auto &page : pages)
        report->pages.push_back(std::move(page));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("print.pdf")));
    // Two selected pages in two copies make four printed pages.
    EXPECT_EQ(rpt::print(*report, printer, PageSelection("1-2"), 2), 4);
    // The explicit page range makes pdfinfo list the size of each page instead of just one.
    const QString info
        = exporttest::run(QStringLiteral("pdfinfo"),
                          {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                           QStringLiteral("4"), dir.filePath(QStringLiteral("print.pdf"))});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+4"))))
        << info.toStdString();
    // Sizes are in points, 72 to the inch: 297 mm / 25.4 * 72 is about 842 and 210 mm about 595.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+2 size:\\s+842 x 595"))))
        << info.toStdString();
    // The third page is the small first sheet again (100 mm is about 283 points), so copies come
    // out collated as 1, 2, 1, 2.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page\\s+3 size:\\s+283 x 170"))))
        << info.toStdString();
    const QString text
        = exporttest::run(QStringLiteral("pdftotext"),
                          {dir.filePath(QStringLiteral("print.pdf")), QStringLiteral("-")});
    // The line break after the 1 keeps names such as "Cliente Núñez 10" out of the count, leaving
    // one hit per copy.
    EXPECT_EQ(text.count(QStringLiteral("Cliente Núñez 1\n")), 2);
}

namespace {

// Rows A, A, B under a drill-down group; each row and each group prints one memo.
std::unique_ptr<Report> drillReport()
{
    const QString memo = QStringLiteral(
        "<Memo Name=\"%1\" Width=\"100\" Height=\"10\"><Text>%2</Text></Memo>");
    // The escaped condition reads as <D."G"> once the XML is parsed. The two-argument arg() fills
    // both places in one pass, so the inserted memos are not scanned again for markers.
    const QString xml
        = QStringLiteral(
              "<ReportLayout Version=\"1\"><Page Name=\"Page1\">"
              "<GroupHeader Name=\"GH\" Height=\"10\" DrillDown=\"true\" "
              "Condition=\"&lt;D.&quot;G&quot;&gt;\">%1</GroupHeader>"
              "<MasterData Name=\"MD\" Top=\"10\" Height=\"10\" DataSet=\"D\">%2</MasterData>"
              "</Page></ReportLayout>")
              .arg(memo.arg(QStringLiteral("H"), QStringLiteral("[D.&quot;G&quot;]")),
                   memo.arg(QStringLiteral("R"), QStringLiteral("row [D.&quot;N&quot;]")));
    auto report = std::make_unique<Report>(Layout::fromXml(xml.toUtf8()));
    // Rows with equal G must be adjacent, as a group starts where the condition changes. This
    // order gives group A with rows 1 and 2 and group B with row 3.
    report->dataSets().add(reporttest::rows(QStringLiteral("D"), {QStringLiteral("G"), QStringLiteral("N")},
                                           {{QStringLiteral("A"), qint64(1)},
                                            {QStringLiteral("A"), qint64(2)},
                                            {QStringLiteral("B"), qint64(3)}}));
    return report;
}

// Counts the data memos that were printed, by their "row" prefix; group headers print just A or B
// and do not count. Each true condition adds 1 to the sum.
int rowTexts(const PreparedReport &r)
{
    int n = 0;
    for (const PreparedPage &p : r.pages)
        for (const Item &it : p.items)
            n += it.kind == ItemKind::Text && !it.lines.empty()
                && it.lines.front().text.startsWith(QStringLiteral("row"));
    return n;
}

} // namespace

TEST(PreviewLogic, CollapseAndExpandAllOverDrillDownGroups)
{
    const auto owned = drillReport();
    Report &report = *owned;
    EXPECT_TRUE(hasDrillDown(report.layout()));
    EXPECT_EQ(rowTexts(*report.prepare().report), 0); // collapsed by default

    // Expand All opens every group; a group opened by hand before does not matter.
    report.drillState().setExpanded(QStringLiteral("GH"), QStringLiteral("B"), true);
    // If this toggled groups instead of opening them, B would close again and only the two rows of
    // A would be printed.
    setAllDrillDown(report, true);
    EXPECT_EQ(rowTexts(*report.prepare().report), 3);

    // Collapse All closes every group, the one opened by hand included.
    report.drillState().setExpanded(QStringLiteral("GH"), QStringLiteral("A"), true);
    setAllDrillDown(report, false);
    // Checks the stored state as well as the output, since a leftover entry for A would show up at
    // the next preparation.
    EXPECT_FALSE(report.drillState().isExpanded(QStringLiteral("GH"), QStringLiteral("A")));
    EXPECT_EQ(rowTexts(*report.prepare().report), 0);

    // The group has no DrillDown attribute, so a group header alone does not count as drill-down.
    const Layout plain = Layout::fromXml(
        "<ReportLayout Version=\"1\"><Page Name=\"Page1\"><GroupHeader Name=\"GH\" "
        "Height=\"10\" Condition=\"1\"/></Page></ReportLayout>");
    EXPECT_FALSE(hasDrillDown(plain));
}

TEST_F(PreviewWidgetTest, ProgressFromTheBuildingThreadIsQueuedToTheWidget)
{
    // A separate widget that is never shown: queued calls need an event loop pass, not a visible
    // window.
    PreviewWidget w;
    w.setReport(threePageReport());
    QStringList seen;
    QObject::connect(&w, &PreviewWidget::statusTextChanged,
                     [&](const QString &text) { seen << text; });
    const auto progress = w.progressCallback(true);
    // Joining first guarantees that both calls were made before seen is inspected, so an empty
    // list means they were queued and not merely late.
    std::thread([&] {
        progress(1, 2);
        progress(2, 3);
    }).join();
    EXPECT_TRUE(seen.isEmpty()); // nothing runs on the building thread
    QCoreApplication::processEvents();
    // The queued calls arrive in the order they were made. Pass 1 shows its count of 2, while pass
    // 2 shows the current page and its 3 does not appear.
    EXPECT_EQ(seen, QStringList({QStringLiteral("First pass: 2"),
                                 QStringLiteral("Page 1 of %1").arg(w.pageCount())}));

    // A call still queued when the widget goes is dropped.
    auto gone = std::make_unique<PreviewWidget>();
    const auto late = gone->progressCallback(true);
    std::thread([&] { late(1, 5); }).join();
    // The widget has to go before events are processed, so that the call is still pending at that
    // moment.
    gone.reset();
    QCoreApplication::processEvents(); // must not touch the deleted widget
}
