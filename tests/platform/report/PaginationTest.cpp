// The build algorithm: groups, details, keep blocks, stretch and split, columns, child bands,
// overlays, numbering runs and aggregates, over small layouts written inline.

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include "Printers.h"
#include "ReportFixtures.h"
#include "platform/report/CsvDataSet.h"
#include "platform/report/Report.h"

using namespace rpt;
using namespace reporttest;

namespace {

// A page of 100 units wide and high (by default), no margins, holding the given bands.
QByteArray page(const QString &bands, const QString &pageAttributes = {}, double height = 100)
{
    const double widthMm = 100.0 * 25.4 / 96, heightMm = height * 25.4 / 96;
    return QStringLiteral("<ReportLayout Version=\"1\">\n"
                          "  <Page Name=\"Page1\" PaperSize=\"Custom\" PaperWidth=\"%1\" "
                          "PaperHeight=\"%2\" LeftMargin=\"0\" RightMargin=\"0\" TopMargin=\"0\" "
                          "BottomMargin=\"0\"%3>\n%4  </Page>\n</ReportLayout>\n")
        .arg(QString::number(widthMm, 'f', 4), QString::number(heightMm, 'f', 4), pageAttributes,
             bands)
        .toUtf8();
}

QString memo(const QString &name, const QString &text, const QString &attributes = {})
{
    const QString width = attributes.contains(QStringLiteral(" Width="))
        ? QString()
        : QStringLiteral(" Width=\"100\"");
    return QStringLiteral("<Memo Name=\"%1\"%2 Height=\"10\"%3><Text>%4</Text></Memo>")
        .arg(name, width, attributes, text.toHtmlEscaped());
}

// Every text item as "page:text" (lines joined by '|'), in display-list order.
QStringList texts(const PreparedReport &r)
{
    QStringList out;
    for (size_t p = 0; p < r.pages.size(); ++p) {
        for (const Item &it : r.pages[p].items) {
            if (it.kind != ItemKind::Text)
                continue;
            QStringList lines;
            for (const TextLine &l : it.lines)
                lines << l.text;
            out << QStringLiteral("%1:%2").arg(p + 1).arg(lines.join(u'|'));
        }
    }
    return out;
}

std::shared_ptr<UserDataSet> letters(const QString &name, const QStringList &groups,
                                     QList<Value> totals = {})
{
    std::vector<std::vector<Value>> data;
    for (qsizetype i = 0; i < groups.size(); ++i)
        data.push_back({groups[i], totals.isEmpty() ? Value(qint64(i + 1)) : totals[i]});
    return rows(name, {QStringLiteral("G"), QStringLiteral("N")}, std::move(data));
}

PrepareResult prepare(const QByteArray &xml, std::vector<std::shared_ptr<DataSet>> sets,
                      ReportOptions options = {})
{
    Report report(Layout::fromXml(xml), options);
    for (auto &s : sets)
        report.dataSets().add(s);
    return report.prepare();
}

const QString kGroupBands = QStringLiteral(
    "<GroupHeader Name=\"GH\" Height=\"10\" Condition=\"&lt;D.&quot;G&quot;&gt;\">%1</GroupHeader>"
    "<MasterData Name=\"MD\" Top=\"10\" Height=\"10\" DataSet=\"D\">%2</MasterData>"
    "<GroupFooter Name=\"GF\" Top=\"20\" Height=\"10\">%3</GroupFooter>");

} // namespace

TEST(Pagination, GroupedListGolden)
{
    Report report(Layout::fromXml(fixture(QStringLiteral("grouped.xml"))));
    report.dataSets().add(csvDataSet(QStringLiteral("Ventas"), fixturePath("grouped.csv")));
    const PrepareResult r = report.prepare();
    ASSERT_EQ(r.status, PrepareStatus::Completed);
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(u'\n').toStdString();
    expectGolden(QStringLiteral("grouped.dump"), dump(*r.report));
    // The kept groups moved whole, and each page total counts the rows where they landed.
    const QStringList t = texts(*r.report);
    EXPECT_TRUE(t.contains(QString::fromUtf8("1:En esta página: 1.214,50")));
    EXPECT_TRUE(t.contains(QString::fromUtf8("2:En esta página: 1.300,25")));
    EXPECT_TRUE(t.contains(QString::fromUtf8("3:En esta página: 115,13")));
    EXPECT_TRUE(t.contains(QStringLiteral("3:Total general: 2.629,88")));
    // A memo that is one number keeps the number and its format for spreadsheets; mixed text
    // does not.
    const Item *total = nullptr, *title = nullptr;
    for (const Item &it : r.report->pages[0].items) {
        if (it.source < 0)
            continue;
        const QString object = r.report->objects[size_t(it.source)].object;
        if (object == u"Total" && !total)
            total = &it;
        if (object == u"SumaMes")
            title = &it;
    }
    ASSERT_TRUE(total && title);
    EXPECT_EQ(total->value, Value(1234.5));
    EXPECT_EQ(total->valueKind, FormatKind::Number);
    EXPECT_EQ(total->valueFormat, QStringLiteral("#,##0.00"));
    EXPECT_FALSE(title->value.isValid());
}

