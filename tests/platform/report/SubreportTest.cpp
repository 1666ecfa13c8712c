// Subreports: the named page is built right after the band holding the subreport, moved right
// by its Left, and never on its own; or, printed on its parent, inside that band, which grows
// to hold it and splits between the subreport's rows at a page end.

#include <QRegularExpression>

#include <gtest/gtest.h>

#include "ReportFixtures.h"
#include "platform/report/Report.h"

using namespace rpt;

namespace {

QByteArray ordersLayout(const QString &subreportPage = QStringLiteral("LinesPage"))
{
    return QStringLiteral(
               "<ReportLayout Version=\"1\">\n"
               "  <Page Name=\"Page1\">\n"
               "    <MasterData Name=\"Orders\" Height=\"20\" DataSet=\"Orders\">\n"
               "      <Memo Name=\"OrderNo\" Width=\"100\" Height=\"20\"><Text>Order "
               "[Orders.\"No\"]</Text></Memo>\n"
               "      <Subreport Name=\"Sub1\" Left=\"40\" Top=\"20\" Width=\"300\" Height=\"20\" "
               "Page=\"%1\"/>\n"
               "    </MasterData>\n"
               "  </Page>\n"
               "  <Page Name=\"LinesPage\" Font.Name=\"Courier New\">\n"
               "    <ReportTitle Name=\"LinesTitle\" Height=\"16\">\n"
               "      <Memo Name=\"Caption\" Width=\"100\" "
               "Height=\"16\"><Text>Lines</Text></Memo>\n"
               "    </ReportTitle>\n"
               "    <MasterData Name=\"LineRows\" Top=\"20\" Height=\"16\" DataSet=\"Lines\">\n"
               "      <Memo Name=\"Item\" Left=\"10\" Width=\"100\" Height=\"16\">"
               "<Text>[Lines.\"Item\"]</Text></Memo>\n"
               "    </MasterData>\n"
               "  </Page>\n"
               "</ReportLayout>\n")
        .arg(subreportPage)
        .toUtf8();
}

// Orders 1 and 2; the lines data set shows the current order's lines on each first().
void addData(Report &report)
{
    auto order = std::make_shared<int>(0);
    auto orders = reporttest::rows(QStringLiteral("Orders"), {QStringLiteral("No")},
                                   {{qint64(1)}, {qint64(2)}});
    auto lines = std::make_shared<UserDataSet>(QStringLiteral("Lines"),
                                               QStringList {QStringLiteral("Item")});
    auto pos = std::make_shared<int>(0);
    const std::vector<std::vector<QString>> items {{QStringLiteral("A1"), QStringLiteral("A2")},
                                                   {QStringLiteral("B1")}};
    auto *ordersPtr = orders.get();
    lines->onFirst = [pos, order, ordersPtr] {
        *pos = 0;
        *order = int(ordersPtr->value(0).toLongLong()) - 1;
    };
    lines->onNext = [pos] {
        ++*pos;
    };
    lines->onEof = [pos, order, items] {
        return *pos >= int(items[size_t(*order)].size());
    };
    lines->onValue = [pos, order, items](const QString &) -> Value {
        return items[size_t(*order)][size_t(*pos)];
    };
    report.dataSets().add(orders);
    report.dataSets().add(lines);
}

QString itemLines(const PreparedReport &r)
{
    QStringList out;
    for (const QString &line : dump(r).split(u'\n'))
        if (line.startsWith(QStringLiteral("T ")) || line.startsWith(QStringLiteral("page ")))
            out << (line.section(u' ', 0, 2) + u' ' + line.section(u'"', 1, 1)).trimmed();
    return out.join(u'\n');
}

QString prepareError(const QByteArray &layout)
{
    Report report(Layout::fromXml(layout));
    addData(report);
    try {
        report.prepare();
    } catch (const PrepareError &e) {
        return e.message();
    }
    return QStringLiteral("<prepared>");
}

// A band of 30 holding the order number, the subreport printed on it (Top 20, 10 high) and a
// memo below it; the lines page has a title, the rows and a footer counting them. The page is
// 100 mm high with shortPage, and the parent band has the given attributes.
QByteArray onParentLayout(const QString &bandAttributes = {}, bool shortPage = false)
{
    return QStringLiteral(
               "<ReportLayout Version=\"1\">\n"
               "  <Page Name=\"Page1\"%1>\n"
               "    <MasterData Name=\"Orders\" Height=\"30\" DataSet=\"Orders\"%2>\n"
               "      <Memo Name=\"OrderNo\" Width=\"100\" Height=\"20\"><Text>Order "
               "[Orders.\"No\"]</Text></Memo>\n"
               "      <Subreport Name=\"Sub1\" Left=\"40\" Top=\"20\" Width=\"300\" "
               "Height=\"10\" Page=\"LinesPage\" PrintOnParent=\"true\"/>\n"
               "      <Memo Name=\"After\" Top=\"30\" Width=\"100\" Height=\"10\">"
               "<Text>end [Orders.\"No\"]</Text></Memo>\n"
               "    </MasterData>\n"
               "  </Page>\n"
               "  <Page Name=\"LinesPage\">\n"
               "    <ReportTitle Name=\"LinesTitle\" Height=\"16\" Color=\"#EEEEEE\">\n"
               "      <Memo Name=\"Caption\" Width=\"100\" "
               "Height=\"16\"><Text>Lines</Text></Memo>\n"
               "    </ReportTitle>\n"
               "    <MasterData Name=\"LineRows\" Top=\"20\" Height=\"16\" DataSet=\"Lines\">\n"
               "      <Memo Name=\"Item\" Left=\"10\" Width=\"100\" Height=\"16\">"
               "<Text>[Lines.\"Item\"]</Text></Memo>\n"
               "    </MasterData>\n"
               "    <Footer Name=\"LinesFooter\" Top=\"40\" Height=\"16\">\n"
               "      <Memo Name=\"Count\" Left=\"10\" Width=\"100\" Height=\"16\">"
               "<Text>[COUNT(LineRows)] lines</Text></Memo>\n"
               "    </Footer>\n"
               "  </Page>\n"
               "</ReportLayout>\n")
        .arg(shortPage ? QStringLiteral(" PaperSize=\"Custom\" PaperWidth=\"210\" "
                                        "PaperHeight=\"100\"")
                       : QString(),
             bandAttributes)
        .toUtf8();
}

// Orders 1..n; order k has counts[k - 1] lines named "k-1", "k-2", ...
void addCountedData(Report &report, const std::vector<int> &counts)
{
    std::vector<std::vector<Value>> orderRows;
    for (size_t k = 1; k <= counts.size(); ++k)
        orderRows.push_back({qint64(k)});
    auto orders = reporttest::rows(QStringLiteral("Orders"), {QStringLiteral("No")}, orderRows);
    auto lines = std::make_shared<UserDataSet>(QStringLiteral("Lines"),
                                               QStringList {QStringLiteral("Item")});
    auto pos = std::make_shared<int>(0);
    auto order = std::make_shared<int>(0);
    auto *ordersPtr = orders.get();
    lines->onFirst = [pos, order, ordersPtr] {
        *pos = 0;
        *order = int(ordersPtr->value(0).toLongLong());
    };
    lines->onNext = [pos] {
        ++*pos;
    };
    lines->onEof = [pos, order, counts] {
        return *pos >= counts[size_t(*order - 1)];
    };
    lines->onValue = [pos, order](const QString &) -> Value {
        return QStringLiteral("%1-%2").arg(*order).arg(*pos + 1);
    };
    report.dataSets().add(orders);
    report.dataSets().add(lines);
}

// "page:text" for every text item, in display-list order.
QStringList pageTexts(const PreparedReport &r)
{
    QStringList out;
    for (size_t p = 0; p < r.pages.size(); ++p) {
        for (const Item &it : r.pages[p].items) {
            if (it.kind == ItemKind::Text && !it.lines.empty())
                out << QStringLiteral("%1:%2").arg(p + 1).arg(it.lines.front().text);
        }
    }
    return out;
}

} // namespace

