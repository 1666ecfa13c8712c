// Dialog pages: kept exactly as read and written back the same, in their place among the report
// pages, refused like any other bad layout input, and never built, bound or scripted.

#include <gtest/gtest.h>

#include "Printers.h"
#include "ReportFixtures.h"
#include "platform/report/Report.h"

using namespace rpt;
using namespace reporttest;

namespace {

// Nested controls, attributes our model does not know (dotted, prefixed, empty, escaped) and
// text with markup characters, CR and a character outside the BMP.
const QByteArray kDialog
    = "  <DialogPage Name=\"DialogPage1\" Caption=\"Par&#xE1;metros &quot;A&amp;B&quot;\" "
      "Height=\"200\" Font.Name=\"Tahoma\" x:Extra=\"&#x9;tab&#xA;lf\" xmlns:x=\"urn:x\">\n"
      "    <Panel Name=\"Panel1\" Align=\"alTop\">\n"
      "      <GroupBox Name=\"GroupBox1\">\n"
      "        <Edit Name=\"Edit1\" Text=\"\" OnChange=\"Edit1OnChange\"/>\n"
      "        <x:Item>a &lt; b &amp;&amp; c &gt; d&#xD;\n"
      "second line &#x1D11E;</x:Item>\n"
      "      </GroupBox>\n"
      "    </Panel>\n"
      "    <Button Name=\"Button1\" Caption=\"OK\" ModalResult=\"1\" OnClick=\"Button1OnClick\"/>\n"
      "    <ComboBox Name=\"ComboBox1\"><Items>uno\ndos</Items></ComboBox>\n"
      "  </DialogPage>\n";
// Name not first, whitespace of its own, and element names of our model that mean nothing here.
const QByteArray kOddDialog = "  <DialogPage Caption=\"Second\" Name=\"DialogPage2\">&#x9;<Page "
                              "Name=\"Page1\"/>&#x9;<Memo>odd&#x9;indent</Memo>\n</DialogPage>\n";
const QByteArray kEmptyDialog = "  <DialogPage Name=\"DialogPage3\"/>\n";
const QByteArray kUnnamedDialog = "  <DialogPage Caption=\"No name\"><Label/></DialogPage>\n";
const QByteArray kPage1 = "  <Page Name=\"Page1\">\n"
                          "    <ReportTitle Name=\"ReportTitle1\" Height=\"20\"/>\n"
                          "  </Page>\n";
const QByteArray kPage2 = "  <Page Name=\"Page2\"/>\n";

QByteArray layoutXml(std::initializer_list<QByteArray> pages)
{
    QByteArray xml = "<ReportLayout Version=\"1\">\n";
    for (const QByteArray &p : pages)
        xml += p;
    return xml + "</ReportLayout>\n";
}

} // namespace