TEST(Pagination, GroupChangesOnTheFirstAndTheLastRow)
{
    const QString bands = kGroupBands.arg(memo("H", "[D.\"G\"]"), memo("R", "[D.\"N\"]"),
                                          memo("F", "end [D.\"G\"] [COUNT(MD)]"));
    const struct
    {
        QStringList groups;
        QStringList expected;
    } cases[] = {
        {{"A"}, {"1:A", "1:1", "1:end A 1"}},
        {{"A", "B", "B"}, {"1:A", "1:1", "1:end A 1", "1:B", "1:2", "1:3", "1:end B 2"}},
        {{"A", "A", "B"}, {"1:A", "1:1", "1:2", "1:end A 2", "1:B", "1:3", "1:end B 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.groups.join(u',').toStdString());
        const PrepareResult r = prepare(page(bands), {letters("D", c.groups)});
        EXPECT_EQ(texts(*r.report), c.expected);
    }
}

TEST(Pagination, NestedGroupsCloseInnermostFirstAndReopenOutermostFirst)
{
    const QString bands
        = QStringLiteral(
              "<GroupHeader Name=\"GH1\" Height=\"10\" Condition=\"LEFT(&lt;D.&quot;G&quot;&gt;, "
              "1)\">"
              "%1</GroupHeader>"
              "<GroupHeader Name=\"GH2\" Top=\"10\" Height=\"10\" "
              "Condition=\"&lt;D.&quot;G&quot;&gt;\">"
              "%2</GroupHeader>"
              "<MasterData Name=\"MD\" Top=\"20\" Height=\"10\" DataSet=\"D\">%3</MasterData>"
              "<GroupFooter Name=\"GF2\" Top=\"30\" Height=\"10\">%4</GroupFooter>"
              "<GroupFooter Name=\"GF1\" Top=\"40\" Height=\"10\">%5</GroupFooter>")
              .arg(memo("H1", "[LEFT(<D.\"G\">, 1)]"), memo("H2", "[D.\"G\"]"),
                   memo("R", "[D.\"N\"]"), memo("F2", "/[D.\"G\"] [SUM(<D.\"N\">)]"),
                   memo("F1", "//[SUM(<D.\"N\">)]"));
    const PrepareResult r = prepare(page(bands, {}, 200), {letters("D", {"A1", "A1", "A2", "B1"})});
    EXPECT_EQ(texts(*r.report),
              QStringList({"1:A", "1:A1", "1:1", "1:2", "1:/A1 3", "1:A2", "1:3", "1:/A2 3",
                           "1://6", "1:B", "1:B1", "1:4", "1:/B1 4", "1://4"}));
}

TEST(Pagination, KeepTogetherGroupMovesWholeAndPlainGroupSplits)
{
    // 10 units each: the title fills 60, so a group of header + 3 rows + footer (50) does not
    // fit in the 40 left.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        QString bands = QStringLiteral("<ReportTitle Name=\"T\" Height=\"60\"/>")
            + kGroupBands.arg(memo("H", "[D.\"G\"]"), memo("R", "[D.\"N\"]"), memo("F", "end"));
        if (keep)
            bands.replace(QStringLiteral("Name=\"GH\""),
                          QStringLiteral("Name=\"GH\" KeepTogether=\"true\""));
        const PrepareResult r = prepare(page(bands), {letters("D", {"A", "A", "A"})});
        const QStringList expected = keep ? QStringList({"2:A", "2:1", "2:2", "2:3", "2:end"})
                                          : QStringList({"1:A", "1:1", "1:2", "1:3", "2:end"});
        EXPECT_EQ(texts(*r.report), expected);
    }
}

TEST(Pagination, StretchedMemoSplitsOverThreePagesAtLineBoundaries)
{
    QStringList words;
    for (int i = 1; i <= 15; ++i)
        words << QStringLiteral("linea%1").arg(i);
    const QString bands = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" CanGrow=\"true\" "
                                         "AllowSplit=\"true\" RowCount=\"1\">%1%2</MasterData>")
                              .arg(memo("M", words.join(u'\n'), " StretchMode=\"Stretch\""),
                                   memo("Below", "after", " Top=\"10\""));
    const PrepareResult r = prepare(page(bands), {});
    ASSERT_EQ(r.report->pages.size(), 3u);
    QStringList seen;
    for (const PreparedPage &p : r.report->pages) {
        for (const Item &it : p.items) {
            for (const TextLine &l : it.lines) {
                seen << l.text;
                // No line is cut by the page end.
                EXPECT_LE(it.y + l.baseline, toStored(100)) << l.text.toStdString();
                EXPECT_GE(it.y + l.baseline, 0);
            }
        }
    }
    EXPECT_EQ(seen, words + QStringList {"after"}) << "each line once, in order";
    expectGolden(QStringLiteral("split.dump"), dump(*r.report));
}

