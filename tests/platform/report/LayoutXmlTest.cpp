// Layout reading and writing: canonical form, defaults, escaping and load errors.

#include <QFile>

#include <gtest/gtest.h>

#include "Printers.h"
#include "ReportFixtures.h"
#include "platform/report/Layout.h"
#include "support/TestSupport.h"

using namespace rpt;

namespace {

QByteArray readFixture(const QString &name)
{
    QFile f(testsupport::sourcePath(QStringLiteral("tests/platform/report/fixtures/") + name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(name);
    return f.readAll();
}

} // namespace

TEST(LayoutXml, ExampleLoadsAndResavesByteForByte)
{
    const QByteArray xml = readFixture(QStringLiteral("ventas-example.xml"));
    QStringList warnings;
    const Layout layout = Layout::fromXml(xml, &warnings);
    EXPECT_TRUE(warnings.isEmpty()) << qPrintable(warnings.join(u'\n'));
    EXPECT_EQ(layout.toXml(), xml);

    EXPECT_EQ(layout.root().reportName, QStringLiteral("Ventas por mes"));
    ASSERT_EQ(layout.pages().size(), 1u);
    EXPECT_TRUE(layout.script.contains(QStringLiteral("<Ventas.\"Total\"> < 0")));
    ASSERT_NE(layout.variables.find(u"Titulo"), nullptr);
    EXPECT_EQ(layout.variables.find(u"titulo")->expression,
              QString::fromUtf8("'Ventas de São Paulo'"));
    EXPECT_EQ(layout.variables.entries().front().name, QStringLiteral(" Informe"));

    auto *memo4 = static_cast<Memo *>(layout.find(u"memo4"));
    ASSERT_NE(memo4, nullptr);
    EXPECT_EQ(memo4->path(), QStringLiteral("Page1/MasterData1/Memo4"));
    EXPECT_EQ(memo4->left, 400);
    EXPECT_EQ(memo4->hAlign, HAlign::Right);
    EXPECT_EQ(memo4->formatKind, FormatKind::Number);
    EXPECT_EQ(memo4->format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(memo4->onBeforePrint, QStringLiteral("Memo4OnBeforePrint"));
    auto *memo1 = static_cast<Memo *>(layout.find(u"Memo1"));
    EXPECT_FALSE(memo1->parentFont);
    EXPECT_EQ(memo1->font.style, fontstyle::Bold);
    EXPECT_EQ(memo1->font.size, 14);
    auto *line = static_cast<Line *>(layout.find(u"Line1"));
    EXPECT_DOUBLE_EQ(line->frame.width, 0.5);
    auto *memo6 = static_cast<Memo *>(layout.find(u"Memo6"));
    EXPECT_EQ(memo6->text, QString::fromUtf8("Página [Page] de [TotalPages]"));
}

TEST(LayoutXml, NewObjectOfEachClassWritesOnlyItsName)
{
    for (const ClassInfo *ci : allClasses()) {
        SCOPED_TRACE(std::string(ci->name));
        Layout layout;
        QString expected;
        if (ci->inherits(Page::staticClass())) {
            auto o = ci->create();
            o->setName(QStringLiteral("Page1"));
            layout.root().insert(std::move(o));
            expected = QStringLiteral("  <%1 Name=\"Page1\"/>\n")
                           .arg(QLatin1String(ci->name.data(), qsizetype(ci->name.size())));
        } else if (ci->inherits(Band::staticClass())) {
            Page &page = layout.addPage();
            auto o = ci->create();
            o->setName(QStringLiteral("X1"));
            page.insert(std::move(o));
            expected = QStringLiteral("  <Page Name=\"Page1\">\n    <%1 Name=\"X1\"/>\n  </Page>\n")
                           .arg(QLatin1String(ci->name.data(), qsizetype(ci->name.size())));
        } else {
            Page &page = layout.addPage();
            auto band = MasterData::create();
            band->setName(QStringLiteral("B1"));
            auto o = ci->create();
            o->setName(QStringLiteral("X1"));
            band->insert(std::move(o));
            page.insert(std::move(band));
            expected = QStringLiteral("  <Page Name=\"Page1\">\n    <MasterData Name=\"B1\">\n"
                                      "      <%1 Name=\"X1\"/>\n    </MasterData>\n  </Page>\n")
                           .arg(QLatin1String(ci->name.data(), qsizetype(ci->name.size())));
        }
        EXPECT_EQ(QString::fromLatin1(layout.toXml()),
                  QStringLiteral("<ReportLayout Version=\"1\">\n") + expected
                      + QStringLiteral("</ReportLayout>\n"));
    }
}

namespace {

// A value different from the default, of the property's kind.
Value otherValue(const PropInfo &p)
{
    switch (p.kind) {
    case PropKind::Bool:
        return !p.def.toBool();
    case PropKind::Int:
        return p.name == "Rotation" ? qint64(90) : p.def.toLongLong() + 3;
    case PropKind::Real:
    case PropKind::Length:
    case PropKind::Millimetres:
    case PropKind::Points:
        return p.def.toDouble() + 12.3456;
    case PropKind::Color:
        return QStringLiteral("#80102030");
    case PropKind::Enum:
        return p.names->names.back();
    case PropKind::Set:
        return p.names->names.front() + u',' + p.names->names.back();
    default:
        return QString::fromUtf8("x São € 𝄞\t\r\n\"<&>'");
    }
}

} // namespace

TEST(LayoutXml, EveryPropertySetToANonDefaultValueRoundTrips)
{
    for (const ClassInfo *ci : allClasses()) {
        for (const PropInfo &p : ci->props) {
            if (p.name == "Name" || p.name == "Version")
                continue;
            SCOPED_TRACE(std::string(ci->name) + "." + std::string(p.name));
            Layout layout;
            Object *target = nullptr;
            if (ci->inherits(Page::staticClass())) {
                auto o = ci->create();
                o->setName(QStringLiteral("Page1"));
                target = &layout.root().insert(std::move(o));
            } else {
                Page &page = layout.addPage();
                auto band = MasterData::create();
                band->setName(QStringLiteral("B1"));
                Object *b = &page.insert(std::move(band));
                if (ci->inherits(Band::staticClass())) {
                    auto o = ci->create();
                    o->setName(QStringLiteral("X1"));
                    target = &page.insert(std::move(o));
                } else {
                    auto o = ci->create();
                    o->setName(QStringLiteral("X1"));
                    target = &b->insert(std::move(o));
                }
            }
            // Custom paper is needed for the paper size to be stored at all.
            if (p.name == "PaperWidth" || p.name == "PaperHeight")
                target->set("PaperSize", QStringLiteral("Custom"));
            const Value v = otherValue(p);
            target->set(p.name, v);
            ASSERT_FALSE(target->isDefault(p.name));
            const QByteArray xml = layout.toXml();
            for (char c : xml)
                ASSERT_TRUE(uchar(c) < 127) << "non-ASCII output: " << xml.constData();
            const Layout back = Layout::fromXml(xml);
            Object *o = back.find(target->name());
            ASSERT_NE(o, nullptr);
            EXPECT_TRUE(sameValue(p, o->get(p.name), target->get(p.name)))
                << qPrintable(o->get(p.name).toString()) << " vs "
                << qPrintable(target->get(p.name).toString());
            EXPECT_EQ(back.toXml(), xml);
        }
    }
}

TEST(LayoutXml, EscapingIsSevenBitHexAndSurvivesTheRoundTrip)
{
    Layout layout;
    Page &page = layout.addPage();
    auto band = ReportTitle::create();
    band->setName(QStringLiteral("Title1"));
    auto memo = Memo::create();
    memo->setName(QStringLiteral("Memo1"));
    const QString text = QString::fromUtf8("São € 𝄞\tA\r\nB \"q\" <&> '");
    static_cast<Memo &>(*memo).text = text;
    static_cast<Memo &>(*memo).tagStr = text;
    band->insert(std::move(memo));
    page.insert(std::move(band));
    layout.variables.setConstant(QStringLiteral("V"), text);

    const QByteArray xml = layout.toXml();
    EXPECT_TRUE(xml.contains("TagStr=\"S&#xE3;o &#x20AC; &#x1D11E;&#x9;A&#xD;&#xA;B &quot;q&quot; "
                             "&lt;&amp;&gt; '\""))
        << xml.constData();
    EXPECT_TRUE(xml.contains("<Text>S&#xE3;o &#x20AC; &#x1D11E;&#x9;A&#xD;\nB \"q\" &lt;&amp;&gt; "
                             "'</Text>"))
        << xml.constData();
    const Layout back = Layout::fromXml(xml);
    auto *m = static_cast<Memo *>(back.find(u"Memo1"));
    EXPECT_EQ(m->text, text);
    EXPECT_EQ(m->tagStr, text);
    EXPECT_EQ(back.variables.find(u"V")->value.toString(), text);
    EXPECT_EQ(back.toXml(), xml);
}

TEST(LayoutXml, ReaderAcceptsDecimalReferences)
{
    const Layout l
        = Layout::fromXml("<ReportLayout Version=\"1\" Name=\"S&#227;o\">\n</ReportLayout>\n");
    EXPECT_EQ(l.root().reportName, QString::fromUtf8("São"));
}

TEST(LayoutXml, LoadErrorsNameThePathAndLine)
{
    const struct
    {
        const char *xml;
        const char *message;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<TfrxReport Version=\"6\"/>",
         "line 2: The layout is not in the supported format (expected a <ReportLayout> root). "
         "Layouts made with the previous report system must be re-created."},
        {"object frxReport1: TfrxReport\nend",
         "line 1: The layout is not in the supported format (expected a <ReportLayout> root). "
         "Layouts made with the previous report system must be re-created."},
        {"<ReportLayout Version=\"2\">\n</ReportLayout>",
         "line 1: layout version 2 is newer than this program reads (version 1)"},
        {"<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\">\n    <Foo Name=\"A\"/>\n"
         "  </Page>\n</ReportLayout>",
         "Page1, line 3: unknown element 'Foo'"},
        {"<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\">\n    <MasterData "
         "Name=\"MasterData1\">\n"
         "      <Memo Name=\"Memo3\" HAlign=\"Centre\"/>\n    </MasterData>\n  </Page>\n"
         "</ReportLayout>",
         "Page1/MasterData1/Memo3, line 4: unknown value 'Centre' for HAlign"},
        {"<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\">\n    <MasterData "
         "Name=\"MasterData1\">\n"
         "      <Memo Name=\"Memo1\"/>\n      <Memo Name=\"MEMO1\"/>\n    </MasterData>\n  "
         "</Page>\n"
         "</ReportLayout>",
         "Page1/MasterData1, line 5: duplicate name 'MEMO1'"},
        {"<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\" "
         "LeftMargin=\"1,5\"/>\n</ReportLayout>",
         "Page1, line 2: invalid value '1,5' for LeftMargin"},
        {"<ReportLayout Version=\"1\">\n  <Page Name=\"Page 1\"/>\n</ReportLayout>",
         "line 2: invalid object name 'Page 1'"},
        {"<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\">\n    <Memo Name=\"M\">\n"
         "      <Line Name=\"L\"/>\n    </Memo>\n  </Page>\n</ReportLayout>",
         "Page1/M, line 4: Memo cannot hold Line"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(reporttest::layoutLoadError(c.xml), QString::fromUtf8(c.message));
    }
}

// Numbers are refused, not truncated, when the property cannot hold them or they count nothing.
TEST(LayoutXml, IntegersOutOfRangeAndUnknownAnglesAreRefused)
{
    auto layout = [](const char *page, const char *band, const char *memo) {
        return QStringLiteral("<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\"%1>\n"
                              "    <MasterData Name=\"MasterData1\"%2>\n"
                              "      <Memo Name=\"Memo1\"%3/>\n    </MasterData>\n  </Page>\n"
                              "</ReportLayout>\n")
            .arg(QLatin1String(page), QLatin1String(band), QLatin1String(memo))
            .toUtf8();
    };
    const struct
    {
        QByteArray xml;
        const char *message;
    } cases[] = {
        {layout("", " RowCount=\"4294967297\"", ""),
         "Page1/MasterData1, line 3: value '4294967297' out of range for RowCount "
         "(0 to 2147483647)"},
        {layout("", " RowCount=\"-1\"", ""),
         "Page1/MasterData1, line 3: value '-1' out of range for RowCount (0 to 2147483647)"},
        {layout(" Columns=\"4294967298\"", "", ""),
         "Page1, line 2: value '4294967298' out of range for Columns (1 to 2147483647)"},
        {layout(" Columns=\"0\"", "", ""),
         "Page1, line 2: value '0' out of range for Columns (1 to 2147483647)"},
        {layout(" Columns=\"-3\"", "", ""),
         "Page1, line 2: value '-3' out of range for Columns (1 to 2147483647)"},
        {layout(" PageCount=\"0\"", "", ""),
         "Page1, line 2: value '0' out of range for PageCount (1 to 2147483647)"},
        {layout(" PageCount=\"-2147483648\"", "", ""),
         "Page1, line 2: value '-2147483648' out of range for PageCount (1 to 2147483647)"},
        {layout("", "", " Rotation=\"45\""),
         "Page1/MasterData1/Memo1, line 4: unknown value '45' for Rotation (one of 0, 90, 180, "
         "270)"},
        {layout("", "", " Rotation=\"-90\""),
         "Page1/MasterData1/Memo1, line 4: unknown value '-90' for Rotation (one of 0, 90, 180, "
         "270)"},
        {layout("", "", " Tag=\"9223372036854775808\""),
         "Page1/MasterData1/Memo1, line 4: invalid value '9223372036854775808' for Tag"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        EXPECT_EQ(reporttest::layoutLoadError(c.xml), QString::fromUtf8(c.message));
    }
    const QByteArray edges = layout(" Columns=\"2147483647\"", " RowCount=\"0\"",
                                    " Tag=\"9223372036854775807\" Rotation=\"270\"");
    const Layout l = Layout::fromXml(edges);
    EXPECT_EQ(static_cast<Memo *>(l.find(u"Memo1"))->rotation, 270);
    EXPECT_EQ(l.toXml(), edges);
    // The smallest counts are read as they stand.
    const Layout least = Layout::fromXml(layout(" Columns=\"1\" PageCount=\"1\"", "", ""));
    EXPECT_EQ(static_cast<Page *>(least.find(u"Page1"))->columns, 1);
    EXPECT_EQ(static_cast<Page *>(least.find(u"Page1"))->pageCount, 1);
}

TEST(LayoutXml, UnknownAttributeWarnsAndIsDropped)
{
    QStringList warnings;
    const Layout l = Layout::fromXml("<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\" "
                                     "Colour=\"red\"/>\n</ReportLayout>\n",
                                     &warnings);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], QStringLiteral("Page1, line 2: unknown attribute 'Colour' dropped"));
    EXPECT_EQ(l.toXml(),
              "<ReportLayout Version=\"1\">\n  <Page Name=\"Page1\"/>\n</ReportLayout>\n");
}

TEST(LayoutXml, CustomPaperStatesItsSizeStandardPaperFollowsTheTable)
{
    Layout l;
    Page &p = l.addPage();
    p.set("PaperSize", QStringLiteral("Letter"));
    p.set("Orientation", QStringLiteral("Landscape"));
    EXPECT_DOUBLE_EQ(p.paperWidthMm(), 279.4);
    EXPECT_DOUBLE_EQ(p.paperHeightMm(), 215.9);
    EXPECT_FALSE(l.toXml().contains("PaperWidth"));
    p.set("PaperSize", QStringLiteral("Custom"));
    EXPECT_TRUE(l.toXml().contains("PaperSize=\"Custom\" PaperWidth=\"210\" PaperHeight=\"297\""));
}

TEST(LayoutXml, CopiesAreDeepAndIndependent)
{
    const Layout a = Layout::fromXml(readFixture(QStringLiteral("ventas-example.xml")));
    Layout b = a;
    static_cast<Memo *>(b.find(u"Memo1"))->text = QStringLiteral("changed");
    EXPECT_NE(static_cast<Memo *>(a.find(u"Memo1"))->text, QStringLiteral("changed"));
    EXPECT_EQ(b.find(u"Memo1")->layout(), &b);
    EXPECT_EQ(a.find(u"Memo1")->layout(), &a);
    Layout moved = std::move(b);
    EXPECT_EQ(moved.find(u"Memo1")->layout(), &moved);
}
