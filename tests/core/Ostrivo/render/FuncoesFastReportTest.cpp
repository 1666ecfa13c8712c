// The report script functions: each function's answers, their registration on a report, calls
// through a real preparation (errors included), and the per-run state of two reports prepared
// at once on two threads.

#include "core/Ostrivo/render/UBIFuncoesFastReport.h"

#include "platform/report/Layout.h"
#include "platform/report/PreparedReport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ostrivo;

namespace {

// One page whose report title shows each text as a memo, under the given script.
rpt::Layout tituloCom(const QString &script, const QStringList &textos)
{
    QString memos;
    for (int i = 0; i < textos.size(); ++i)
        memos += QStringLiteral("<Memo Name=\"M%1\" Top=\"%2\" Width=\"400\" Height=\"10\">"
                                "<Text>%3</Text></Memo>")
                     .arg(i)
                     .arg(i * 10)
                     .arg(textos[i].toHtmlEscaped());
    const QString xml
        = QStringLiteral("<ReportLayout Version=\"1\"><Script>%1</Script>"
                         "<Page Name=\"Page1\"><ReportTitle Name=\"Titulo\" Height=\"%2\">%3"
                         "</ReportTitle></Page></ReportLayout>")
              .arg(script.toHtmlEscaped())
              .arg(textos.size() * 10)
              .arg(memos);
    return rpt::Layout::fromXml(xml.toUtf8());
}

// A report as the runner sets it up: the functions registered, calls answered from AContexto.
std::unique_ptr<rpt::Report> relatorio(TBIFuncoesContexto &AContexto, const QString &script,
                                       const QStringList &textos)
{
    rpt::ReportOptions options;
    options.printIfEmpty = true;
    auto report = std::make_unique<rpt::Report>(tituloCom(script, textos), options);
    RegistraFuncoes(*report);
    report->setUserFunctionHandler(
        [&AContexto](const QString &name, const QList<rpt::Value> &args) {
            return ExecutaFuncao(AContexto, name, args);
        });
    return report;
}

QStringList textosImpressos(const rpt::PreparedReport &r)
{
    QStringList out;
    for (const auto &page : r.pages) {
        for (const auto &item : page.items) {
            if (item.kind != rpt::ItemKind::Text)
                continue;
            QStringList lines;
            for (const auto &l : item.lines)
                lines << l.text;
            out << lines.join(u'\n');
        }
    }
    return out;
}

} // namespace