TEST(Pagination, ShiftModesMoveObjectsBelowAGrownMemo)
{
    const QString bands
        = QStringLiteral("<MasterData Name=\"MD\" Height=\"20\" CanGrow=\"true\" RowCount=\"1\">"
                         "%1%2%3%4</MasterData>")
              .arg(memo("Grow", "a\nb\nc", " Width=\"50\" StretchMode=\"Stretch\""),
                   memo("Always", "x", " Top=\"10\" Left=\"60\" Width=\"30\""),
                   memo("Overlapped", "y",
                        " Top=\"10\" Left=\"60\" Width=\"30\" "
                        "ShiftMode=\"WhenOverlapped\""),
                   memo("Under", "z", " Top=\"10\" Width=\"30\" ShiftMode=\"WhenOverlapped\""));
    const PrepareResult r = prepare(page(bands), {});
    const auto &items = r.report->pages.at(0).items;
    ASSERT_EQ(items.size(), 4u);
    const double grown = fromStored(items[0].h);
    EXPECT_GT(grown, 40);
    EXPECT_EQ(fromStored(items[1].y), 10 + grown - 10) << "Always: moves by the growth";
    EXPECT_EQ(fromStored(items[2].y), 10) << "WhenOverlapped, beside it: stays";
    EXPECT_EQ(fromStored(items[3].y), 10 + grown - 10) << "WhenOverlapped, under it: moves";
}

TEST(Pagination, MasterDetailAndPrintIfDetailEmpty)
{
    // Masters 1..3; details only for 1 and 3.
    auto masters = rows(QStringLiteral("M"), {QStringLiteral("Id")},
                        {{qint64(1)}, {qint64(2)}, {qint64(3)}});
    auto all = std::make_shared<std::vector<std::vector<Value>>>(
        std::vector<std::vector<Value>> {{qint64(1), QStringLiteral("a")},
                                         {qint64(1), QStringLiteral("b")},
                                         {qint64(3), QStringLiteral("c")}});
    // The detail follows its master through first(): the host's hook.
    auto filtered = std::make_shared<std::vector<std::vector<Value>>>();
    auto pos = std::make_shared<size_t>(0);
    auto detail = std::make_shared<UserDataSet>(QStringLiteral("Det"), QStringList {"Id", "Name"});
    int firsts = 0;
    detail->onFirst = [&, masters] {
        ++firsts;
        filtered->clear();
        const Value id = masters->value(0);
        for (const auto &row : *all) {
            if (row[0] == id)
                filtered->push_back(row);
        }
        *pos = 0;
    };
    detail->onNext = [pos] {
        ++*pos;
    };
    detail->onEof = [pos, filtered] {
        return *pos >= filtered->size();
    };
    detail->onValue = [pos, filtered](const QString &f) {
        return (*filtered)[*pos][f == u"Id" ? 0 : 1];
    };
    for (const bool printEmpty : {false, true}) {
        SCOPED_TRACE(printEmpty);
        firsts = 0;
        const QString bands
            = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"M\"%1>%2</MasterData>"
                             "<DetailData Name=\"DD\" Top=\"10\" Height=\"10\" DataSet=\"Det\">%3"
                             "</DetailData>")
                  .arg(printEmpty ? QStringLiteral(" PrintIfDetailEmpty=\"true\"") : QString(),
                       memo("MM", "master [M.\"Id\"]"), memo("DM", "[Det.\"Name\"]"));
        const PrepareResult r = prepare(page(bands), {masters, detail});
        QStringList expected {"1:master 1", "1:a", "1:b", "1:master 3", "1:c"};
        if (printEmpty)
            expected.insert(3, QStringLiteral("1:master 2"));
        EXPECT_EQ(texts(*r.report), expected);
        EXPECT_EQ(firsts, 3) << "first() once per master row";
    }
}

