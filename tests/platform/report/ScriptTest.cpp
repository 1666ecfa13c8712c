// The layout script inside a preparation: events and their order, missing handlers, host
// functions with their declarations and handler, scriptDeclares, object bindings and the sandbox.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "Printers.h"
#include "ReportFixtures.h"
#include "platform/report/Report.h"

using namespace rpt;
using namespace reporttest;

namespace {

QString escaped(const QString &s)
{
    return s.toHtmlEscaped();
}

// One page (100 x 200 units, no margins) with a script and the given bands.
Layout layout(const QString &script, const QString &bands, const QString &pageAttributes = {})
{
    const QString xml
        = QStringLiteral("<ReportLayout Version=\"1\">\n  <Script>%1</Script>\n"
                         "  <Page Name=\"Page1\" PaperSize=\"Custom\" PaperWidth=\"26.4583\" "
                         "PaperHeight=\"52.9167\" LeftMargin=\"0\" RightMargin=\"0\" "
                         "TopMargin=\"0\" BottomMargin=\"0\"%2>\n%3  </Page>\n</ReportLayout>\n")
              .arg(escaped(script), pageAttributes, bands);
    return Layout::fromXml(xml.toUtf8());
}

QString memo(const QString &name, const QString &text, const QString &attributes = {})
{
    const QString height = attributes.contains(QStringLiteral(" Height="))
        ? QString()
        : QStringLiteral(" Height=\"10\"");
    return QStringLiteral("<Memo Name=\"%1\" Width=\"400\"%2%3><Text>%4</Text></Memo>")
        .arg(name, height, attributes, escaped(text));
}

std::shared_ptr<UserDataSet> numbers(int count)
{
    std::vector<std::vector<Value>> data;
    for (int i = 1; i <= count; ++i)
        data.push_back({qint64(i)});
    return rows(QStringLiteral("D"), {QStringLiteral("N")}, std::move(data));
}

QStringList texts(const PreparedReport &r)
{
    QStringList out;
    for (const PreparedPage &p : r.pages) {
        for (const Item &it : p.items) {
            QStringList lines;
            for (const TextLine &l : it.lines)
                lines << l.text;
            if (it.kind == ItemKind::Text)
                out << lines.join(u'|');
        }
    }
    return out;
}

PrepareResult run(Report &report)
{
    report.dataSets().add(numbers(2));
    return report.prepare();
}

QString prepareError(Report &report)
{
    try {
        run(report);
    } catch (const PrepareError &e) {
        return e.message();
    }
    return QStringLiteral("(prepared)");
}

} // namespace

TEST(Script, EventsRunInTheirOrder)
{
    const QString script = QStringLiteral(
        "var Log: String;\n"
        "procedure Add(S: String); begin if Log <> '' then Log := Log + ','; Log := Log + S; end;\n"
        "procedure PageBefore(Sender: TObject); begin Add('page'); end;\n"
        "procedure BandBefore(Sender: TObject); begin Add('band' + IntToStr(Line)); end;\n"
        "procedure MemoBefore(Sender: TObject); begin Add('memo'); end;\n"
        "procedure MemoData(Sender: TObject); begin Add('data:' + M.Text); end;\n"
        "procedure BandAfter(Sender: TObject); begin Add('after'); end;\n"
        "begin Log := 'main'; end.");
    const QString bands
        = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\" "
                         "OnBeforePrint=\"BandBefore\" OnAfterPrint=\"BandAfter\">%1</MasterData>"
                         "<ReportSummary Name=\"RS\" Top=\"20\" Height=\"30\">%2</ReportSummary>")
              .arg(memo("M", "[D.\"N\"]", " OnBeforePrint=\"MemoBefore\" OnAfterData=\"MemoData\""),
                   memo("Out", "[Log]", " Height=\"30\""));
    Report report(layout(script, bands, QStringLiteral(" OnBeforePrint=\"PageBefore\"")));
    const PrepareResult r = run(report);
    QStringList t = texts(*r.report);
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(t[2].remove(u'|'),
              QStringLiteral("main,page,band1,memo,data:1,after,band2,memo,data:2,after"));
}