TEST(FuncoesFastReport, PureFunctions)
{
    const struct
    {
        const char *call;
        QList<rpt::Value> args;
        const char *expected;
    } cases[] = {
        {"TipoRuc", {qint64(3)}, "COMERCIAL, SERVICIO"},
        {"TipoRuc", {qint64(7)}, "COMERCIAL, SERVICIO, IMAGRO"},
        {"tiporuc", {qint64(4)}, "IMAGRO"},
        {"TipoRuc", {qint64(8)}, ""},
        {"TipoRuc", {qint64(0)}, ""},
        {"TipoRuc", {qint64(-1)}, ""},
        {"MascaraDinamica", {qint64(1), qint64(2)}, ",0.##"},
        {"MascaraDinamica", {qint64(1), qint64(0)}, "%2.0n"},
        {"MascaraDinamica", {qint64(2), qint64(2)}, "%2.2n"},
        {"MascaraDinamica", {qint64(3), qint64(2)}, "#,##0.00"},
        {"MascaraDinamica", {qint64(3), qint64(0)}, "%2.0n"},
        {"MascaraDinamica", {qint64(4), qint64(2)}, ""},
        {"MascaraDinamicaCantidad", {qint64(3)}, ",0.###"},
        {"MascaraDinamicaCantidad", {qint64(0)}, "#,0."},
        {"MascaraDinamicaValores", {qint64(1), qint64(2)}, "#,0."},
        {"MascaraDinamicaValores", {qint64(2), qint64(1)}, "#,##0.00"},
        {"MascaraDinamicaValores", {qint64(3), qint64(2)}, "#,##0.00"},
        {"MascaraDinamicaValores", {qint64(2), qint64(4)}, "#,####0.0000"},
        {"MascaraDinamicaValores", {qint64(5), qint64(0)}, "#,0."},
        {"MascaraDinamicaValores", {qint64(5)}, "#,0."},
        {"RemoveAcentos", {QStringLiteral("São João")}, "Sao Joao"},
        {"RemoveAcentos",
         {QStringLiteral("ÀÂÊÔÛÃÕÁÉÍÓÚÇÜÑ àâêôûãõáéíóúçüñ")},
         "AAEOUAOAEIOUCUN aaeouaoaeioucun"},
        {"RemoveAcentos", {QStringLiteral("ý è ä Ö")}, "ý è ä Ö"},
        {"SetEmailEnvio",
         {QStringLiteral("Ana"), QStringLiteral("ana@example.com")},
         "Ana<ana@example.com>"},
        {"SetExportFileName", {QStringLiteral("ventas.pdf")}, "ventas.pdf"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        TBIFuncoesContexto contexto;
        EXPECT_EQ(ExecutaFuncao(contexto, QString::fromLatin1(c.call), c.args).toString(),
                  QString::fromUtf8(c.expected));
    }
}

TEST(FuncoesFastReport, UnknownNamesAnswerNullAndBadParametersThrow)
{
    TBIFuncoesContexto contexto;
    EXPECT_TRUE(ExecutaFuncao(contexto, QStringLiteral("NaoExiste"), {qint64(1)}).isNull());
    EXPECT_THROW(ExecutaFuncao(contexto, QStringLiteral("TipoRuc"), {}), std::invalid_argument);
    EXPECT_THROW(ExecutaFuncao(contexto, QStringLiteral("TipoRuc"), {rpt::Value()}),
                 std::invalid_argument);
    EXPECT_THROW(ExecutaFuncao(contexto, QStringLiteral("MascaraDinamica"),
                               {QStringLiteral("x"), qint64(2)}),
                 std::invalid_argument);
    EXPECT_THROW(ExecutaFuncao(contexto, QStringLiteral("RemoveAcentos"), {}),
                 std::invalid_argument);
}

TEST(FuncoesFastReport, CurrencyMasksInTheReportEngineForm)
{
    EXPECT_EQ(MascaraFS(QStringLiteral("Gs."), 0, true), QStringLiteral("Gs. %.0n"));
    EXPECT_EQ(MascaraFS(QStringLiteral("US$"), 2, true), QStringLiteral("US$ %2.2n"));
    EXPECT_EQ(MascaraFS(QStringLiteral("US$"), 2, false), QStringLiteral("%2.2n"));
    EXPECT_EQ(MascaraFS(QStringLiteral("R$"), 4, false), QStringLiteral("%4.4n"));
}

TEST(FuncoesFastReport, RegistrationKeepsTheScriptsOwnFunctions)
{
    rpt::Report report(tituloCom(
        QStringLiteral("function TipoRuc(A: Integer): String; begin Result := 'propio'; end;"),
        {QStringLiteral("[TipoRuc(1)]")}));
    RegistraFuncoes(report);
    const auto catalog = report.functionCatalog();
    ASSERT_EQ(catalog.size(), 13u) << "all but TipoRuc";
    EXPECT_EQ(catalog.front().name, QStringLiteral("CriaMascara"));
    EXPECT_EQ(catalog.back().name, QStringLiteral("RemoveAcentos"));
    for (const auto &f : catalog) {
        SCOPED_TRACE(f.name.toStdString());
        EXPECT_EQ(f.category, QStringLiteral("KORVANE"));
        EXPECT_FALSE(f.description.isEmpty());
    }
    const auto valores = std::find_if(catalog.begin(), catalog.end(), [](const auto &f) {
        return f.name == QLatin1String("MascaraDinamicaValores");
    });
    ASSERT_NE(valores, catalog.end());
    EXPECT_EQ(
        valores->declaration,
        QStringLiteral(
            "function MascaraDinamicaValores(Moneda: Integer; Decimales: Integer = 0):String"));
    EXPECT_TRUE(valores->description.contains(QStringLiteral("(Valores):\r\n\r\nEjemplo:")));
}

TEST(FuncoesFastReport, CallsFromLayoutsAndScripts)
{
    const QString publicado = GetExportFileName();
    TBIFuncoesContexto contexto;
    auto report
        = relatorio(contexto,
                    QStringLiteral("function Nome: String; begin Result := RemoveAcentos('Pão') + "
                                   "SetExportFileName('vendas.pdf'); end;"),
                    {QStringLiteral("[TipoRuc(5)]"), QStringLiteral("[MascaraDinamicaValores(2)]"),
                     QStringLiteral("[Nome]"), QStringLiteral("[SetEmailEnvio('Ana', 'a@b.py')]")});
    const auto result = report->prepare();
    ASSERT_TRUE(result.report);
    EXPECT_EQ(textosImpressos(*result.report),
              QStringList({"COMERCIAL, IMAGRO", "#,##0.00", "Paovendas.pdf", "Ana<a@b.py>"}));
    EXPECT_EQ(contexto.ExportFileName(), QStringLiteral("vendas.pdf"));
    EXPECT_EQ(contexto.EmailEnvio(), QStringLiteral("Ana<a@b.py>"));
    EXPECT_EQ(GetExportFileName(), publicado) << "a headless run publishes nothing";
}

TEST(FuncoesFastReport, AFailingFunctionFailsThePreparationNamingIt)
{
    TBIFuncoesContexto contexto;
    auto report = relatorio(contexto, {}, {QStringLiteral("[AvisoDocumentoLegal]")});
    try {
        report->prepare();
        FAIL() << "prepared";
    } catch (const rpt::ScriptError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("AvisoDocumentoLegal"))) << e.what();
    }
}