TEST(Pagination, HeaderAndGroupHeaderReprintOnNewPage)
{
    const QString bands
        = QStringLiteral(
              "<Header Name=\"Hd\" Height=\"10\" ReprintOnNewPage=\"true\">%1</Header>"
              "<GroupHeader Name=\"GH\" Top=\"10\" Height=\"10\" ReprintOnNewPage=\"true\" "
              "Condition=\"&lt;D.&quot;G&quot;&gt;\">%2</GroupHeader>"
              "<MasterData Name=\"MD\" Top=\"20\" Height=\"25\" DataSet=\"D\">%3</MasterData>"
              "<GroupFooter Name=\"GF\" Top=\"40\" Height=\"10\">%4</GroupFooter>")
              .arg(memo("H", "head"), memo("G", "[D.\"G\"]"), memo("R", "[D.\"N\"]"),
                   memo("F", "end"));
    const PrepareResult r = prepare(page(bands), {letters("D", {"A", "A", "A", "A", "B"})});
    EXPECT_EQ(texts(*r.report),
              QStringList({"1:head", "1:A", "1:1", "1:2", "1:3", "2:head", "2:A", "2:4", "2:end",
                           "2:B", "2:5", "2:end"}));
    // The copies on page 2 are marked as reprints (a CSV keeps each header once).
    QStringList marks;
    for (size_t p = 0; p < 2; ++p) {
        for (const Item &it : r.report->pages[p].items) {
            const SourceObject &src = r.report->objects[size_t(it.source)];
            if (src.bandClass != u"MasterData")
                marks << QStringLiteral("%1:%2%3").arg(p + 1).arg(
                    src.bandClass, src.reprint ? QStringLiteral("*") : QString());
        }
    }
    EXPECT_EQ(marks,
              QStringList({"1:Header", "1:GroupHeader", "2:Header*", "2:GroupHeader*",
                           "2:GroupFooter", "2:GroupHeader", "2:GroupFooter"}));
}

TEST(Pagination, ResetPageNumbersStartsANumberingRunPerGroup)
{
    // Group A takes two pages, group B one: its footer reads 1/1, A's read 1/2 and 2/2.
    const QString bands
        = QStringLiteral("<GroupHeader Name=\"GH\" Height=\"10\" StartNewPage=\"true\" "
                         "ResetPageNumbers=\"true\" Condition=\"&lt;D.&quot;G&quot;&gt;\">%1"
                         "</GroupHeader>"
                         "<MasterData Name=\"MD\" Top=\"10\" Height=\"30\" DataSet=\"D\">%2"
                         "</MasterData>"
                         "<PageFooter Name=\"PF\" Top=\"50\" Height=\"10\">%3</PageFooter>")
              .arg(memo("G", "[D.\"G\"]"), memo("R", "[D.\"N\"]"),
                   memo("P", "[Page]/[TotalPages]"));
    const PrepareResult r = prepare(page(bands), {letters("D", {"A", "A", "A", "B"})});
    EXPECT_EQ(texts(*r.report),
              QStringList({"1:A", "1:1", "1:2", "1:1/2", "2:3", "2:2/2", "3:B", "3:4", "3:1/1"}));
}

TEST(Pagination, TwoColumnsFillTheFirstColumnThenTheSecond)
{
    const QString bands
        = QStringLiteral("<ColumnHeader Name=\"CH\" Height=\"10\">%1</ColumnHeader>"
                         "<MasterData Name=\"MD\" Top=\"10\" Height=\"30\" DataSet=\"D\">%2"
                         "</MasterData>")
              .arg(memo("C", "col", " Width=\"40\""), memo("R", "[D.\"N\"]", " Width=\"40\""));
    const PrepareResult r = prepare(page(bands, QStringLiteral(" Columns=\"2\"")),
                                    {letters("D", {"a", "a", "a", "a", "a", "a", "a"})});
    ASSERT_EQ(r.report->pages.size(), 2u);
    QStringList placed;
    for (size_t p = 0; p < 2; ++p) {
        for (const Item &it : r.report->pages[p].items)
            placed << QStringLiteral("%1@%2,%3:%4")
                          .arg(p + 1)
                          .arg(fromStored(it.x))
                          .arg(fromStored(it.y))
                          .arg(it.lines.at(0).text);
    }
    EXPECT_EQ(placed,
              QStringList({"1@0,0:col", "1@0,10:1", "1@0,40:2", "1@0,70:3", "1@50,0:col",
                           "1@50,10:4", "1@50,40:5", "1@50,70:6", "2@0,0:col", "2@0,10:7"}));
    expectGolden(QStringLiteral("columns.dump"), dump(*r.report));
}