TEST(Script, AMissingHandlerFailsThePreparationWithItsName)
{
    Report report(layout(QStringLiteral("procedure Other(Sender: TObject); begin end;"),
                         QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\">%1"
                                        "</MasterData>")
                             .arg(memo("Memo4", "x", " OnBeforePrint=\"Memo4OnBeforePrint\""))));
    EXPECT_EQ(prepareError(report),
              QStringLiteral("Event handler 'Memo4OnBeforePrint' of Memo4 (OnBeforePrint) is not "
                             "declared in the script"));
}

TEST(Script, APreviewHandlerMustTakeTheModifiedFlag)
{
    Report report(layout(QStringLiteral("procedure Click(Sender: TObject); begin end;"),
                         QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\">%1"
                                        "</MasterData>")
                             .arg(memo("M", "x", " OnPreviewClick=\"Click\""))));
    EXPECT_TRUE(prepareError(report).startsWith(QStringLiteral("M: ")))
        << prepareError(report).toStdString();
    EXPECT_TRUE(prepareError(report).contains(QStringLiteral("var Modified: Boolean")));
}

TEST(Script, ObjectsByNameWithTheirPropertiesAndFontsOfTheirOwn)
{
    const QString script = QStringLiteral(
        "procedure Before(Sender: TObject);\n"
        "begin\n"
        "  if <D.\"N\"> = 2 then begin Big.Font.Color := clRed; Big.Font.Size := 14; end;\n"
        "  Hidden.Visible := <D.\"N\"> = 1;\n"
        "  Big.Text := 'row ' + IntToStr(<D.\"N\">) + ' of ' + MD.Name;\n"
        "end;");
    const QString bands = QStringLiteral("<MasterData Name=\"MD\" Height=\"20\" DataSet=\"D\" "
                                         "OnBeforePrint=\"Before\" Font.Name=\"Courier New\" "
                                         "ParentFont=\"false\">%1%2</MasterData>")
                              .arg(memo("Big", "x"), memo("Hidden", "only first", " Top=\"10\""));
    Report report(layout(script, bands));
    const PrepareResult r = run(report);
    EXPECT_EQ(texts(*r.report), QStringList({"row 1 of MD", "only first", "row 2 of MD"}));
    const TextStyle &second = r.report->textStyles.at(size_t(r.report->pages[0].items[2].style));
    EXPECT_EQ(second.color, QColor(255, 0, 0));
    EXPECT_EQ(second.pointSize, 14);
    EXPECT_EQ(second.requestedFamily, QStringLiteral("Courier New"))
        << "the band's font was copied before the change";
    // The layout the host holds is untouched: scripts change only the prepare's copy.
    EXPECT_EQ(report.layout().find(u"Big")->get("Text").toString(), QStringLiteral("x"));
}

TEST(Script, ExpressionsSeeScriptGlobalsFunctionsAndObjects)
{
    const QString script
        = QStringLiteral("var Count: Integer;\n"
                         "function Twice(X: Integer): Integer; begin Result := X * 2; end;\n"
                         "procedure Before(Sender: TObject); begin Count := Count + 1; end;");
    const QString bands
        = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\" "
                         "OnBeforePrint=\"Before\">%1</MasterData>")
              .arg(memo("M",
                        "[Twice(<D.\"N\">)] [Count] [MD.Height] [IIF(<D.\"N\"> = 1, 'a', 'b')] "
                        "[IIF(Count > 1, 'many', 'one')] [IsNull(Count)]"));
    Report report(layout(script, bands));
    EXPECT_EQ(texts(*run(report).report),
              QStringList({"2 1 10 a one False", "4 2 10 b many False"}));
}

