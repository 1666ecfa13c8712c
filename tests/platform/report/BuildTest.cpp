// The build over user data sets: golden display-list dumps and the pagination edges.

#include <gtest/gtest.h>

#include "Printers.h"
#include "ReportFixtures.h"
#include "platform/report/Report.h"
#include "support/TestSupport.h"

using namespace rpt;
using namespace reporttest;

namespace {

std::shared_ptr<UserDataSet> ventas(int count)
{
    std::vector<std::vector<Value>> data;
    const std::vector<std::vector<Value>> base = {
        {QString::fromUtf8("Ana Benítez"), 1234.5},
        {QStringLiteral("Bruno"), qint64(-20)},
        {QStringLiteral("Carla"), 0.0},
        {QStringLiteral("Diego"), 1000000.0},
        {QStringLiteral("Elena"), Value()},
        {QString::fromUtf8("Fabián"), 77.125},
        {QStringLiteral("Gloria"), qint64(3)},
    };
    for (int i = 0; i < count; ++i)
        data.push_back(base[size_t(i) % base.size()]);
    return rows(QStringLiteral("Ventas"), {QStringLiteral("Cliente"), QStringLiteral("Total")},
                std::move(data));
}

PrepareResult prepareList(int rowCount, ReportOptions options = {})
{
    Report report(Layout::fromXml(readFile(fixturePath(QStringLiteral("list.xml")))), options);
    report.dataSets().add(ventas(rowCount));
    return report.prepare();
}

// One page of 100 units of body (no margins) holding data bands of the given height.
Layout bandsLayout(double bandHeight)
{
    Layout l;
    Page &p = l.addPage();
    p.set("PaperSize", QStringLiteral("Custom"));
    p.set("PaperWidth", 100.0);
    p.set("PaperHeight", 100.0 * 25.4 / 96);
    for (const char *m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
        p.set(m, 0.0);
    auto band = MasterData::create();
    band->setName(QStringLiteral("MasterData1"));
    band->set("Height", bandHeight);
    band->set("DataSet", QStringLiteral("Ventas"));
    auto memo = Memo::create();
    memo->setName(QStringLiteral("Memo1"));
    memo->set("Width", 100.0);
    memo->set("Height", bandHeight);
    memo->set("Text", QStringLiteral("[Ventas.\"Cliente\"]"));
    band->insert(std::move(memo));
    p.insert(std::move(band));
    return l;
}

} // namespace

TEST(Build, ListGoldenWithPageBreaksHeaderReprintAndPageOfTotal)
{
    const PrepareResult r = prepareList(14);
    ASSERT_EQ(r.status, PrepareStatus::Completed);
    ASSERT_EQ(r.report->pages.size(), 3u);
    expectGolden(QStringLiteral("list.dump"), dump(*r.report));
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(u'\n').toStdString();
}

TEST(Build, DumpIsDeterministic)
{
    EXPECT_EQ(dump(*prepareList(7).report), dump(*prepareList(7).report));
}

TEST(Build, TheCreationTimeComesFromTheReportsClock)
{
    // The date the exports stamp into their files is the one the layout's Date and Time see.
    Report report(
        Layout::fromXml("<ReportLayout Version=\"1\"><Page Name=\"Page1\"/></ReportLayout>"));
    report.setClock([] { return 46024.5; }); // 2026-01-02 12:00 local time
    EXPECT_EQ(report.prepare().report->created, QDateTime(QDate(2026, 1, 2), QTime(12, 0)).toUTC());
}

TEST(Build, BandThatFitsExactlyAndOneUnitTooTall)
{
    const struct
    {
        double height;
        size_t pages;
    } cases[] = {{25, 1}, {26, 2}, {100, 4}, {20, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.height);
        Report report(bandsLayout(c.height));
        report.dataSets().add(ventas(4));
        const PrepareResult r = report.prepare();
        EXPECT_EQ(r.report->pages.size(), c.pages);
        size_t texts = 0;
        for (const auto &p : r.report->pages)
            texts += p.items.size();
        EXPECT_EQ(texts, 4u) << "every row printed once";
    }
}

TEST(Build, BandTallerThanThePageIsCutWithAWarning)
{
    // 150 units on 100-unit pages: each row is cut at the page end and goes on over the next
    // page; the second row does not start in the 50 units left, it starts a page of its own.
    Report report(bandsLayout(150));
    report.dataSets().add(ventas(2));
    const PrepareResult r = report.prepare();
    ASSERT_EQ(r.report->pages.size(), 4u);
    QStringList texts;
    for (const auto &p : r.report->pages) {
        for (const Item &it : p.items) {
            for (const TextLine &l : it.lines)
                texts << l.text;
        }
    }
    EXPECT_EQ(texts, QStringList({QString::fromUtf8("Ana Benítez"), QStringLiteral("Bruno")}));
    EXPECT_EQ(r.report->pages[1].items.at(0).h, toStored(50));
    EXPECT_TRUE(
        r.warnings.join(u'\n').contains(QStringLiteral("MasterData1 is taller than the page")));
}

TEST(Build, EmptyDataSetAgainstPrintIfEmpty)
{
    EXPECT_EQ(prepareList(0).report->pages.size(), 0u);
    ReportOptions keep;
    keep.printIfEmpty = true;
    const PrepareResult kept = prepareList(0, keep);
    ASSERT_EQ(kept.report->pages.size(), 1u);
    const QString d = dump(*kept.report);
    EXPECT_FALSE(d.contains(QStringLiteral("Listado"))) << "no header without rows";
    EXPECT_TRUE(d.contains(QString::fromUtf8("\"Página 1 de 1\"")));

    Layout l = Layout::fromXml(readFile(fixturePath(QStringLiteral("list.xml"))));
    l.pages()[0]->printIfEmpty = false;
    Report report(l, keep);
    report.dataSets().add(ventas(0));
    EXPECT_EQ(report.prepare().report->pages.size(), 0u);
}

TEST(Build, UnregisteredDataSetIsNamed)
{
    Report report(Layout::fromXml(readFile(fixturePath(QStringLiteral("list.xml")))));
    try {
        report.prepare();
        FAIL() << "prepared";
    } catch (const PrepareError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Data set 'Ventas' used by MasterData1 is not registered"));
    }
}

TEST(Build, TotalPagesInsideADataBandRunsTwoPasses)
{
    Layout l = bandsLayout(40);
    static_cast<Memo *>(l.find(u"Memo1"))->text
        = QStringLiteral("[Ventas.\"Cliente\"] [Page]/[TotalPages]");
    Report report(l);
    int firsts = 0;
    auto ds = ventas(5);
    auto inner = ds->onFirst;
    ds->onFirst = [&firsts, inner] {
        ++firsts;
        inner();
    };
    report.dataSets().add(ds);
    const PrepareResult r = report.prepare();
    ASSERT_EQ(r.report->pages.size(), 3u);
    EXPECT_EQ(firsts, 2) << "the second pass starts the data set again";
    EXPECT_EQ(r.report->pages[2].items[0].lines[0].text, QStringLiteral("Elena 3/3"));
}

TEST(Build, ExpressionFaultsNameTheMemo)
{
    Layout l = bandsLayout(40);
    static_cast<Memo *>(l.find(u"Memo1"))->text = QStringLiteral("[Ventas.\"Precio\"]");
    Report report(l);
    report.dataSets().add(ventas(1));
    try {
        report.prepare();
        FAIL() << "prepared";
    } catch (const PrepareError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Memo1: Field 'Precio' not found in data set 'Ventas'"));
    }
}

TEST(Build, ExampleLayoutRunsItsGroupAndItsEvent)
{
    Report report(Layout::fromXml(fixture(QStringLiteral("ventas-example.xml"))));
    report.dataSets().add(
        rows(QStringLiteral("Ventas"),
             {QStringLiteral("Mes"), QStringLiteral("Cliente"), QStringLiteral("Total")},
             {{QStringLiteral("Enero"), QStringLiteral("Ana"), 10.0},
              {QStringLiteral("Enero"), QStringLiteral("Bruno"), -5.0}}));
    const PrepareResult r = report.prepare();
    ASSERT_EQ(r.report->pages.size(), 1u);
    EXPECT_TRUE(dump(*r.report).contains(QStringLiteral("\"-5,00\"")));
    // Memo4 of the negative row took the colour its handler set.
    QColor first, second;
    for (const Item &it : r.report->pages[0].items) {
        if (it.source < 0 || r.report->objects[size_t(it.source)].object != u"Memo4")
            continue;
        (first.isValid() ? second : first) = r.report->textStyles[size_t(it.style)].color;
    }
    EXPECT_EQ(first, QColor(0, 0, 0));
    EXPECT_EQ(second, QColor(255, 0, 0));
}