TEST(Pagination, ChildChainFollowsEachRowAndOverlaysEveryPage)
{
    const QString bands
        = QStringLiteral("<Overlay Name=\"OV\" Top=\"90\" Height=\"10\">%1</Overlay>"
                         "<MasterData Name=\"MD\" Height=\"20\" DataSet=\"D\" Child=\"C1\" "
                         "KeepChild=\"true\">%2"
                         "</MasterData>"
                         "<Child Name=\"C1\" Top=\"30\" Height=\"10\" Child=\"C2\">%3</Child>"
                         "<Child Name=\"C2\" Top=\"50\" Height=\"10\">%4</Child>")
              .arg(memo("O", "draft"), memo("R", "[D.\"N\"]"), memo("A", "c1 [D.\"N\"]"),
                   memo("B", "c2"));
    const PrepareResult r = prepare(page(bands), {letters("D", {"a", "a", "a"})});
    EXPECT_EQ(texts(*r.report),
              QStringList({"1:draft", "1:1", "1:c1 1", "1:c2", "1:2", "1:c1 2", "1:c2", "2:draft",
                           "2:3", "2:c1 3", "2:c2"}));
}

TEST(Pagination, EmptyDataSetGivesNoPagesUnlessAsked)
{
    const QString bands = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\">%1"
                                         "</MasterData>")
                              .arg(memo("R", "[D.\"N\"]"));
    EXPECT_EQ(prepare(page(bands), {letters("D", {})}).report->pages.size(), 0u);
    ReportOptions keep;
    keep.printIfEmpty = true;
    EXPECT_EQ(prepare(page(bands), {letters("D", {})}, keep).report->pages.size(), 1u);
    EXPECT_EQ(
        prepare(page(bands, QStringLiteral(" PrintIfEmpty=\"false\"")), {letters("D", {})}, keep)
            .report->pages.size(),
        0u);
}

TEST(Aggregates, ScopesResetsNullsAndRunningTotals)
{
    // Groups A (1, null, 3) and B (4): group, running, page and summary figures.
    const QString bands
        = QStringLiteral(
              "<GroupHeader Name=\"GH\" Height=\"10\" Condition=\"&lt;D.&quot;G&quot;&gt;\"/>"
              "<MasterData Name=\"MD\" Top=\"10\" Height=\"10\" DataSet=\"D\"/>"
              "<GroupFooter Name=\"GF\" Top=\"20\" Height=\"10\">%1</GroupFooter>"
              "<ReportSummary Name=\"RS\" Top=\"40\" Height=\"10\">%2</ReportSummary>"
              "<PageFooter Name=\"PF\" Top=\"60\" Height=\"10\">%3</PageFooter>")
              .arg(memo("F",
                        "s=[SUM(<D.\"N\">, MD)] c=[COUNT(MD)] a=[AVG(<D.\"N\">, MD)] "
                        "min=[MIN(<D.\"N\">, MD)] max=[MAX(<D.\"N\">, MD)] "
                        "run=[SUM(<D.\"N\">, MD, 2)]",
                        " Width=\"400\""),
                   memo("S", "total [SUM(<D.\"N\">, MD)] [COUNT(MD)]"),
                   memo("P", "page [SUM(<D.\"N\">)]"));
    const PrepareResult r
        = prepare(page(bands, {}, 100),
                  {letters("D", {"A", "A", "A", "B"},
                           {Value(qint64(1)), Value(), Value(qint64(3)), Value(qint64(4))})});
    EXPECT_EQ(texts(*r.report),
              QStringList({"1:s=4 c=3 a=2 min=1 max=3 run=4", "1:s=4 c=1 a=4 min=4 max=4 run=8",
                           "1:total 8 4", "1:page 8"}));
}