TEST(Subreports, ThePageIsBuiltAfterItsBandShiftedByItsLeft)
{
    Report report(Layout::fromXml(ordersLayout()));
    addData(report);
    const PrepareResult r = report.prepare();
    // One page: the subreport's page is not built on its own. Margins put x at 37.80; the
    // subreport adds its Left (40), and Item its own 10. Each band follows the one before it.
    EXPECT_EQ(itemLines(*r.report),
              QStringLiteral("page 1 210x297mm\n"
                             "T 37.80 37.80 Order 1\n"
                             "T 77.80 57.80 Lines\n"
                             "T 87.80 73.80 A1\n"
                             "T 87.80 89.80 A2\n"
                             "T 37.80 105.80 Order 2\n"
                             "T 77.80 125.80 Lines\n"
                             "T 87.80 141.80 B1"));
}

TEST(Subreports, BadPagesAreReported)
{
    EXPECT_EQ(prepareError(ordersLayout(QStringLiteral("Nowhere"))),
              QStringLiteral("Sub1: subreport page 'Nowhere' not found"));
    EXPECT_EQ(prepareError(ordersLayout(QStringLiteral("OrderNo"))),
              QStringLiteral("Sub1: subreport page 'OrderNo' not found"));
    // A subreport showing the page it stands on, directly or through another, would never end.
    EXPECT_EQ(prepareError(ordersLayout(QStringLiteral("Page1"))),
              QStringLiteral("Sub1: subreport page 'Page1' shows the subreport itself"));
    QByteArray loop = ordersLayout();
    loop.replace("<MasterData Name=\"LineRows\" Top=\"20\" Height=\"16\" DataSet=\"Lines\">\n",
                 "<MasterData Name=\"LineRows\" Top=\"20\" Height=\"16\" DataSet=\"Lines\">\n"
                 "      <Subreport Name=\"Back\" Page=\"Page1\"/>\n");
    EXPECT_EQ(prepareError(loop),
              QStringLiteral("Sub1: subreport page 'LinesPage' shows the subreport itself"));
}

