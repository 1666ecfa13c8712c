// Subreports: the named page is built right after the band holding the subreport, moved right
// by its Left, and never on its own.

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