TEST(Aggregates, PageTotalsFollowRowsOverPageBreaks)
{
    const QString bands
        = QStringLiteral("<MasterData Name=\"MD\" Height=\"30\" DataSet=\"D\">%1</MasterData>"
                         "<PageFooter Name=\"PF\" Top=\"60\" Height=\"10\">%2</PageFooter>")
              .arg(memo("R", "[D.\"N\"]"), memo("P", "page [SUM(<D.\"N\">)] [COUNT()]"));
    const PrepareResult r = prepare(page(bands), {letters("D", {"a", "a", "a", "a"})});
    EXPECT_EQ(texts(*r.report),
              QStringList({"1:1", "1:2", "1:3", "1:page 6 3", "2:4", "2:page 4 1"}));
}

TEST(Aggregates, PlacesAndBandsThatAreRefused)
{
    const struct
    {
        QString bands;
        QString message;
    } cases[] = {
        {QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\">%1</MasterData>")
             .arg(memo("R", "[SUM(<D.\"N\">)]")),
         QStringLiteral("R: aggregate functions are allowed only in footers and the report "
                        "summary")},
        {QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\"/>"
                        "<MasterData Name=\"MD2\" Top=\"10\" Height=\"10\" DataSet=\"D\"/>"
                        "<ReportSummary Name=\"RS\" Top=\"20\" Height=\"10\">%1</ReportSummary>")
             .arg(memo("S", "[SUM(<D.\"N\">)]")),
         QStringLiteral("S: the aggregate must name its data band")},
    };
    for (const auto &c : cases) {
        try {
            prepare(page(c.bands), {letters("D", {"a"})});
            ADD_FAILURE() << "prepared: " << c.message.toStdString();
        } catch (const PrepareError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(Aggregates, TwoArgumentMaxOutsideFootersStaysTheFunction)
{
    const QString bands = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\">%1"
                                         "</MasterData>")
                              .arg(memo("R", "[Max(<D.\"N\">, 2)]"));
    EXPECT_EQ(texts(*prepare(page(bands), {letters("D", {"a", "a", "a"})}).report),
              QStringList({"1:2", "1:2", "1:3"}));
}

TEST(DataContract, EngineNeverOpensOrClosesAndEachPassStartsAgain)
{
    int firsts = 0, nexts = 0;
    auto ds = letters("D", {"a", "a"});
    auto innerFirst = ds->onFirst;
    auto innerNext = ds->onNext;
    ds->onFirst = [&, innerFirst] {
        ++firsts;
        innerFirst();
    };
    ds->onNext = [&, innerNext] {
        ++nexts;
        innerNext();
    };
    const QString bands = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\">%1"
                                         "</MasterData>")
                              .arg(memo("R", "[D.\"N\"]"));
    QByteArray xml = page(bands);
    xml.replace("<ReportLayout Version=\"1\">", "<ReportLayout Version=\"1\" DoublePass=\"true\">");
    prepare(xml, {ds});
    EXPECT_EQ(firsts, 2);
    EXPECT_EQ(nexts, 4);
}

TEST(Threads, TerminateFromAnotherThreadKeepsThePagesBuilt)
{
    std::vector<std::vector<Value>> data(200000, {QStringLiteral("a"), Value(qint64(1))});
    auto ds
        = rows(QStringLiteral("D"), {QStringLiteral("G"), QStringLiteral("N")}, std::move(data));
    const QString bands = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\">%1"
                                         "</MasterData>")
                              .arg(memo("R", "[D.\"N\"]"));
    Report report(Layout::fromXml(page(bands)));
    report.dataSets().add(ds);
    std::atomic<int> progressCalls {0};
    std::atomic<bool> started {false};
    ReportEvents events;
    events.progress = [&](int, int pages) {
        ++progressCalls;
        if (pages > 0)
            started = true;
    };
    report.setEvents(events);
    std::thread stopper([&] {
        while (!started)
            std::this_thread::yield();
        EXPECT_TRUE(report.isBuilding());
        report.terminate();
    });
    const PrepareResult r = report.prepare();
    stopper.join();
    EXPECT_EQ(r.status, PrepareStatus::Terminated);
    EXPECT_GT(r.report->pages.size(), 0u);
    EXPECT_LT(r.report->pages.size(), 20000u);
    EXPECT_FALSE(report.isBuilding());
}

TEST(Threads, SixteenThreadsGiveTheSingleThreadDumps)
{
    // Half the runs take the grouped list, half the example with its script event.
    auto run = [](size_t i) {
        if (i % 2 == 0) {
            Report report(Layout::fromXml(fixture(QStringLiteral("grouped.xml"))));
            report.dataSets().add(csvDataSet(QStringLiteral("Ventas"), fixturePath("grouped.csv")));
            return dump(*report.prepare().report);
        }
        Report report(Layout::fromXml(fixture(QStringLiteral("ventas-example.xml"))));
        report.dataSets().add(csvDataSet(QStringLiteral("Ventas"), fixturePath("grouped.csv")));
        return dump(*report.prepare().report);
    };
    const QString expected[] = {run(0), run(1)};
    std::vector<QString> results(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = run(i); });
    for (auto &t : threads)
        t.join();
    for (size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i], expected[i % 2]) << i;
}