TEST(DialogPage, KeptByteForByteInItsPlace)
{
    struct Case
    {
        const char *what;
        QByteArray xml;
        QStringList order; // every page, in layout order
    };
    const Case cases[] = {
        {"first",
         layoutXml({kDialog, kPage1, kPage2}),
         {"DialogPage:DialogPage1", "Page:Page1", "Page:Page2"}},
        {"between",
         layoutXml({kPage1, kDialog, kPage2}),
         {"Page:Page1", "DialogPage:DialogPage1", "Page:Page2"}},
        {"last and empty",
         layoutXml({kPage1, kPage2, kEmptyDialog}),
         {"Page:Page1", "Page:Page2", "DialogPage:DialogPage3"}},
        {"several, one unnamed",
         layoutXml({kUnnamedDialog, kPage1, kOddDialog, kPage2, kDialog}),
         {"DialogPage:", "Page:Page1", "DialogPage:DialogPage2", "Page:Page2",
          "DialogPage:DialogPage1"}},
        {"alone", layoutXml({kDialog}), {"DialogPage:DialogPage1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList warnings;
        const Layout layout = Layout::fromXml(c.xml, &warnings);
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
        EXPECT_EQ(layout.toXml(), c.xml);
        EXPECT_EQ(Layout(layout).toXml(), c.xml); // a copy keeps it too
        EXPECT_EQ(classesAndNames(layout.allPages()), c.order);
        // The build runs the report pages alone.
        QStringList reportPages = c.order;
        reportPages.removeIf([](const QString &s) { return !s.startsWith(u"Page:"); });
        const std::vector<Page *> built = layout.pages();
        EXPECT_EQ(classesAndNames(built), reportPages);
        // The controls on a dialog page are no objects of the layout.
        for (const char16_t *control : {u"Edit1", u"Button1", u"Panel1", u"GroupBox1"})
            EXPECT_EQ(layout.find(control), nullptr);
    }
}

TEST(DialogPage, OtherSpellingsSaveInTheCanonicalFormOnce)
{
    struct Case
    {
        const char *what;
        QByteArray in;
        QByteArray out;
    };
    const Case cases[] = {
        {"quotes and empty element", "<A b='1'></A>", "<A b=\"1\"/>"},
        {"CDATA", "<T><![CDATA[<x> & y]]>z</T>", "<T>&lt;x&gt; &amp; yz</T>"},
        {"decimal reference and raw UTF-8", "<T v=\"&#225;\">\xC3\xA1</T>",
         "<T v=\"&#xE1;\">&#xE1;</T>"},
        {"comments and instructions", "<T><!-- note -->a<?pi x?>b</T>", "<T>ab</T>"},
        {"line ends and tabs", "<T v=\"a\nb\">a\r\nb</T>\t", "<T v=\"a b\">a\nb</T>&#x9;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray in = layoutXml({"  <DialogPage Name=\"D1\">" + c.in + "</DialogPage>\n"});
        const QByteArray out
            = layoutXml({"  <DialogPage Name=\"D1\">" + c.out + "</DialogPage>\n"});
        EXPECT_EQ(Layout::fromXml(in).toXml(), out);
        EXPECT_EQ(Layout::fromXml(out).toXml(), out);
    }
}

TEST(DialogPage, BadInputIsRefusedWithPathAndLine)
{
    QByteArray deep = "<P/>", tooDeep, crowded;
    for (int i = 1; i < 256; ++i)
        deep = "<P>" + deep + "</P>";
    tooDeep = "<P>" + deep + "</P>";
    for (int i = 0; i <= 100000; ++i)
        crowded += "<a/>";
    const auto dialog = [](const QByteArray &inner) {
        return layoutXml({"  <DialogPage Name=\"D1\">\n" + inner + "\n</DialogPage>\n"});
    };
    struct Case
    {
        const char *what;
        QByteArray xml;
        QString error;
    };
    const Case cases[] = {
        {"mismatched tags", dialog("<A>\n</B>"),
         QStringLiteral("D1, line 4: Opening and ending tag mismatch.")},
        {"not closed", layoutXml({"  <DialogPage Name=\"D1\">\n<A>"}).chopped(16),
         QStringLiteral("D1, line 3: Premature end of document.")},
        {"inside a page",
         layoutXml({"  <Page Name=\"Page1\">\n    <DialogPage Name=\"D1\"/>\n  </Page>\n"}),
         QStringLiteral("Page1, line 3: Page cannot hold DialogPage")},
        {"name taken by a page", layoutXml({kPage1, "  <DialogPage Name=\"page1\"/>\n"}),
         QStringLiteral("line 5: duplicate name 'page1'")},
        {"name taken by another dialog page",
         layoutXml({kEmptyDialog, "  <DialogPage Name=\"DialogPage3\"/>\n"}),
         QStringLiteral("line 3: duplicate name 'DialogPage3'")},
        {"invalid name", layoutXml({"  <DialogPage Name=\"Di&#xE1;logo 1\"/>\n"}),
         QString::fromUtf8("line 2: invalid object name 'Diálogo 1'")},
        {"non-ASCII element name", dialog("<Bot\xC3\xB3n/>"),
         QString::fromUtf8("D1, line 3: name 'Botón' in a dialog page is not 7-bit ASCII")},
        {"non-ASCII attribute name", dialog("<B t\xC3\xAD=\"1\"/>"),
         QString::fromUtf8("D1, line 3: name 'tí' in a dialog page is not 7-bit ASCII")},
        {"a prefix outside a dialog page", layoutXml({"  <x:Page Name=\"P\"/>\n"}),
         QStringLiteral("line 2: unknown element 'x:Page'")},
        {"too deep", dialog(tooDeep),
         QStringLiteral("D1, line 3: dialog page nested deeper than 256 elements")},
        {"too many elements", dialog(crowded),
         QStringLiteral("D1, line 3: dialog page holds more than 100000 elements")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(layoutLoadError(c.xml), c.error);
    }
    // Up to the limit a deep dialog loads and saves unchanged.
    EXPECT_EQ(Layout::fromXml(dialog(deep)).toXml(), dialog(deep));
    // Names are taken as written: a prefixed attribute is not the property of the same name.
    QStringList warnings;
    const Layout prefixed
        = Layout::fromXml(layoutXml({"  <Page Name=\"P\" x:PaperSize=\"A3\"/>\n"}), &warnings);
    EXPECT_EQ(prefixed.pages().front()->paperSize, PaperSize::A4);
    EXPECT_EQ(warnings,
              QStringList(QStringLiteral("P, line 2: unknown attribute 'x:PaperSize' dropped")));
}

TEST(DialogPage, MadeInCodeRenamedAndCopied)
{
    Layout layout;
    layout.addPage();
    auto made = DialogPage::create();
    made->setName(layout.uniqueName(u"DialogPage"));
    auto &page = static_cast<DialogPage &>(layout.root().insert(std::move(made), 0));
    EXPECT_EQ(layout.toXml(),
              layoutXml({"  <DialogPage Name=\"DialogPage1\"/>\n", "  <Page Name=\"Page1\"/>\n"}));
    EXPECT_EQ(layout.find(u"dialogpage1"), &page);
    EXPECT_EQ(layout.uniqueName(u"DialogPage"), QStringLiteral("DialogPage2"));

    DialogPage::Content content;
    content.attributes = {{QStringLiteral("Caption"), QStringLiteral("<T\xEDtulo>")},
                          {QStringLiteral("Name"), QStringLiteral("Ignored")}};
    content.nodes = {{DialogPage::Node::Kind::Start, QStringLiteral("Button"), {}},
                     {DialogPage::Node::Kind::End, QStringLiteral("Button"), {}}};
    page.setContent(content);
    const QByteArray xml = layoutXml({"  <DialogPage Caption=\"&lt;T&#xED;tulo&gt;\" "
                                      "Name=\"DialogPage1\"><Button/></DialogPage>\n",
                                      "  <Page Name=\"Page1\"/>\n"});
    EXPECT_EQ(layout.toXml(), xml);

    // A copy is its own: renaming it leaves the source as it was.
    Layout copy(layout);
    copy.find(u"DialogPage1")->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(layout.toXml(), xml);
    EXPECT_TRUE(
        copy.toXml().contains("Caption=\"&lt;T&#xED;tulo&gt;\" Name=\"Renamed\"><Button/>"));
    EXPECT_EQ(Layout::fromXml(copy.toXml()).toXml(), copy.toXml());
}

namespace {

std::shared_ptr<UserDataSet> ventas()
{
    return rows(QStringLiteral("Ventas"), {QStringLiteral("Cliente"), QStringLiteral("Total")},
                {{QStringLiteral("Ana"), 12.5}, {QStringLiteral("Bruno"), qint64(-3)}});
}

// list.xml with a dialog page before its page; the dialog holds what would print, bind data and
// run handlers if anything of it were built.
QByteArray listWithDialog(const QByteArray &script = {})
{
    QByteArray xml = fixture(QStringLiteral("list.xml"));
    const QByteArray dialog
        = "  <DialogPage Name=\"DialogPage1\" OnActivate=\"NotDeclared\">\n"
          "    <MasterData Name=\"DialogData\" Height=\"18\" DataSet=\"Missing\">\n"
          "      <Memo Name=\"DialogMemo\" Width=\"100\" Height=\"18\" OnBeforePrint=\"Nope\">"
          "<Text>[Missing.\"Field\"]</Text></Memo>\n"
          "    </MasterData>\n"
          "    <Edit Name=\"Edit1\" Text=\"x\"/>\n"
          "    <Button Name=\"Button1\" OnClick=\"Button1OnClick\"/>\n"
          "  </DialogPage>\n";
    const qsizetype at = xml.indexOf("  <Page ");
    xml.insert(at, dialog);
    if (!script.isEmpty())
        xml.insert(xml.indexOf("  <Variables>"), "  <Script>" + script + "</Script>\n");
    return xml;
}

PrepareResult prepare(const QByteArray &xml)
{
    Report report(Layout::fromXml(xml));
    report.dataSets().add(ventas());
    return report.prepare();
}

QString prepareError(const QByteArray &xml)
{
    try {
        prepare(xml);
    } catch (const PrepareError &e) {
        return e.message();
    }
    return QStringLiteral("<prepared>");
}

} // namespace

TEST(DialogPage, TheBuildSkipsIt)
{
    const PrepareResult with = prepare(listWithDialog());
    const PrepareResult without = prepare(fixture(QStringLiteral("list.xml")));
    ASSERT_EQ(with.status, PrepareStatus::Completed);
    EXPECT_EQ(with.report->pages.size(), without.report->pages.size());
    EXPECT_EQ(dump(*with.report), dump(*without.report));
    EXPECT_FALSE(dump(*with.report).contains(u"Dialog"));
    EXPECT_EQ(with.warnings, without.warnings);
}

TEST(DialogPage, TheScriptCannotReachIt)
{
    // Handlers of dialog controls are never bound, so declaring them changes nothing.
    const PrepareResult declared = prepare(
        listWithDialog("procedure Button1OnClick(Sender: TObject);\nbegin\nend;\n\nbegin\nend."));
    EXPECT_EQ(declared.status, PrepareStatus::Completed);
    EXPECT_EQ(dump(*declared.report), dump(*prepare(fixture(QStringLiteral("list.xml"))).report));

    // Neither the page nor its controls are script objects: naming them fails cleanly.
    struct Case
    {
        QByteArray script;
        QString error;
    };
    const Case cases[] = {
        {"procedure Button1OnClick(Sender: TObject);\nbegin\n  Edit1.Text := 'y';\nend;\n\n"
         "begin\nend.",
         QStringLiteral("Script, 3:3: Undeclared identifier 'Edit1'")},
        {"begin\n  DialogPage1.Visible := False;\nend.",
         QStringLiteral("Script, 2:3: Undeclared identifier 'DialogPage1'")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        EXPECT_EQ(prepareError(listWithDialog(c.script)), c.error);
    }

    // A subreport cannot show a dialog page.
    QByteArray sub = listWithDialog();
    sub.replace("<Memo Name=\"Memo7\"",
                "<Subreport Name=\"Sub1\" Page=\"DialogPage1\"/><Memo "
                "Name=\"Memo7\"");
    EXPECT_EQ(prepareError(sub), QStringLiteral("Sub1: subreport page 'DialogPage1' not found"));
}
