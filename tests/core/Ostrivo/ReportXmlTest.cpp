/*
 * Builds reports and user configurations through their public interface, turns them into XML text
 * and back, and compares the results. Two helpers supply the models, the fuller one extending the
 * one that mirrors the fixture file, so a change to the small model also changes the larger one.
 * Round trips are judged by writing the loaded object again and comparing texts, with spot checks
 * on the loaded object beside them. Other cases edit the fixture text before reading it, which
 * ties them to its exact wording and CRLF line ends. The last tests cover regional settings, the
 * byte form, the compressed form and the user configuration.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "platform/rtl/DateTimeUtils.h"
#include "support/TestSupport.h"

using namespace ostrivo;
using platform::rtl::Variant;
namespace rtl = platform::rtl;

namespace {

// Reads the file in binary mode, so its CRLF line ends reach the comparisons unchanged, and
// decodes it as UTF-8. A file that does not open gives an empty string instead of an error, so a
// caller has to notice that itself.
QString fixture(const char *name)
{
    QFile f(testsupport::sourcePath(QStringLiteral("tests/core/Ostrivo/fixtures/")
                                    + QString::fromLatin1(name)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The model of fixtures/checkbox_report.xml, built through the public interface.
std::unique_ptr<TBIReport> checkboxReport()
{
    auto r = std::make_unique<TBIReport>();
    r->SetUID("0123456789ABCDEF0123456789ABCDEF");
    r->GetHashUID();
    TBIReportConfig *c = r->Configs();
    c->SetDescricao("Ventas por mes");
    c->Proposito()->Add("Primera línea");
    c->Proposito()->Add("");
    // Opcoes is a bit set indexed by the enumeration value, hence the shift.
    c->Opcoes = 1u << roPersonalizado;
    c->SetVersaoMinima("1.0.0");
    // The fraction makes the value depend on the decimal separator: with the US settings used
    // further down it is written as 12.5, a text the default settings refuse to read.
    c->CodigoArquivo = 12.5;
    auto *cb = r->Filtros()->AddFiltro(TBIFiltroCompCheckBox::StaticClass());
    // Angle brackets and quotes are markup characters, so this caption comes back intact only if
    // the writer escapes them.
    cb->SetDescricao("<Solo \"activos\">");
    cb->CampoReferencia = "ATIVO";
    cb->Eventos()->OnValidate = "ValidaAtivo";
    TBIQuerie *q = r->GetMainQuerie();
    q->SQL()->Add("select * from t");
    q->SQL()->Add("\twhere ativo = :ativo");
    q->SetNome("principal");
    auto *v = r->Variaveis()->AdicionaVariavel("ativo");
    v->OrigemDosDados = voAplicacao;
    v->ValorPadrao = Variant(1);
    // Date and time of day are added into one value. DataModicacao is not set here, so it is
    // written as UNASSIGNED.
    r->SetDataCriacao(
        Variant::fromDateTime(rtl::EncodeDate(2024, 2, 29) + rtl::EncodeTime(10, 30, 0, 0)));
    r->SetAutor("ana");
    r->IDConexao = 3;
    return r;
}

// A definition with every filter kind, every field kind, every variable origin, two queries,
// stored layouts and a filter script.
std::unique_ptr<TBIReport> fullReport()
{
    auto r = checkboxReport();
    // The kind decides whether the layout on the next line survives: a grid report has its
    // FastReportStream emptied on writing, a printed one keeps it.
    r->Configs()->SetTipo(rtFRRelatorio);
    r->FastReportStream = "<?xml version=\"1.0\"?><TfrxReport/>";
    r->CodigoFiltros()->SourceCode()->SetText(
        "procedure ValidaAtivo(AFiltro: TFiltro);\r\nbegin\r\nend;");
    TBIRegFiltros &reg = TBIRegFiltros::Reg();
    // The checkbox filter already sits at index 0, so registry class i lands at index i + 1. The
    // round-trip test expects 12 filters, which is that one plus 11 registered classes. The modulo
    // spreads the operator values 0 to 5 over them; class 7, for example, gets operator 1.
    for (int i = 0; i < reg.Count(); ++i) {
        TBIFiltro *f = r->Filtros()->AddFiltro(*reg.GetItem(i));
        f->SetCaption(reg.Caption(i));
        f->SetSQLOperador(TBIFiltroOperador(i % 6));
    }
    // This cast and those below rely on the registration order: filter 1 is registry class 0,
    // filter 9 is class 8. They are unchecked, so reordering the registry means changing these
    // indexes too.
    auto *combo = static_cast<TBiFiltroCompCombo *>(r->Filtros()->Filtro(1));
    combo->Items()->AddPair("Uno", Variant(1));
    // The value itself contains a comma and quotes, while the text form of a variant also puts a
    // comma after its type tag, as in VT000B,True.
    combo->Items()->AddPair("Lista", Variant("'A','B'"));
    static_cast<TBIFiltroCompLista *>(r->Filtros()->Filtro(2))->Lista = "CLIENTES";
    static_cast<TBIFiltroCompLista *>(r->Filtros()->Filtro(2))->SearchType = stFrame;
    static_cast<TBIFiltroEditFrame *>(r->Filtros()->Filtro(3))->SetMestre("Lista-Lookup");
    auto *date = static_cast<TBIFiltroCompDate *>(r->Filtros()->Filtro(9));
    // Both members are combined as bits of one mask, like Opcoes above.
    date->SetConvertDateTime((1u << cdtMenorDia) | (1u << cdtMaiorHora));
    date->Mascara = "yyyymmdd";
    // 0.25 has an exact binary form, so the test can compare it for equality after the round trip.
    r->Filtros()->Filtro(11)->NullValue = Variant(0.25);

    TBIQuerie *main = r->GetMainQuerie();
    // The order of this array fixes the field positions used below: the number field is at 1 and
    // the combo field at 3. The names are built from the enumeration value instead, so they need
    // not match the position.
    const TBITipo kinds[] = {tcTexto, tcNumero, tcDataHora, tcCombo, tcMemo};
    for (TBITipo k : kinds) {
        auto *f = main->Campos()->AddCampo(QString("F%1").arg(int(k)));
        // Gives the field the options object that belongs to its kind. It has to run before the
        // casts below, which assume the matching options class.
        f->TipoCampo()->RecriaOpcao(k);
        f->SetKeyIndex(k == tcTexto ? 1 : 0);
        f->SetFlag(TBICampo::fKey, k == tcTexto);
    }
    auto *num = static_cast<TBICamposTipoOpcoesNumero *>(
        main->Campos()->CampoQuery(1)->TipoCampo()->Opcoes());
    num->DecimalPlaces = 2;
    num->DisplayFormat = ",0.00";
    auto *cmb = static_cast<TBICamposTipoOpcoesCombo *>(
        main->Campos()->CampoQuery(3)->TipoCampo()->Opcoes());
    cmb->Items()->AddPair("Sí", Variant(true));
    TBICamposTipo *t = main->Campos()->CampoQuery(1)->TipoCampo();
    t->GridColumnPosition()->SetGroupIndex(0);
    t->GridColumnPosition()->SetPV_Area(faData);
    t->GridColumnPosition()->SetPV_AllowedAreas((1u << faRow) | (1u << faData));
    t->GridColumnSummary()->FooterKind = skSum;
    t->GridColumnSummary()->FooterFormat = ",0.00";
    t->PivotColumnSummary()->SummaryType = stAverage;
    static_cast<TBIPivotGridCustomTotal *>(t->PivotColumnSummary()->CustomTotals()->Add())
        ->SummaryType
        = stMax;
    t->Expressoes()->CalcFieldExpression = "[F0] * 2";
    // Lands at index 5, after the five kinds, and gets no RecriaOpcao call, so its options must
    // still be null after reading.
    main->Campos()->AddCampo("SemOpcoes"); // a field without options
    TBIQuerie *second = r->Queries()->AddQuerie()->Querie();
    // The quoted literal holds a colon followed by letters, much like a parameter, whereas :ativo
    // names the variable that checkboxReport adds. The variables must still validate against this
    // query.
    second->SQL()->Add("select id from clientes where 'HH24:MI' <> :ativo");
    second->SetNome("clientes");
    second->Tabela = "CLIENTES";
    auto *fromQuery = r->Variaveis()->AdicionaVariavel("cliente");
    // Refers to the second query by the name given to it just above, and the next line to the
    // column it selects. Renaming either means changing both places.
    fromQuery->SetQuerie("clientes");
    fromQuery->SetQuerieCampo("id");
    auto *session = r->Variaveis()->AdicionaVariavel("empresa");
    session->OrigemDosDados = voSessao;
    session->SetVariavelAlvo("EMPRESA");
    session->ValorPadrao = Variant(".DataBanco");
    return r;
}

} // namespace

// Checks the writer alone against a text it did not produce, which a round trip cannot do: an
// error made alike in writing and reading would cancel out there.
TEST(ReportXml, WritesTheHandWrittenFixture)
{
    auto r = checkboxReport();
    const QString expected = fixture("checkbox_report.xml");
    // Separates a fixture that could not be opened from a real difference in the text.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(GetXmlFromReport(*r).toStdString(), expected.toStdString());
    // The exporting state must be over once the text has been returned.
    EXPECT_FALSE(r->Exporting());
}

TEST(ReportXml, ReadingTheFixtureAndWritingItGivesTheSameBytes)
{
    const QString text = fixture("checkbox_report.xml");
    auto r = GetReportFromXml(text);
    EXPECT_EQ(GetXmlFromReport(*r), text);
    EXPECT_EQ(r->Configs()->Proposito()->Lines(), QStringList({"Primera línea", ""}));
    // Compares pointers: after loading, the main query is the first item of the collection itself,
    // not a second object with equal content.
    EXPECT_EQ(r->GetMainQuerie(), r->Queries()->GetItem(0));
    EXPECT_EQ(r->GetHashUID(), 224197542u);
    auto *cb = static_cast<TBIFiltroCompCheckBox *>(r->Filtros()->Filtro(0));
    EXPECT_EQ(cb->ClassName(), "TBIFiltroCompCheckBox");
    EXPECT_EQ(cb->Eventos()->OnValidate, "ValidaAtivo");
    EXPECT_EQ(r->Variaveis()->GetItem(0)->ValorPadrao, Variant(1));
    // Unassigned and null are separate states with separate texts, UNASSIGNED and NULL; the null
    // one is covered by a case below.
    EXPECT_TRUE(r->DataModicacao().isUnassigned());
}

// Equal texts alone would not reveal something that the first writing had already dropped, so
// counts, flags and values are also checked on the loaded report.
TEST(ReportXml, FullDefinitionRoundTrip)
{
    auto r = fullReport();
    const QString first = GetXmlFromReport(*r);
    auto back = GetReportFromXml(first);
    EXPECT_EQ(GetXmlFromReport(*back), first);
    EXPECT_EQ(back->Filtros()->Count(), 12);
    EXPECT_EQ(back->Queries()->Count(), 2);
    EXPECT_TRUE(back->Queries()->GetItem(0)->MainQuerie());
    EXPECT_FALSE(back->Queries()->GetItem(1)->MainQuerie());
    auto *campos = back->GetMainQuerie()->Campos();
    EXPECT_EQ(campos->CampoQuery(1)->TipoCampo()->Opcoes()->GetTipo(), tcNumero);
    EXPECT_EQ(campos->CampoQuery(5)->TipoCampo()->Opcoes(), nullptr);
    EXPECT_EQ(back->FastReportStream, r->FastReportStream); // printed kinds keep their layout
    EXPECT_EQ(back->Filtros()->Filtro(11)->NullValue, Variant(0.25));
    TBIErros erros;
    EXPECT_TRUE(back->Variaveis()->Valida(&erros, *back->Queries())) << erros.Text().toStdString();
}

// Writing changes the report it is given: the layout is cleared in the object as well as left out
// of the text. Code that needs the layout of a grid report afterwards must copy it first.
TEST(ReportXml, GridReportsDropTheirLayoutWhenWritten)
{
    TBIReport r;
    r.FastReportStream = "layout";
    const QString xml = GetXmlFromReport(r);
    EXPECT_TRUE(xml.contains("  <FastReportStream></FastReportStream>\r\n"));
    EXPECT_EQ(r.FastReportStream, "");
    EXPECT_FALSE(
        xml.contains("<Querie TYPE=\"TBIQuerie\">\r\n  <")); // no Querie element at level 1
    // Two blanks of indentation mark a direct child of the root. Deeper elements have more blanks
    // before the bracket, so queries nested further down do not match.
    EXPECT_FALSE(xml.contains("\r\n  <Querie "));
}

// Reading rules and quirks: each case edits the fixture text and checks the result.
TEST(ReportXml, ReadingRulesByCase)
{
    const QString base = fixture("checkbox_report.xml");
    // Each case replaces every occurrence of one piece of the fixture, loads the result and hands
    // the report to its check. The piece must occur in the fixture, or the assertion in the loop
    // ends the test.
    struct Case
    {
        const char *name;
        QString from, to;
        std::function<void(TBIReport &)> check;
    } cases[] = {
        {"element name in another case", "<UID>0123456789ABCDEF0123456789ABCDEF</UID>",
         "<uid>ABC</uid>",
         [](TBIReport &r) {
             EXPECT_EQ(r.UID(), "ABC");
         }},
        {"unknown element ignored", "<Autor>ana</Autor>", "<Autor>ana</Autor><Gone>1</Gone>",
         [](TBIReport &r) {
             EXPECT_EQ(r.Autor(), "ana");
         }},
        {"NULL text reads as null", "<DataModicacao>UNASSIGNED</DataModicacao>",
         "<DataModicacao>NULL</DataModicacao>",
         [](TBIReport &r) {
             EXPECT_TRUE(r.DataModicacao().isNull());
         }},
        {"two-digit reference", "<Autor>ana</Autor>", "<Autor>&#41;&#x41;</Autor>",
         [](TBIReport &r) {
             // The digits are hexadecimal without an x: 41 is the letter A, just as the writer
             // puts &#20; for a blank. The form with an x is not recognised and stays as literal
             // text.
             EXPECT_EQ(r.Autor(), "A&#x41;");
         }},
        {"other text in a variant is a text value", "<DataModicacao>UNASSIGNED</DataModicacao>",
         "<DataModicacao>VT01</DataModicacao>",
         [](TBIReport &r) {
             // A typed value looks like VT0007, followed by its text. VT01 lacks the four digits
             // and the comma, so it is kept whole as a string.
             EXPECT_EQ(r.DataModicacao(), Variant("VT01"));
         }},
        {"missing element keeps the default", "    <Redimensionar>True</Redimensionar>\r\n", "",
         [](TBIReport &r) {
             EXPECT_TRUE(r.Configs()->Redimensionar());
         }},
        {"absent options made from TYPE", "<Campos TYPE=\"TBICamposQuery\">\r\n",
         "<Campos TYPE=\"TBICamposQuery\"><BICampoQuery TYPE=\"TBICampoQuery\"><Nome>N</Nome>"
         "<TipoCampo TYPE=\"TBICamposTipo\"><Opcoes "
         "TYPE=\"TBICamposTipoOpcoesNumero\"><DecimalPlaces>3</DecimalPlaces>"
         "</Opcoes></TipoCampo></BICampoQuery>\r\n",
         [](TBIReport &r) {
             auto *o = r.GetMainQuerie()->Campos()->CampoQuery(0)->TipoCampo()->Opcoes();
             // In a lambda this assertion leaves only the lambda, which keeps the casts below off
             // a null pointer while the remaining cases still run.
             ASSERT_NE(o, nullptr);
             EXPECT_EQ(static_cast<TBICamposTipoOpcoesNumero *>(o)->DecimalPlaces, 3);
             // The alignment does not appear in the inserted text, so it comes from the defaults
             // of the number options created for the TYPE attribute.
             EXPECT_EQ(o->AlignmentHorz(), taRightJustify);
         }},
        {"unknown options class leaves the field without options",
         "<Campos TYPE=\"TBICamposQuery\">\r\n",
         "<Campos TYPE=\"TBICamposQuery\"><BICampoQuery TYPE=\"TBICampoQuery\"><Nome>N</Nome>"
         "<TipoCampo TYPE=\"TBICamposTipo\"><Opcoes "
         "TYPE=\"TGone\"><X>1</X></Opcoes></TipoCampo></BICampoQuery>\r\n",
         [](TBIReport &r) {
             EXPECT_EQ(r.GetMainQuerie()->Campos()->CampoQuery(0)->TipoCampo()->Opcoes(), nullptr);
         }},
        {"an item without elements is skipped", "<Variaveis TYPE=\"TBIVariaveis\">",
         "<Variaveis TYPE=\"TBIVariaveis\"><BIVariavel TYPE=\"TBIVariavel\"></BIVariavel>",
         [](TBIReport &r) {
             EXPECT_EQ(r.Variaveis()->Count(), 1);
         }},
    };
    for (const Case &c : cases) {
        QString text = base;
        ASSERT_TRUE(text.contains(c.from)) << c.name;
        text.replace(c.from, c.to);
        try {
            auto r = GetReportFromXml(text);
            c.check(*r);
        } catch (const std::exception &e) {
            // Catching here reports the failing case by name and lets the loop continue.
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

TEST(ReportXml, LoadErrorsNameTheElement)
{
    const QString base = fixture("checkbox_report.xml");
    struct Case
    {
        const char *name;
        QString from, to, messageStart, path;
    } cases[] = {
        {"unregistered filter class", "TBIFiltroCompCheckBox", "TBIFiltroGone",
         "Error Handling class [TBIFiltroGone]", "BIREPORT/Filtros/BIFiltro[0]"},
        {"class that is not a filter", "TBIFiltroCompCheckBox", "TBIQuerie",
         "Error Handling class [TBIQuerie]", "BIREPORT/Filtros/BIFiltro[0]"},
        {"unknown enumeration member", "<Tipo>rtDinamico</Tipo>", "<Tipo>rtGone</Tipo>",
         "Invalid property element: rtGone", "BIREPORT/Configs/Tipo"},
        {"number out of range", "<IDConexao>3</IDConexao>", "<IDConexao>99999999999</IDConexao>",
         "", "BIREPORT/IDConexao"},
        {"options of a class that is no options class", "<Campos TYPE=\"TBICamposQuery\">\r\n",
         "<Campos TYPE=\"TBICamposQuery\"><BICampoQuery TYPE=\"TBICampoQuery\"><Nome>N</Nome>"
         "<TipoCampo TYPE=\"TBICamposTipo\"><Opcoes "
         "TYPE=\"TBIReport\"><UID>1</UID></Opcoes></TipoCampo>"
         "</BICampoQuery>\r\n",
         "Class TBIReport is not a TBICamposTipoOpcoes", "TipoCampo/Opcoes"},
    };
    for (const Case &c : cases) {
        QString text = base;
        text.replace(c.from, c.to);
        try {
            GetReportFromXml(text);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const platform::rtti::EXmlReadError &e) {
            EXPECT_TRUE(e.message().startsWith(c.messageStart)) << c.name << ": " << e.what();
            // Only containment is tested, since a case may give just the tail of the path, such as
            // TipoCampo/Opcoes. Collection items carry their index, as in BIFiltro[0].
            EXPECT_TRUE(e.message().contains(c.path)) << c.name << ": " << e.what();
        }
    }
}

TEST(ReportXml, RefusesOversizedInput)
{
    platform::rtti::XmlOptions opt;
    opt.maxInputChars = 10;
    TBIReport r;
    // The text is well formed and 33 characters long, so the limit of 10 is the reason for the
    // refusal.
    EXPECT_THROW(platform::rtti::ReadObjectXml(r, u"<BIREPORT><UID>x</UID></BIREPORT>", opt),
                 platform::rtti::EXmlReadError);
}

// The text does not record which settings wrote it, so reader and writer must be given the same
// ones.
TEST(ReportXml, WritingHonoursTheRegionalSettings)
{
    rtl::FormatSettings us;
    us.DecimalSeparator = u'.';
    us.ShortDateFormat = "mm/dd/yyyy";
    auto r = checkboxReport();
    const QString xml = GetXmlFromReport(*r, us);
    EXPECT_TRUE(xml.contains("<CodigoArquivo>12.5</CodigoArquivo>"));
    EXPECT_TRUE(xml.contains("<DataCriacao>VT0007,02/29/2024&#20;10:30:00</DataCriacao>"));
    auto back = GetReportFromXml(xml, us);
    EXPECT_EQ(back->Configs()->CodigoArquivo, 12.5);
    // Read with the other settings, the number does not convert.
    EXPECT_THROW(GetReportFromXml(xml), platform::rtti::EXmlReadError);
}

TEST(BirFile, Cp1252BytesAndRefusalOfOtherCharacters)
{
    auto r = checkboxReport();
    const QByteArray bytes = ReportToBirBytes(*r);
    // In code page 1252 the accented i is the single byte ED. The escape ends there because n is
    // not a hexadecimal digit.
    EXPECT_TRUE(bytes.contains("Primera&#20;l\xEDnea"));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(GetXmlFromReport(*ReportFromBirBytes(bytes)), GetXmlFromReport(*r));
    // This character has no place in code page 1252. Writing must fail and name its code point
    // instead of substituting another character.
    r->SetAutor("名");
    try {
        ReportToBirBytes(*r);
        FAIL();
    } catch (const EBIRFileError &e) {
        EXPECT_TRUE(e.message().contains("U+540D")) << e.what();
    }
    // The euro sign is in code page 1252 but not in Latin-1, so this tells the two encodings
    // apart.
    r->SetAutor("€uro");
    EXPECT_NO_THROW(ReportToBirBytes(*r));
}

TEST(StoredText, CompressedFormRoundTrip)
{
    auto r = fullReport();
    const QString stored = ReportToStoredText(*r);
    EXPECT_TRUE(stored.startsWith("BZ"));
    EXPECT_EQ(GetXmlFromReport(*ReportFromStoredText(stored)), GetXmlFromReport(*r));
    // A plain XML text is accepted as it is.
    EXPECT_EQ(ReportFromStoredText(GetXmlFromReport(*r))->Filtros()->Count(), 12);
}

TEST(ConfigUsuarioXml, LayoutsRoundTripAndDefaults)
{
    TBIConfigUsuario c;
    TBIGridColumnPosition pos;
    pos.SetWidth(150);
    pos.SetPV_Area(faRow);
    // No allowed area at all must be written as an empty element. The second column keeps the
    // default position, which lists all four areas, so the two states stay distinguishable.
    pos.SetPV_AllowedAreas(0);
    c.Colunas()->IncluiColuna("CLIENTE", true, pos);
    c.Colunas()->IncluiColuna("TOTAL", false, TBIGridColumnPosition());
    c.Filtros()->AddValue("Fecha", Variant::fromDateTime(rtl::EncodeDate(2024, 1, 31)));
    c.Filtros()->AddValue("Texto", Variant("a b"))->FiltroSearchType = tpTyped;
    c.Form()->Ativo = true;
    c.Form()->WindowState = wsMaximized;
    c.FastReportConfig()->Zoom = 1.25;
    c.PrintSystemConfig()->PrinterPage_ScaleMode = smFit;
    c.PerformanceConfig()->TipoImpressao = tiGrafico;
    c.ExibirTotal = Variant(true);
    const QString xml = GetXmlFromConfigUsuario(c);
    EXPECT_TRUE(xml.startsWith(
        "<?xml version=\"1.0\" encoding=\"Latin1\"?>\r\n<BICONFIG>\r\n  <Colunas "
        "TYPE=\"TBIColunasValues\">\r\n"
        "    <BIColunasValue TYPE=\"TBIColunasValue\">\r\n      <Nome>CLIENTE</Nome>\r\n"));
    EXPECT_TRUE(xml.contains("        <PV_AllowedAreas></PV_AllowedAreas>\r\n"));
    EXPECT_TRUE(xml.contains(
        "        <PV_AllowedAreas>faColumn,faRow,faFilter,faData</PV_AllowedAreas>\r\n"));
    // With the default settings a date is day/month/year, and no time is written for a value at
    // midnight. The tag number 7 matches the ValueType checked next; the tag is hexadecimal, as
    // 000B for the boolean shows.
    EXPECT_TRUE(xml.contains("      <Value>VT0007,31/01/2024</Value>\r\n"));
    EXPECT_TRUE(xml.contains("      <ValueType>7</ValueType>\r\n"));
    EXPECT_TRUE(xml.contains("    <Zoom>1,25</Zoom>\r\n"));
    EXPECT_TRUE(xml.contains("  <ExibirTotal>VT000B,True</ExibirTotal>\r\n"));
    auto back = GetConfigUsuarioFromXml(xml);
    EXPECT_EQ(GetXmlFromConfigUsuario(*back), xml);
    EXPECT_EQ(back->Colunas()->GetColuna("CLIENTE")->GridColumnPosition()->Width(), 150);

    QString noPerf = xml;
    const qsizetype from = noPerf.indexOf("  <PerformanceConfig");
    // 24 is the length of the searched closing line: two blanks, 20 characters of tag and the
    // CRLF. The cut therefore removes the whole element and leaves the neighbouring lines intact.
    const qsizetype to = noPerf.indexOf("  </PerformanceConfig>\r\n") + 24;
    noPerf.remove(from, to - from);
    auto defaults = GetConfigUsuarioFromXml(noPerf);
    const TBIPerformanceConfig *p = defaults->PerformanceConfig();
    EXPECT_EQ(p->NumeroRegistrosPorFetch, 300);
    EXPECT_TRUE(p->AbrirFiltrosAoIniciar);
    EXPECT_TRUE(p->AbrirFiltroJanelaSeparada);
    EXPECT_TRUE(p->AgruparColunas);
    EXPECT_TRUE(p->ExhibirGrandTotal);
    // The configuration written above had tiGrafico, so tiDefault here shows that the value came
    // from a fresh object.
    EXPECT_EQ(p->TipoImpressao, tiDefault);
}