TEST(Threads, TheReportLibraryLinksNoWidgets)
{
    // This test binary links the engine and Qt GUI only: its DT_NEEDED entries must not name
    // Qt6Widgets, which the engine would drag in if it used a widget.
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"),
                  {QStringLiteral("-d"), QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(readelf.waitForFinished(30000));
    const QString out = QString::fromUtf8(readelf.readAllStandardOutput());
    ASSERT_TRUE(out.contains(QStringLiteral("NEEDED"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("libQt6Gui")));
    EXPECT_FALSE(out.contains(QStringLiteral("Widgets"))) << out.toStdString();
}

TEST(PageStore, PagesBeyondTheMemoryLimitGoToAPrivateFileAndReadBackTheSame)
{
    auto build = [](qint64 maxMemory) {
        ReportOptions options;
        options.maxMemory = maxMemory;
        Report report(Layout::fromXml(fixture(QStringLiteral("grouped.xml"))), options);
        report.dataSets().add(csvDataSet(QStringLiteral("Ventas"), fixturePath("grouped.csv")));
        return report.prepare().report;
    };
    const auto inMemory = build(100 * 1024 * 1024);
    const auto stored = build(1);
    EXPECT_FALSE(inMemory->pages.stored());
    ASSERT_TRUE(stored->pages.stored());
    // The late-bound "Página N de M" texts reach pages already in the file.
    EXPECT_EQ(dump(*stored), dump(*inMemory));
    const PreparedReport copy = *stored; // shares the file
    EXPECT_EQ(dump(copy), dump(*inMemory));

    // Several threads read the stored pages at once.
    std::vector<std::thread> readers;
    std::atomic<int> mismatches {0};
    for (int t = 0; t < 8; ++t) {
        readers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                for (size_t p = 0; p < stored->pages.size(); ++p) {
                    if (stored->pages[p].items.size() != inMemory->pages[p].items.size())
                        ++mismatches;
                }
            }
        });
    }
    for (auto &t : readers)
        t.join();
    EXPECT_EQ(mismatches, 0);

    // The file (unnamed where the system allows) lives in a directory only this user can enter.
    QDir tmp(QDir::tempPath());
    const auto dirs = tmp.entryInfoList(
        {QStringLiteral("ostrivo-rpt-%1-*").arg(QCoreApplication::applicationPid())},
        QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(dirs.size(), 1);
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(dirs[0].permissions() & others, QFileDevice::Permissions());
}

TEST(Aggregates, HiddenRowsCountOnlyWhenAskedAndCollapsedGroupsStillTotal)
{
    // Rows of an invisible band: COUNT(MD) skips them, COUNT(MD, 1) counts them.
    const QString hidden
        = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\" Visible=\"false\"/>"
                         "<ReportSummary Name=\"RS\" Top=\"20\" Height=\"10\">%1</ReportSummary>")
              .arg(memo("S", "[COUNT(MD)] [COUNT(MD, 1)] [SUM(<D.\"N\">, MD, 1)]"));
    ReportOptions keep;
    keep.printIfEmpty = true;
    EXPECT_EQ(texts(*prepare(page(hidden), {letters("D", {"a", "a", "a"})}, keep).report),
              QStringList({"1:0 3 6"}));

    // A collapsed drill-down group prints its header and footer; its footer still totals.
    const QString collapsed
        = kGroupBands
              .arg(memo("H", "[D.\"G\"]"), memo("R", "[D.\"N\"]"), memo("F", "[SUM(<D.\"N\">)]"))
              .replace(QStringLiteral("Name=\"GH\""),
                       QStringLiteral("Name=\"GH\" DrillDown=\"true\""));
    EXPECT_EQ(texts(*prepare(page(collapsed), {letters("D", {"A", "A", "B"})}, keep).report),
              QStringList({"1:A", "1:3", "1:B", "1:3"}));
    // The preview expands one group: only its rows come back on the next prepare.
    Report report(Layout::fromXml(page(collapsed)), keep);
    report.dataSets().add(letters("D", {"A", "A", "B"}));
    report.drillState().setExpanded(QStringLiteral("gh"), QStringLiteral("B"), true);
    EXPECT_EQ(texts(*report.prepare().report), QStringList({"1:A", "1:3", "1:B", "1:3", "1:3"}));
}