TEST(Script, ManualBuildShowsBandsFromTheScript)
{
    const QString script = QStringLiteral("procedure Build(Sender: TObject);\n"
                                          "var i: Integer;\n"
                                          "begin\n"
                                          "  for i := 1 to 3 do begin Item.Text := 'item ' + "
                                          "IntToStr(i); Engine.ShowBand(Row); end;\n"
                                          "end;");
    const QString bands = QStringLiteral("<MasterData Name=\"Row\" Height=\"10\">%1</MasterData>")
                              .arg(memo("Item", "x"));
    ReportOptions keep;
    keep.printIfEmpty = true;
    Report report(layout(script, bands, QStringLiteral(" OnManualBuild=\"Build\"")), keep);
    EXPECT_EQ(texts(*report.prepare().report), QStringList({"item 1", "item 2", "item 3"}));
}

TEST(Script, HostFunctionDeclarations)
{
    const struct
    {
        const char *declaration;
        const char *name; // empty: refused
    } cases[] = {
        {"function MascaraDinamica(Tipo, Decimais : Integer): String", "MascaraDinamica"},
        {"function   ViaImpressao( ATipoModelo: String; AVia: Real ):String", "ViaImpressao"},
        {"procedure ExecutaRotina(AMethod: String)", "ExecutaRotina"},
        {"function Flag(const A: boolean = True): boolean", "Flag"},
        {"function MascaraDinamicaValores(Moneda: Integer; Decimales: Integer = 0):String",
         "MascaraDinamicaValores"},
        {"function Bad(var A: Integer): Integer", ""},
        {"function (A: Integer): Integer", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.declaration);
        Report report(Layout {});
        if (*c.name) {
            report.addFunction(QString::fromLatin1(c.declaration), u"Host", u"d");
            ASSERT_EQ(report.functionCatalog().size(), 1u);
            EXPECT_EQ(report.functionCatalog()[0].name, QLatin1String(c.name));
            EXPECT_EQ(report.functionCatalog()[0].category, QStringLiteral("Host"));
        } else {
            EXPECT_THROW(report.addFunction(QString::fromLatin1(c.declaration), u"Host", u"d"),
                         std::invalid_argument);
        }
    }
}

TEST(Script, HostFunctionsGetConvertedArgumentsAndDefaults)
{
    const QString bands = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\">%1"
                                         "</MasterData>")
                              .arg(memo("M", "[Mascara(<D.\"N\">)]|[Mascara(7, <X>)]"));
    Report report(layout({}, bands));
    report.variables().setExpression(QStringLiteral("X"), QStringLiteral("3.6"));
    report.addFunction(u"function Mascara(Moneda: Integer; Decimales: Integer = 2): String",
                       u"Host", u"");
    QList<QList<Value>> calls;
    report.setUserFunctionHandler([&](const QString &name, const QList<Value> &args) -> Value {
        EXPECT_EQ(name, QStringLiteral("Mascara"));
        calls << args;
        return args[0].toLongLong() * 100 + args[1].toLongLong(); // a number for a String result
    });
    EXPECT_EQ(texts(*run(report).report), QStringList({"102|704", "202|704"}));
    ASSERT_EQ(calls.size(), 4);
    EXPECT_EQ(calls[1], QList<Value>({qint64(7), qint64(4)})) << "3.6 rounded to Integer";
}

TEST(Script, AHandlerExceptionIsAScriptErrorNamingTheFunction)
{
    const QString bands = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\">%1"
                                         "</MasterData>")
                              .arg(memo("M", "[TipoRuc(1)]"));
    Report report(layout({}, bands));
    report.addFunction(u"function TipoRuc(ATpRuc: Integer): String", u"KORVANE", u"");
    report.setUserFunctionHandler([](const QString &, const QList<Value> &) -> Value {
        throw std::runtime_error("no connection");
    });
    try {
        run(report);
        FAIL() << "prepared";
    } catch (const ScriptError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("M: expression 'TipoRuc(1)': function 'TipoRuc' "
                                 "failed: no connection"));
    }
}

