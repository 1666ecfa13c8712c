// Graphic <-> dot-matrix conversion: paper, the objects kept and dropped, the round trip and
// links that resolve inside the new layout.

#include <gtest/gtest.h>

#include "ReportFixtures.h"
#include "platform/report/Classes.h"
#include "platform/report/Converters.h"

using namespace rpt;

namespace {

const QByteArray kGraphic
    = "<ReportLayout Version=\"1\">\n"
      "  <Page Name=\"Cover\" PaperSize=\"Letter\">\n"
      "    <ReportTitle Name=\"CoverTitle\" Height=\"20\" Child=\"CoverChild\">\n"
      "      <Memo Name=\"CoverText\" Width=\"100\" Height=\"20\"><Text>Cover</Text></Memo>\n"
      "    </ReportTitle>\n"
      "    <Child Name=\"CoverChild\" Top=\"30\" Height=\"20\"/>\n"
      "  </Page>\n"
      "  <Page Name=\"Main\" PaperSize=\"Custom\" PaperWidth=\"210\" PaperHeight=\"297\" "
      "LeftMargin=\"5\" DataSet=\"Rows\">\n"
      "    <Line Name=\"LooseDiagonal\" Width=\"50\" Height=\"50\" Diagonal=\"true\"/>\n"
      "    <Line Name=\"LooseRule\" Width=\"50\"/>\n"
      "    <MasterData Name=\"Rows\" Height=\"40\" DataSet=\"Rows\" OnBeforePrint=\"RowsBefore\">\n"
      "      <Memo Name=\"First\" Width=\"100\" Height=\"17\" ParentFont=\"false\" "
      "Font.Name=\"Times New Roman\" Font.Style=\"Bold,StrikeOut\" HAlign=\"Right\" "
      "FlowTo=\"Second\" OnBeforePrint=\"FirstBefore\"><Text>[Rows.\"A\"]</Text></Memo>\n"
      "      <Memo Name=\"Second\" Left=\"100\" Width=\"100\" Height=\"17\"><Text>more</Text>"
      "</Memo>\n"
      "      <Line Name=\"Rule\" Top=\"20\" Width=\"200\"/>\n"
      "      <Line Name=\"Slash\" Top=\"20\" Width=\"20\" Height=\"20\" Diagonal=\"true\"/>\n"
      "      <Shape Name=\"Box\" Width=\"10\" Height=\"10\"/>\n"
      "      <Picture Name=\"Logo\" Width=\"10\" Height=\"10\"/>\n"
      "      <Barcode Name=\"Code\" Width=\"10\" Height=\"10\"/>\n"
      "      <CheckBox Name=\"Flag\" Width=\"10\" Height=\"10\"/>\n"
      "      <Subreport Name=\"Sub\" Top=\"20\" Width=\"10\" Height=\"10\" Page=\"Cover\"/>\n"
      "    </MasterData>\n"
      "  </Page>\n"
      "</ReportLayout>\n";

QStringList names(const Layout &l)
{
    return reporttest::classesAndNames(l.all());
}

} // namespace

TEST(Converters, PaperSnapsToCellsAndStandardSizesStay)
{
    const Layout dm = convertToDotMatrix(Layout::fromXml(kGraphic));
    EXPECT_TRUE(dm.root().dotMatrix);
    const auto pages = dm.pages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[1]->is(DotMatrixPage::staticClass()));
    EXPECT_EQ(pages[1]->paperSize, PaperSize::Custom);
    EXPECT_DOUBLE_EQ(pages[1]->paperWidth, 211.2);
    EXPECT_DOUBLE_EQ(pages[1]->paperHeight, 289);
    EXPECT_DOUBLE_EQ(pages[1]->leftMargin, 5);
    EXPECT_EQ(pages[1]->dataSet, QStringLiteral("Rows"));
    EXPECT_EQ(pages[0]->paperSize, PaperSize::Letter);
}