TEST(Pagination, PagesRepeatPerRowAndPerCountAndContinueOnThePreviousSheet)
{
    const QString title = QStringLiteral("<ReportTitle Name=\"T\" Height=\"10\">%1</ReportTitle>")
                              .arg(memo("X", "[D.\"G\"] [Page]"));
    ReportOptions keep;
    keep.printIfEmpty = true;
    // A page with a data set repeats per row; each copy starts a sheet.
    EXPECT_EQ(texts(*prepare(page(title, QStringLiteral(" DataSet=\"D\"")),
                             {letters("D", {"a", "b"})}, keep)
                         .report),
              QStringList({"1:a 1", "2:b 2"}));
    // PageCount repeats it.
    EXPECT_EQ(
        texts(*prepare(page(title, QStringLiteral(" PageCount=\"3\"")), {letters("D", {"a"})}, keep)
                   .report)
            .size(),
        3);
    // A second page printed on the previous sheet goes on below the first.
    const QByteArray two
        = QStringLiteral("<ReportLayout Version=\"1\">\n"
                         "  <Page Name=\"P1\" PaperSize=\"Custom\" PaperWidth=\"50\" "
                         "PaperHeight=\"50\" LeftMargin=\"0\" RightMargin=\"0\" "
                         "TopMargin=\"0\" BottomMargin=\"0\">%1</Page>\n"
                         "  <Page Name=\"P2\" PaperSize=\"Custom\" PaperWidth=\"50\" "
                         "PaperHeight=\"50\" LeftMargin=\"0\" RightMargin=\"0\" "
                         "TopMargin=\"0\" BottomMargin=\"0\" PrintOnPreviousPage=\"true\">"
                         "%2</Page>\n</ReportLayout>\n")
              .arg(QStringLiteral("<MasterData Name=\"M1\" Height=\"10\">%1"
                                  "</MasterData>")
                       .arg(memo("A", "first")),
                   QStringLiteral("<MasterData Name=\"M2\" Height=\"10\">%1"
                                  "</MasterData>")
                       .arg(memo("B", "second")))
              .toUtf8();
    const PrepareResult r = prepare(two, {});
    ASSERT_EQ(r.report->pages.size(), 1u);
    EXPECT_EQ(texts(*r.report), QStringList({"1:first", "1:second"}));
    EXPECT_EQ(r.report->pages[0].items[1].y, toStored(10));
}

TEST(Pagination, OutlineNestsRowsUnderGroupsUnderThePage)
{
    Layout l = Layout::fromXml(fixture(QStringLiteral("grouped.xml")));
    l.pages()[0]->set("OutlineText", QStringLiteral("'Ventas'"));
    Report report(l);
    report.dataSets().add(csvDataSet(QStringLiteral("Ventas"), fixturePath("grouped.csv")));
    const PrepareResult r = report.prepare();
    const auto &outline = r.report->outline;
    ASSERT_GE(outline.size(), 3u);
    EXPECT_EQ(outline[0].text, QStringLiteral("Ventas"));
    EXPECT_EQ(outline[0].parent, -1);
    EXPECT_EQ(outline[1].text, QStringLiteral("Enero"));
    EXPECT_EQ(outline[1].parent, 0);
    EXPECT_EQ(outline[2].parent, 1) << "a row under its group";
    for (const OutlineEntry &e : outline)
        EXPECT_LT(e.parent, int(&e - outline.data()));
}

TEST(Pagination, PageFooterOnTheFirstAndTheLastPage)
{
    const struct
    {
        const char *attributes;
        QStringList footers;
    } cases[] = {
        {"", {"1:foot 1", "2:foot 2"}},
        {" PrintOnFirstPage=\"false\"", {"2:foot 2"}},
        {" PrintOnLastPage=\"false\"", {"1:foot 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.attributes);
        const QString bands
            = QStringLiteral("<MasterData Name=\"MD\" Height=\"50\" DataSet=\"D\"/>"
                             "<PageFooter Name=\"PF\" Top=\"60\" Height=\"10\"%1>%2</PageFooter>")
                  .arg(QLatin1String(c.attributes), memo("P", "foot [Page]"));
        EXPECT_EQ(texts(*prepare(page(bands), {letters("D", {"a", "a"})}).report), c.footers);
    }
}