TEST(Script, TheScriptsOwnFunctionWinsAndScriptDeclaresAnswers)
{
    const QString script = QStringLiteral(
        "function tiporuc(A: Integer): String; begin Result := 'own ' + IntToStr(A); end;");
    const QString bands = QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\">%1"
                                         "</MasterData>")
                              .arg(memo("M", "[TipoRuc(<D.\"N\">)]"));
    Report report(layout(script, bands));
    report.addFunction(u"function TipoRuc(ATpRuc: Integer): String", u"KORVANE", u"");
    report.addFunction(u"function CriaMascara(AMoeda: Integer; ACifrao: boolean): String",
                       u"KORVANE", u"");
    int calls = 0;
    report.setUserFunctionHandler([&](const QString &, const QList<Value> &) -> Value {
        ++calls;
        return {};
    });
    EXPECT_EQ(texts(*run(report).report), QStringList({"own 1", "own 2"}));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(report.scriptDeclares(u"TIPORUC"));
    EXPECT_FALSE(report.scriptDeclares(u"CriaMascara"));
    ASSERT_EQ(report.functionCatalog().size(), 1u);
    EXPECT_EQ(report.functionCatalog()[0].name, QStringLiteral("CriaMascara"));

    // After a syntax error: the routines declared before it.
    report.layout().script = QStringLiteral("function A: Integer; begin Result := 1; end;\n"
                                            "function B: Integer; begin Result := ; end;\n"
                                            "function C: Integer; begin Result := 3; end;");
    EXPECT_TRUE(report.scriptDeclares(u"a"));
    EXPECT_TRUE(report.scriptDeclares(u"B"));
    EXPECT_FALSE(report.scriptDeclares(u"C"));
    EXPECT_THROW(run(report), ScriptError);
}

TEST(Script, SandboxAndLimits)
{
    const struct
    {
        QString script;
        QString fragment;
    } cases[] = {
        {QStringLiteral("procedure Go(Sender: TObject); begin DeleteFile('/etc/passwd'); end;"),
         QStringLiteral("DeleteFile")},
        {QStringLiteral("procedure Go(Sender: TObject); begin Exec('sh'); end;"),
         QStringLiteral("Exec")},
        {QStringLiteral(
             "procedure Go(Sender: TObject); begin GetEnvironmentVariable('HOME'); end;"),
         QStringLiteral("GetEnvironmentVariable")},
        {QStringLiteral("procedure Go(Sender: TObject); begin Sleep(10); end;"),
         QStringLiteral("Sleep")},
        {QStringLiteral("procedure Go(Sender: TObject); var i: Integer; begin while True do "
                        "i := i + 0; end;"),
         QStringLiteral("step limit")},
        {QStringLiteral("function R(N: Integer): Integer; begin Result := R(N + 1); end;\n"
                        "procedure Go(Sender: TObject); begin R(1); end;"),
         QStringLiteral("MD.OnBeforePrint")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        Report report(layout(c.script,
                             QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" "
                                            "DataSet=\"D\" OnBeforePrint=\"Go\"/>")));
        try {
            run(report);
            ADD_FAILURE() << "prepared";
        } catch (const ScriptError &e) {
            EXPECT_TRUE(e.message().contains(c.fragment)) << e.message().toStdString();
        }
    }
}

TEST(Script, TerminateStopsABusyLoop)
{
    Report report(layout(QStringLiteral("procedure Go(Sender: TObject); var i: Integer;\n"
                                        "begin while True do i := (i + 1) mod 7; end;"),
                         QStringLiteral("<MasterData Name=\"MD\" Height=\"10\" DataSet=\"D\" "
                                        "OnBeforePrint=\"Go\"/>")));
    std::thread stopper([&] {
        while (!report.isBuilding())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        report.terminate();
    });
    const PrepareResult r = run(report);
    stopper.join();
    EXPECT_EQ(r.status, PrepareStatus::Terminated);
}
