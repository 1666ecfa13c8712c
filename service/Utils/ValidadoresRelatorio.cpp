/*
 * Checks report codes, AUIDs and name-value JSON, and looks up a report's type in the database.
 * The validators throw at the first rule broken, while the predicates answer true or false.
 * Parameters and filters follow one rule, isNameValueArray, which tests each element with
 * itemIsNameValue; EhItemNameValueValido applies the same test to a single object.
 * ValidarFormatoRelatorio alone reads the database, the others judge their arguments.
 */
#include "service/Utils/ValidadoresRelatorio.h"

#include "framework/Database/DBUtils.h"
#include "platform/http/JsonBody.h"
#include "service/Exceptions/ExcecoesRelatorio.h"

#include <nlohmann/json.hpp>

namespace service {

namespace {

using TJson = nlohmann::ordered_json;

// Blanks are spaces and control characters, as the runtime's trim sees them.
QString trimmedText(const QString &text)
{
    // Narrows from both ends. In an all-blank text begin reaches end, the second loop does not run
    // and the result is empty. A no-break space (U+00A0) lies above the limit and is kept.
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

// Stored texts are parsed with the same nesting bound as request bodies: a value nested deeper
// would be accepted here and overflow the stack when a later step copies or writes it.
TJson parseBounded(const QString &text)
{
    const std::string utf8 = text.toStdString();
    return platform::http::ParseJsonBody<TJson>(utf8);
}

bool itemIsNameValue(const TJson &item)
{
    if (!item.is_object())
        return false;
    const auto name = item.find("name");
    // The value only has to be present: {"name":"a","value":null} passes.
    if (name == item.end() || item.find("value") == item.end() || !name->is_string())
        return false;
    return !trimmedText(QString::fromStdString(name->get<std::string>())).isEmpty();
}

// Blank text and "[]" both count as valid, meaning no entries; one bad element, as in
// [{"name":"a","value":1},5], refuses the whole text.
bool isNameValueArray(const QString &text)
{
    try {
        if (TValidadoresRelatorio::EhTextoVazio(text))
            return true;
        const TJson parsed = parseBounded(text);
        if (parsed.is_discarded() || !parsed.is_array())
            return false;
        for (const auto &item : parsed) {
            if (!itemIsNameValue(item))
                return false;
        }
        return true;
    } catch (...) {
        // Whatever is thrown while parsing becomes "not valid", which lets the predicates built on
        // this keep their promise not to raise.
        return false;
    }
}

} // namespace

void TValidadoresRelatorio::ValidarSolicitacaoRelatorio(const TSolicitacaoRelatorio &ASolicitacao)
{
    // Looks at the report code alone; parameters, filters and format of the request are not
    // examined here.
    ValidarIDRelatorio(ASolicitacao.IDRelatorio);
}

void TValidadoresRelatorio::ValidarIDRelatorio(int AIDRelatorio)
{
    if (AIDRelatorio <= 0)
        throw EParametroRelatorioInvalido(
            QStringLiteral("ID do relatório deve ser maior que zero. Valor recebido: %1")
                .arg(AIDRelatorio));
}

void TValidadoresRelatorio::ValidarFormatoRelatorio(int AIDRelatorio, const QString &ADefinicao)
{
    QString tipo;
    // Kept apart from tipo so that a row with an empty type gets the type message below and not
    // "not found".
    bool found = false;
    {
        // The inner block destroys the cursor and then the command before the result is judged, so
        // neither is still held when an exception is thrown below.
        auto command = framework::TSQLCommand::Build(ADefinicao);
        auto cursor = command->GetConnection().query(
            QStringLiteral("SELECT CTIPOART FROM QVRART WHERE NCODART = :NCODART"),
            {{QStringLiteral("NCODART"), AIDRelatorio}});
        if (cursor.next()) {
            found = true;
            tipo = cursor.field(0).asString();
        }
    }
    if (!found)
        throw EParametroRelatorioInvalido(
            QStringLiteral("Report not found for the article code %1").arg(AIDRelatorio));
    // An exact comparison: a type differing in letter case is refused.
    if (tipo != QLatin1String("rtFRRelatorio"))
        throw EParametroRelatorioInvalido(
            QStringLiteral("The report type is not valid. Type found: %1").arg(tipo));
}

void TValidadoresRelatorio::ValidarParametrosJSON(const QString &AParametrosJSON)
{
    if (!EhJSONArrayParametrosValido(AParametrosJSON))
        throw EParametroRelatorioInvalido(
            QStringLiteral("Parâmetros do relatório devem estar em formato JSON Array válido "
                           "com estrutura {name, value}: %1")
                .arg(AParametrosJSON));
}

void TValidadoresRelatorio::ValidarFiltrosJSON(const QString &AFiltrosJSON)
{
    if (!EhJSONArrayFiltrosValido(AFiltrosJSON))
        throw EParametroRelatorioInvalido(
            QStringLiteral("Filtros do relatório devem estar em formato JSON Array válido com "
                           "estrutura {name, value}: %1")
                .arg(AFiltrosJSON));
}

void TValidadoresRelatorio::ValidarAUID(const QString &AAUID)
{
    constexpr int kLength = 32;
    // Comes before the length test so that a blank text, even one of 32 spaces, is reported as
    // empty.
    if (EhTextoVazio(AAUID))
        throw EParametroRelatorioInvalido(QStringLiteral("Report AUID cannot be empty"));
    // Nothing is trimmed, so 32 digits with a trailing space count as 33 and fail. The arg()
    // overload with several strings fills the markers in one pass, so a "%1" inside the received
    // value is not replaced.
    if (AAUID.size() != kLength)
        throw EParametroRelatorioInvalido(
            QStringLiteral("AUID must be exactly %1 characters long. Value received (%2 "
                           "characters): %3")
                .arg(QString::number(kLength), QString::number(AAUID.size()), AAUID));
    for (qsizetype i = 0; i < AAUID.size(); ++i) {
        const QChar c = AAUID.at(i);
        // Lower-case digits pass too.
        const bool hex
            = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
        // The reported position counts from 1: a bad first character is at position 1.
        if (!hex)
            throw EParametroRelatorioInvalido(
                QStringLiteral("AUID must contain only hexadecimal characters (0-9, A-F). "
                               "Invalid character '%1' at position %2. Value: %3")
                    .arg(QString(c), QString::number(i + 1), AAUID));
    }
}

bool TValidadoresRelatorio::EhJSONArrayParametrosValido(const QString &AText)
{
    return isNameValueArray(AText);
}

bool TValidadoresRelatorio::EhJSONArrayFiltrosValido(const QString &AText)
{
    return isNameValueArray(AText);
}

bool TValidadoresRelatorio::EhItemNameValueValido(const QString &AValue)
{
    // Unlike the array checks, blank text has no exemption here.
    try {
        const TJson parsed = parseBounded(AValue);
        return !parsed.is_discarded() && itemIsNameValue(parsed);
    } catch (...) {
        return false;
    }
}

bool TValidadoresRelatorio::EhTextoVazio(const QString &AText)
{
    return trimmedText(AText).isEmpty();
}

} // namespace service