TEST(Subreports, PrintedOnTheParentTheBandGrowsToHoldIt)
{
    Report report(Layout::fromXml(onParentLayout()));
    addCountedData(report, {2, 1});
    const PrepareResult r = report.prepare();
    // Inside each order's band, at the subreport's place (x 37.80 + 40, y 20 down the band):
    // the title, the rows and the footer with this order's count. The memo below the subreport
    // moves down by its growth (48 + 16 - 10), and the next order starts under it: the band
    // grew although it cannot grow by itself.
    EXPECT_EQ(itemLines(*r.report),
              QStringLiteral("page 1 210x297mm\n"
                             "T 37.80 37.80 Order 1\n"
                             "T 77.80 57.80 Lines\n"
                             "T 87.80 73.80 1-1\n"
                             "T 87.80 89.80 1-2\n"
                             "T 87.80 105.80 2 lines\n"
                             "T 37.80 121.80 end 1\n"
                             "T 37.80 131.80 Order 2\n"
                             "T 77.80 151.80 Lines\n"
                             "T 87.80 167.80 2-1\n"
                             "T 87.80 183.80 1 lines\n"
                             "T 37.80 199.80 end 2"));
    // The title's fill spans the subreport, not the page.
    const QString all = dump(*r.report);
    EXPECT_TRUE(all.contains(QStringLiteral("R 77.80 57.80 300.00 16.00"))) << all.toStdString();
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(u'\n').toStdString();
}

TEST(Subreports, PrintedOnTheParentSplitsBetweenRowsAtThePageEnd)
{
    // 100 mm paper leaves 302.36 units between the margins: the order number (20), the title
    // (16) and 16 rows of 16 fit on page 1; rows 17 to 30, the footer and the memo below the
    // subreport continue at the top of page 2, none cut and none twice.
    Report report(Layout::fromXml(onParentLayout(QStringLiteral(" AllowSplit=\"true\""), true)));
    addCountedData(report, {30});
    const PrepareResult r = report.prepare();
    ASSERT_EQ(r.report->pages.size(), 2u);
    QStringList expected {QStringLiteral("1:Order 1"), QStringLiteral("1:Lines")};
    for (int i = 1; i <= 30; ++i)
        expected << QStringLiteral("%1:1-%2").arg(i <= 16 ? 1 : 2).arg(i);
    expected << QStringLiteral("2:30 lines") << QStringLiteral("2:end 1");
    EXPECT_EQ(pageTexts(*r.report), expected);
    const QString all = dump(*r.report);
    EXPECT_TRUE(all.contains(QStringLiteral("T 87.80 313.80 100.00 16.00 s0 L \"1-16\"")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("T 87.80 37.80 100.00 16.00 s0 L \"1-17\"")));
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(u'\n').toStdString();
}

