// Validation rules and messages, status and format converters, request ids and the job's
// stored error text.

#include "ServiceTestHelpers.h"

#include "platform/http/JsonBody.h"
#include "service/Exceptions/ExcecoesRelatorio.h"
#include "service/Services/ReportService.h"
#include "service/Utils/ConversorReportExportFormat.h"
#include "service/Utils/ConversorStatusRelatorio.h"
#include "service/Utils/ValidadoresRelatorio.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace service;
using servicetest::raises;

namespace {

// Runs the validators, the converters, the request id generator and the job error formatter over
// small tables and compares results and full message texts. Where a rule has both a predicate and
// a method that throws, the same input goes to both and they must agree. The converters are
// checked from enum to text and back. What is called is static or a free function and the tests
// share no state, so they can run in any order.
TEST(Validadores, IdRelatorio)
{
    for (int id : {0, -5}) {
        TSolicitacaoRelatorio request;
        request.IDRelatorio = id;
        EXPECT_TRUE(raises<EParametroRelatorioInvalido>(
            [&] { TValidadoresRelatorio::ValidarSolicitacaoRelatorio(request); },
            QStringLiteral("ID do relatório deve ser maior que zero. Valor recebido: %1").arg(id)));
    }
    // One is the lowest id accepted, right next to the refused zero.
    EXPECT_NO_THROW(TValidadoresRelatorio::ValidarIDRelatorio(1));
}

TEST(Validadores, Auid)
{
    // Upper and lower case digits both pass, though the error message speaks of A-F.
    EXPECT_NO_THROW(
        TValidadoresRelatorio::ValidarAUID(QStringLiteral("A3C5E7F90B1D2F4A6C8E0A2B4D6F8A0C")));
    EXPECT_NO_THROW(
        TValidadoresRelatorio::ValidarAUID(QStringLiteral("a3c5e7f90b1d2f4a6c8e0a2b4d6f8a0c")));

    const QString empty = QStringLiteral("Report AUID cannot be empty");
    const QString shortOne(31, u'A');
    const QString withG = QStringLiteral("A3C5G7F90B1D2F4A6C8E0A2B4D6F8A0C");
    const QString withBrace = QStringLiteral("{3C5E7F90B1D2F4A6C8E0A2B4D6F8A0}");
    // Blank text is recognised before the length is checked, so three blanks get the empty
    // message. The two values with wrong characters are 32 long, which leaves only their content
    // to refuse. Positions count from 1: G follows A3C5 and is reported at 5. withBrace has two
    // wrong characters, and the first one is named.
    const std::pair<QString, QString> cases[] = {
        {QString(), empty},
        {QStringLiteral(" \t "), empty},
        {shortOne,
         "AUID must be exactly 32 characters long. Value received (31 characters): " + shortOne},
        {QString(33, u'0'),
         "AUID must be exactly 32 characters long. Value received (33 "
         "characters): "
             + QString(33, u'0')},
        {withG,
         "AUID must contain only hexadecimal characters (0-9, A-F). Invalid character "
         "'G' at position 5. Value: "
             + withG},
        {withBrace,
         "AUID must contain only hexadecimal characters (0-9, A-F). Invalid "
         "character '{' at position 1. Value: "
             + withBrace},
    };
    for (const auto &[value, message] : cases) {
        SCOPED_TRACE(value.toStdString());
        EXPECT_TRUE(raises<EParametroRelatorioInvalido>(
            [&] { TValidadoresRelatorio::ValidarAUID(value); }, message));
    }
}

TEST(Validadores, NameValueArrays)
{
    // Blank text is valid and stands for no pairs. "value" only has to be present, so null passes,
    // while "name" must be a text that is not blank. One bad item, such as the 3, refuses the
    // whole array; the request parser is more lenient with incomplete pairs.
    const std::pair<const char *, bool> cases[] = {
        {"", true},
        {" \r\n", true},
        {"[]", true},
        {R"([{"name": "a", "value": 1}, {"name": "b", "value": null}])", true},
        {R"([{"name": " ", "value": 1}])", false},
        {R"([{"name": "a"}])", false},
        {R"([{"value": 1}])", false},
        {R"([{"name": 1, "value": 1}])", false},
        {R"([{"name": "a", "value": 1}, 3])", false},
        {R"({"name": "a", "value": 1})", false},
        {"not json", false},
    };
    for (const auto &[text, valid] : cases) {
        SCOPED_TRACE(text);
        const QString value = QString::fromUtf8(text);
        // Parameters and filters follow the same rule, so one table serves both; only the wording
        // of their messages differs.
        EXPECT_EQ(TValidadoresRelatorio::EhJSONArrayParametrosValido(value), valid);
        EXPECT_EQ(TValidadoresRelatorio::EhJSONArrayFiltrosValido(value), valid);
        if (valid) {
            EXPECT_NO_THROW(TValidadoresRelatorio::ValidarParametrosJSON(value));
            EXPECT_NO_THROW(TValidadoresRelatorio::ValidarFiltrosJSON(value));
        } else {
            EXPECT_TRUE(raises<EParametroRelatorioInvalido>(
                [&] { TValidadoresRelatorio::ValidarParametrosJSON(value); },
                QStringLiteral("Parâmetros do relatório devem estar em formato JSON Array "
                               "válido com estrutura {name, value}: ")
                    + value));
            EXPECT_TRUE(raises<EParametroRelatorioInvalido>(
                [&] { TValidadoresRelatorio::ValidarFiltrosJSON(value); },
                QStringLiteral("Filtros do relatório devem estar em formato JSON Array válido "
                               "com estrutura {name, value}: ")
                    + value));
        }
    }
}

// A stored parameter or filter text holds the same nesting bound as a request body: a value
// nested deeper used to pass the check and overflow the stack when a later step copied it.
TEST(Validadores, NameValueTextsBoundTheNestingOfValues)
{
    // Builds one item whose value is that many nested empty arrays: 2 gives [{"name": "a",
    // "value": [[]]}].
    const auto nested = [](std::size_t arrays) {
        return QStringLiteral("[{\"name\": \"a\", \"value\": ")
            + QString(qsizetype(arrays), u'[') + QString(qsizetype(arrays), u']')
            + QStringLiteral("}]");
    };
    // The outer array and the item are two levels of the bound.
    const std::size_t inner = platform::http::kMaxJsonNesting - 2;
    // The deepest value that fits, the first that does not, and one far beyond. With a bound of
    // 128, `inner` is 126.
    const std::pair<std::size_t, bool> cases[] = {{inner, true}, {inner + 1, false}, {100000, false}};
    for (const auto &[arrays, valid] : cases) {
        SCOPED_TRACE(arrays);
        const QString text = nested(arrays);
        EXPECT_EQ(TValidadoresRelatorio::EhJSONArrayParametrosValido(text), valid);
        EXPECT_EQ(TValidadoresRelatorio::EhJSONArrayFiltrosValido(text), valid);
        // The item alone is one level less deep.
        const QString item = text.mid(1, text.size() - 2);
        // Without the outer brackets there is one level fewer, so inner + 1 arrays, refused as a
        // full text, are accepted as a lone item: the object and its arrays then meet the bound
        // exactly.
        EXPECT_EQ(TValidadoresRelatorio::EhItemNameValueValido(item),
                  arrays + 1 <= platform::http::kMaxJsonNesting);
    }
}

TEST(Validadores, Predicates)
{
    EXPECT_TRUE(TValidadoresRelatorio::EhItemNameValueValido(R"({"name": "x", "value": 0})"));
    EXPECT_FALSE(TValidadoresRelatorio::EhItemNameValueValido(R"({"name": "", "value": 0})"));
    // Holding the words is not enough; an item has to be an object with those members.
    EXPECT_FALSE(TValidadoresRelatorio::EhItemNameValueValido(R"(["name", "value"])"));
    EXPECT_FALSE(TValidadoresRelatorio::EhItemNameValueValido("{"));
    // Control characters such as \x01 count as blank too, not just spaces, tabs and line ends.
    EXPECT_TRUE(TValidadoresRelatorio::EhTextoVazio(QStringLiteral(" \t\r\n\x01")));
    EXPECT_FALSE(TValidadoresRelatorio::EhTextoVazio(QStringLiteral(" x ")));
}

TEST(Conversores, StatusBothWays)
{
    const std::pair<TStatusRelatorio, const char *> statuses[] = {
        {TStatusRelatorio::srProcessando, "processing"},
        {TStatusRelatorio::srConcluido, "completed"},
        {TStatusRelatorio::srErro, "error"},
        {TStatusRelatorio::srCancelado, "cancelled"},
    };
    for (const auto &[status, text] : statuses) {
        EXPECT_EQ(TConversorStatusRelatorio::StatusParaTexto(status), QLatin1String(text));
        EXPECT_EQ(TConversorStatusRelatorio::TextoParaStatus(QLatin1String(text)), status);
        // Reading ignores case, while writing gives lower case.
        EXPECT_EQ(TConversorStatusRelatorio::TextoParaStatus(QString::fromLatin1(text).toUpper()),
                  status);
    }
    EXPECT_EQ(TConversorStatusRelatorio::TextoParaStatus(QStringLiteral("Completed")),
              TStatusRelatorio::srConcluido);
    // A status outside the enum gives empty text, whereas the export format converter raises for
    // such a value.
    EXPECT_TRUE(
        TConversorStatusRelatorio::StatusParaTexto(static_cast<TStatusRelatorio>(4)).isEmpty());
    EXPECT_TRUE(
        TConversorStatusRelatorio::StatusParaTexto(static_cast<TStatusRelatorio>(-1)).isEmpty());
    // Nothing is trimmed, so a leading space makes a known status unknown. The message repeats the
    // text as received, and for an empty one it ends after the colon and space.
    for (const char *unknown : {"done", "", " processing"}) {
        EXPECT_TRUE(raises<framework::Exception>(
            [&] { TConversorStatusRelatorio::TextoParaStatus(QLatin1String(unknown)); },
            QStringLiteral("Unknown report status: ") + QLatin1String(unknown)));
    }
}

TEST(Conversores, ExportFormatBothWays)
{
    const std::pair<TReportExportFormat, const char *> formats[] = {
        {TReportExportFormat::rfPDF, "pdf"},
        {TReportExportFormat::rfHTML, "html"},
        {TReportExportFormat::rfCSV, "csv"},
    };
    for (const auto &[format, text] : formats) {
        EXPECT_EQ(TConversorReportExportFormat::ReportExportFormatParaTexto(format),
                  QLatin1String(text));
        EXPECT_EQ(TConversorReportExportFormat::TextoParaReportExportFormat(
                      QString::fromLatin1(text).toUpper()),
                  format);
    }
    EXPECT_TRUE(raises<framework::Exception>(
        [] {
            TConversorReportExportFormat::ReportExportFormatParaTexto(
                static_cast<TReportExportFormat>(3));
        },
        QStringLiteral("Invalid report format.")));
    // Empty text is refused here; the PDF default for an absent format belongs to the request
    // parser. A trailing space is not trimmed.
    for (const char *unknown : {"xlsx", "", "pdf "}) {
        EXPECT_TRUE(raises<EFormatoExportacaoInvalido>(
            [&] {
                TConversorReportExportFormat::TextoParaReportExportFormat(QLatin1String(unknown));
            },
            QStringLiteral("Invalid export format: ") + QLatin1String(unknown)));
    }
}

TEST(ReportService, RequestIdIsThirtyTwoUpperCaseHexDigits)
{
    // The shape that ValidarAUID accepts, without braces or hyphens, and narrowed to upper case.
    const QRegularExpression shape(QStringLiteral("^[0-9A-F]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = TReportService::GerarRequestID();
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // The set drops repeats, so 200 entries after 200 calls means no id came twice.
    EXPECT_EQ(seen.size(), 200);
}

TEST(MensagemErroJob, FormatClassAndCut)
{
    EXPECT_EQ(MensagemErroJob(
                  QStringLiteral("Obtendo XML do relatório"),
                  ERelatorioNaoEncontrado(QStringLiteral("Failed to retrieve the report XML."))),
              QStringLiteral("EXCEPTION - Step: Obtendo XML do relatório, Class: "
                             "ERelatorioNaoEncontrado, Message: Failed to retrieve the report "
                             "XML."));
    // The step and the message look like QString placeholders and must come out untouched. With
    // chained arg() calls, the one after the step would fill the %1 that the step itself brought
    // in.
    EXPECT_EQ(MensagemErroJob(QStringLiteral("%1"), framework::Exception(QStringLiteral("%2"))),
              QStringLiteral("EXCEPTION - Step: %1, Class: Exception, Message: %2"));

    // The message part is cut to 4000 characters before it goes into the text.
    const QString longMessage = QString(3999, u'x') + QStringLiteral("yz");
    // The message is 4001 characters: y is number 4000 and stays, z is cut.
    const QString text = MensagemErroJob(QStringLiteral("Preparando relatório"),
                                         EParametroRelatorioInvalido(longMessage));
    EXPECT_TRUE(text.endsWith(QString(3999, u'x') + u'y'));
    // The limit covers the message alone, so the full text is longer than 4000 by the length of
    // its prefix.
    EXPECT_EQ(text.size(),
              QStringLiteral("EXCEPTION - Step: Preparando relatório, Class: "
                             "EParametroRelatorioInvalido, Message: ")
                      .size()
                  + 4000);

    EXPECT_EQ(NomeDaClasse(EFormatoExportacaoInvalido(QString())),
              QStringLiteral("EFormatoExportacaoInvalido"));
    // The namespace is dropped for standard exceptions as well.
    EXPECT_EQ(NomeDaClasse(std::runtime_error("x")), QStringLiteral("runtime_error"));
}

TEST(MensagemErroJob, CutNeverSplitsACharacter)
{
    // A character outside the basic plane straddling the limit is dropped whole.
    const QString text = QString(3999, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + u'b';
    // The character takes two UTF-16 units, at indexes 3999 and 4000, and a cut at 4000 would fall
    // between them. Keeping the first half would leave a lone surrogate, which is not valid text,
    // so the result is one unit shorter than the limit.
    const QString cut = CortarTexto(text);
    EXPECT_EQ(cut, QString(3999, u'a'));
    EXPECT_EQ(CortarTexto(QStringLiteral("short")), QStringLiteral("short"));
}

} // namespace