TEST(FuncoesFastReport, TwoReportsOnTwoThreadsKeepTheirOwnValues)
{
    const auto run = [](const QString &nome, int vezes, QStringList &erros) {
        TBIFuncoesContexto contexto;
        for (int i = 0; i < vezes; ++i) {
            const QString arquivo = QStringLiteral("%1-%2.pdf").arg(nome).arg(i);
            auto report = relatorio(
                contexto, {},
                {QStringLiteral("[SetExportFileName('%1')][SetEmailEnvio('%2', '%2@x')]")
                     .arg(arquivo, nome)});
            report->prepare();
            if (contexto.ExportFileName() != arquivo)
                erros << QStringLiteral("%1 saw %2").arg(arquivo, contexto.ExportFileName());
            if (contexto.EmailEnvio() != QStringLiteral("%1<%1@x>").arg(nome))
                erros << QStringLiteral("%1 saw %2").arg(nome, contexto.EmailEnvio());
        }
    };
    const QString publicado = GetEmailEnvio();
    QStringList errosA, errosB;
    std::thread a(run, QStringLiteral("a"), 40, std::ref(errosA));
    std::thread b(run, QStringLiteral("b"), 40, std::ref(errosB));
    a.join();
    b.join();
    EXPECT_EQ(errosA, QStringList());
    EXPECT_EQ(errosB, QStringList());
    EXPECT_EQ(GetEmailEnvio(), publicado);
}

TEST(FuncoesFastReport, InteractiveRunsPublishTheirValues)
{
    TBIFuncoesContexto headless;
    TBIFuncoesContexto interativo(true);
    interativo.SetExportFileName(QStringLiteral("preview.pdf"));
    interativo.SetEmailEnvio(QStringLiteral("Ana<a@b.py>"));
    headless.SetExportFileName(QStringLiteral("servico.pdf"));
    headless.SetEmailEnvio(QStringLiteral("Srv<s@b.py>"));
    EXPECT_EQ(GetExportFileName(), QStringLiteral("preview.pdf"));
    EXPECT_EQ(GetEmailEnvio(), QStringLiteral("Ana<a@b.py>"));
}