TEST(Subreports, PrintedOnTheParentMovesWholeUnlessItMaySplit)
{
    // Order 2 (15 lines: 20 + 16 + 240 + 16 + 10 high) does not fit under order 1 (5 lines):
    // without AllowSplit the whole band moves to page 2; with it, rows 2-1 to 2-7 fill page 1.
    const struct
    {
        const char *name;
        const char *attributes;
        const char *firstOnPage2;
    } cases[] = {
        {"kept whole", "", "2:Order 2"},
        {"split", " AllowSplit=\"true\"", "2:2-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Report report(Layout::fromXml(onParentLayout(QString::fromLatin1(c.attributes), true)));
        addCountedData(report, {5, 15});
        const PrepareResult r = report.prepare();
        const QStringList t = pageTexts(*r.report);
        ASSERT_EQ(r.report->pages.size(), 2u);
        const auto page2 = std::find_if(t.begin(), t.end(), [](const QString &s) {
            return s.startsWith(QStringLiteral("2:"));
        });
        ASSERT_NE(page2, t.end());
        EXPECT_EQ(*page2, QString::fromLatin1(c.firstOnPage2)) << t.join(u' ').toStdString();
        EXPECT_EQ(t.filter(QRegularExpression(QStringLiteral("^\\d:2-\\d+$"))).size(), 15);
        EXPECT_EQ(t.last(), QStringLiteral("2:end 2"));
    }
}

TEST(Subreports, PrintedOnTheParentTallerThanAPageIsCutBetweenRows)
{
    // 60 lines never fit one page: without AllowSplit the band is still cut, with a warning,
    // but between rows only.
    Report report(Layout::fromXml(onParentLayout({}, true)));
    addCountedData(report, {60});
    const PrepareResult r = report.prepare();
    ASSERT_EQ(r.report->pages.size(), 4u);
    const QStringList t = pageTexts(*r.report);
    EXPECT_EQ(t.filter(QRegularExpression(QStringLiteral("^\\d:1-\\d+$"))).size(), 60);
    for (const Item &it : r.report->pages[1].items) {
        if (it.kind == ItemKind::Text) {
            EXPECT_EQ(it.lines.size(), 1u) << it.y;
        }
    }
    EXPECT_EQ(r.warnings,
              QStringList {QStringLiteral("Orders is taller than the page and was cut")});
}

TEST(DataContract, SubreportDataStartsOncePerParentRowAndPass)
{
    // The lines are started (the host's hook) for each order, and for each order again in the
    // second pass; the orders once a pass. Printed apart or on the parent alike.
    const struct
    {
        const char *name;
        bool onParent, doublePass;
        int orderFirsts, lineFirsts;
    } cases[] = {
        {"apart", false, false, 1, 3},
        {"apart, two passes", false, true, 2, 6},
        {"on the parent", true, false, 1, 3},
        {"on the parent, two passes", true, true, 2, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray xml = onParentLayout();
        if (!c.onParent)
            xml.replace(" PrintOnParent=\"true\"", "");
        if (c.doublePass)
            xml.replace("<ReportLayout Version=\"1\">",
                        "<ReportLayout Version=\"1\" DoublePass=\"true\">");
        Report report(Layout::fromXml(xml));
        addCountedData(report, {2, 0, 1});
        int orderFirsts = 0, lineFirsts = 0;
        for (const char *name : {"Orders", "Lines"}) {
            auto *ds
                = dynamic_cast<UserDataSet *>(report.dataSets().find(QString::fromLatin1(name)));
            ASSERT_NE(ds, nullptr);
            int &count = qstrcmp(name, "Orders") == 0 ? orderFirsts : lineFirsts;
            ds->onFirst = [&count, inner = ds->onFirst] {
                ++count;
                inner();
            };
        }
        const PrepareResult r = report.prepare();
        EXPECT_EQ(orderFirsts, c.orderFirsts);
        EXPECT_EQ(lineFirsts, c.lineFirsts);
        // An order without lines still shows the subreport's title.
        EXPECT_EQ(pageTexts(*r.report).count(QStringLiteral("1:Lines")), 3);
        EXPECT_EQ(
            pageTexts(*r.report).filter(QRegularExpression(QStringLiteral("^1:\\d-\\d$"))).size(),
            3);
    }
}

TEST(Subreports, PrintedOnTheParentRowsNestInTheOutlineUnderTheirBand)
{
    Layout l = Layout::fromXml(onParentLayout(QStringLiteral(" AllowSplit=\"true\""), true));
    l.find(u"Orders")->set("OutlineText", QStringLiteral("<Orders.\"No\">"));
    l.find(u"LineRows")->set("OutlineText", QStringLiteral("<Lines.\"Item\">"));
    Report report(l);
    addCountedData(report, {20, 1});
    const PrepareResult r = report.prepare();
    // "text level parent page y": the lines under their order, where each line landed, also
    // after the order's band was cut (line 17 heads page 2).
    QStringList entries;
    for (const OutlineEntry &e : r.report->outline)
        entries << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(e.text)
                       .arg(e.level)
                       .arg(e.parent)
                       .arg(e.page + 1)
                       .arg(e.y / 100.0, 0, 'f', 2);
    ASSERT_EQ(entries.size(), 23);
    EXPECT_EQ(entries[0], QStringLiteral("1 0 -1 1 37.80"));
    EXPECT_EQ(entries[1], QStringLiteral("1-1 1 0 1 73.80"));
    EXPECT_EQ(entries[16], QStringLiteral("1-16 1 0 1 313.80"));
    EXPECT_EQ(entries[17], QStringLiteral("1-17 1 0 2 37.80"));
    EXPECT_EQ(entries[20], QStringLiteral("1-20 1 0 2 85.80"));
    EXPECT_TRUE(entries[21].startsWith(QStringLiteral("2 0 -1 2 ")));
    EXPECT_TRUE(entries[22].startsWith(QStringLiteral("2-1 1 21 2 ")));

    // Orders without entries of their own: the lines stand where the orders' would.
    l.find(u"Orders")->set("OutlineText", QString());
    Report plain(l);
    addCountedData(plain, {20, 1});
    const PrepareResult p = plain.prepare();
    ASSERT_EQ(p.report->outline.size(), 21u);
    for (const OutlineEntry &e : p.report->outline) {
        EXPECT_EQ(e.parent, -1) << e.text.toStdString();
        EXPECT_EQ(e.level, 0);
    }
}

TEST(Subreports, PrintedOnTheParentAPageBreakAskedInsideIsIgnored)
{
    // A script asking for a new page after each line: apart, every line after the first
    // starts a page; on the parent there is no page to break, and one page holds it all.
    for (bool onParent : {false, true}) {
        SCOPED_TRACE(onParent);
        Layout l = Layout::fromXml(onParentLayout());
        static_cast<Subreport &>(*l.find(u"Sub1")).printOnParent = onParent;
        l.script = QStringLiteral("procedure LineDone(Sender: TObject);\n"
                                  "begin\n  Engine.NewPage;\nend;\n");
        l.find(u"LineRows")->set("OnAfterPrint", QStringLiteral("LineDone"));
        Report report(l);
        addCountedData(report, {3});
        EXPECT_EQ(report.prepare().report->pages.size(), onParent ? 1u : 4u);
    }
}

TEST(Subreports, SubreportOutputShowsTheMasterRowAsItDoesWhenPrintedApart)
{
    // Orders wait for a detail that has no rows (PrintIfDetailEmpty off). An order whose
    // subreport printed anything (its title, or lines) shows, apart or on the parent alike; with
    // no title, the order without lines does not.
    for (bool onParent : {false, true}) {
        for (bool title : {true, false}) {
            SCOPED_TRACE(
                QStringLiteral("on parent %1, title %2").arg(onParent).arg(title).toStdString());
            QByteArray xml = onParentLayout();
            if (!onParent)
                xml.replace(" PrintOnParent=\"true\"", "");
            if (!title)
                xml.replace("<ReportTitle Name=\"LinesTitle\"", "<Overlay Name=\"LinesTitle\"")
                    .replace("</ReportTitle>", "</Overlay>");
            xml.replace(
                "    </MasterData>\n  </Page>\n  <Page Name=\"LinesPage\">",
                "    </MasterData>\n"
                "    <DetailData Name=\"Notes\" Top=\"40\" Height=\"10\" DataSet=\"None\"/>\n"
                "  </Page>\n  <Page Name=\"LinesPage\">");
            Report report(Layout::fromXml(xml));
            addCountedData(report, {2, 0, 1});
            report.dataSets().add(
                reporttest::rows(QStringLiteral("None"), {QStringLiteral("X")}, {}));
            const QStringList t = pageTexts(*report.prepare().report);
            EXPECT_TRUE(t.contains(QStringLiteral("1:Order 1"))) << t.join(u' ').toStdString();
            EXPECT_EQ(t.contains(QStringLiteral("1:Order 2")), title);
            EXPECT_TRUE(t.contains(QStringLiteral("1:Order 3")));
        }
    }
}