TEST(Converters, ObjectsTheDotMatrixPageCannotShowAreDropped)
{
    const Layout dm = convertToDotMatrix(Layout::fromXml(kGraphic));
    struct Case
    {
        const char16_t *name;
        const ClassInfo *kept; // null: dropped
    };
    const Case cases[] = {
        {u"First", &DotMatrixMemo::staticClass()},
        {u"Second", &DotMatrixMemo::staticClass()},
        {u"Rule", &DotMatrixLine::staticClass()},
        {u"LooseRule", &DotMatrixLine::staticClass()},
        {u"Sub", &Subreport::staticClass()},
        {u"Slash", nullptr},
        {u"LooseDiagonal", nullptr},
        {u"Box", nullptr},
        {u"Logo", nullptr},
        {u"Code", nullptr},
        {u"Flag", nullptr},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        const Object *o = dm.find(name);
        if (!c.kept) {
            EXPECT_EQ(o, nullptr);
            continue;
        }
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->is(*c.kept));
    }
    const auto &first = static_cast<const DotMatrixMemo &>(*dm.find(u"First"));
    EXPECT_EQ(first.fontStyle, fontstyle::Bold); // strike-out has no printer code
    EXPECT_EQ(first.hAlign, HAlign::Right);
    EXPECT_EQ(first.onBeforePrint, QStringLiteral("FirstBefore"));
    EXPECT_EQ(static_cast<const Band &>(*dm.find(u"Rows")).onBeforePrint,
              QStringLiteral("RowsBefore"));
    // The converted layout saves and loads as it is.
    EXPECT_EQ(Layout::fromXml(dm.toXml()).toXml(), dm.toXml());
}

TEST(Converters, RoundTripKeepsBandsNamesAndTextsInThePageFont)
{
    const Layout source = Layout::fromXml(kGraphic);
    const Layout back = convertToGraphic(convertToDotMatrix(source));
    EXPECT_FALSE(back.root().dotMatrix);
    QStringList expected = names(source);
    for (const char *gone : {"Line:LooseDiagonal", "Line:Slash", "Shape:Box", "Picture:Logo",
                             "Barcode:Code", "CheckBox:Flag"})
        expected.removeOne(QString::fromLatin1(gone));
    EXPECT_EQ(names(back), expected);
    for (const char16_t *memo : {u"First", u"Second"}) {
        const auto &m = static_cast<const Memo &>(*back.find(QStringView(memo)));
        EXPECT_TRUE(m.is(Memo::staticClass()));
        EXPECT_TRUE(m.parentFont);
        EXPECT_EQ(m.text, static_cast<const Memo &>(*source.find(QStringView(memo))).text);
    }
    for (const Page *p : back.pages()) {
        EXPECT_TRUE(p->is(Page::staticClass()));
        EXPECT_EQ(p->font.name, QStringLiteral("Lucida Console"));
        EXPECT_EQ(p->font.size, 8);
    }
}

TEST(Converters, LinksResolveToObjectsOfTheNewLayout)
{
    const Layout source = Layout::fromXml(kGraphic);
    for (const Layout &converted :
         {convertToDotMatrix(source), convertToGraphic(convertToDotMatrix(source))}) {
        const auto &first = static_cast<const Memo &>(*converted.find(u"First"));
        const auto &title = static_cast<const Band &>(*converted.find(u"CoverTitle"));
        const auto &sub = static_cast<const Subreport &>(*converted.find(u"Sub"));
        const Object *flow = converted.find(first.flowTo);
        const Object *child = converted.find(title.child);
        const Object *page = converted.find(sub.page);
        ASSERT_TRUE(flow && child && page);
        // The very objects of the new layout, none of the source's.
        const std::vector<Object *> all = converted.all();
        for (const Object *o : {flow, child, page}) {
            EXPECT_NE(std::find(all.begin(), all.end(), o), all.end());
            EXPECT_EQ(o->layout(), first.layout());
        }
        EXPECT_NE(flow, source.find(u"Second"));
        EXPECT_NE(page, source.find(u"Cover"));
        EXPECT_EQ(page, converted.pages()[0]); // page order kept
    }
}

TEST(Converters, CopyHelpersMatchByNameAndExactClass)
{
    auto memo = Memo::create();
    auto &m = static_cast<Memo &>(*memo);
    m.hAlign = HAlign::Justify;
    m.text = QStringLiteral("x");
    auto dm = DotMatrixMemo::create();
    copyProperties(m, *dm, {"HAlign", "Text", "Rotation", "NoSuchProperty"});
    EXPECT_EQ(static_cast<DotMatrixMemo &>(*dm).hAlign, HAlign::Justify);
    EXPECT_EQ(static_cast<DotMatrixMemo &>(*dm).text, QStringLiteral("x"));

    auto other = Memo::create();
    m.onBeforePrint = QStringLiteral("Handler");
    copySameClassProperties(m, *dm); // different class: nothing
    EXPECT_EQ(static_cast<DotMatrixMemo &>(*dm).onBeforePrint, QString());
    copySameClassProperties(m, *other);
    EXPECT_EQ(static_cast<Memo &>(*other).text, QStringLiteral("x"));
    EXPECT_EQ(static_cast<Memo &>(*other).onBeforePrint, QString()); // events are skipped
}

TEST(Converters, ASubreportKeepsItsOwnPropertiesBothWays)
{
    Layout source = Layout::fromXml(kGraphic);
    auto &sub = static_cast<Subreport &>(*source.find(u"Sub"));
    sub.printOnParent = true;
    sub.left = 12;
    for (const Layout &converted :
         {convertToDotMatrix(source), convertToGraphic(convertToDotMatrix(source))}) {
        const auto &copy = static_cast<const Subreport &>(*converted.find(u"Sub"));
        EXPECT_TRUE(copy.printOnParent);
        EXPECT_EQ(copy.left, 12);
        EXPECT_EQ(copy.top, 20);
        EXPECT_EQ(copy.page, QStringLiteral("Cover"));
    }
}

TEST(Converters, DialogPageKeepsItsPlaceInThePageOrder)
{
    const QByteArray dialog
        = "  <DialogPage Name=\"Ask\" Caption=\"Par&#xE1;metros\" BorderStyle=\"bsDialog\">\n"
          "    <Edit Name=\"Edit1\" Font.Name=\"Tahoma\"/>\n"
          "    <Button Name=\"Button1\" OnClick=\"Button1OnClick\"><Glyph>AAE=</Glyph></Button>\n"
          "  </DialogPage>\n";
    QByteArray xml = kGraphic;
    xml.insert(xml.indexOf("  <Page "), dialog);
    const Layout source = Layout::fromXml(xml);
    auto dialogOf = [](const Layout &l) {
        const QByteArray all = l.toXml();
        const qsizetype from = all.indexOf("  <DialogPage");
        return all.mid(from, all.indexOf("</DialogPage>\n") + 14 - from);
    };
    ASSERT_EQ(dialogOf(source), dialog);
    const Layout dm = convertToDotMatrix(source);
    const Layout back = convertToGraphic(dm);
    for (const Layout *converted : {&dm, &back}) {
        const QStringList order = reporttest::classesAndNames(converted->allPages());
        const QString kind
            = converted == &dm ? QStringLiteral("DotMatrixPage") : QStringLiteral("Page");
        EXPECT_EQ(order,
                  QStringList({QStringLiteral("DialogPage:Ask"), kind + QStringLiteral(":Cover"),
                               kind + QStringLiteral(":Main")}));
        EXPECT_EQ(dialogOf(*converted), dialog);
        EXPECT_EQ(converted->find(u"Ask")->layout(), converted); // a copy, not the source's
        EXPECT_EQ(Layout::fromXml(converted->toXml()).toXml(), converted->toXml());
    }
}
