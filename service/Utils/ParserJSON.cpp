/*
 * Turns JSON into typed report values along two paths that share ExtrairValorDoJSON.
 * ExtrairSolicitacaoDoCorpo builds the request record and hands its params and filters to
 * ProcessarParametrosOuFiltros, which keeps each element's position. ParsearDados builds a
 * dictionary keyed by name and reports failures under a prefix of its own. Text goes through
 * ParseJsonBody, and is_discarded() is tested before the result is used.
 */
#include "service/Utils/ParserJSON.h"

#include "platform/http/JsonBody.h"
#include "service/Exceptions/ExcecoesRelatorio.h"
#include "service/Utils/ConversorReportExportFormat.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <optional>

namespace service {

using platform::rtl::TDateTime;
using TJson = TParserJSON::TJson;

namespace {

// The value must be a string: get_ref throws on another type, so callers test is_string() first.
QString textOf(const TJson &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

QString dumpOf(const TJson &value)
{
    // Writing is recursive: a value nested without bound would exhaust the stack.
    if (!platform::http::JsonValueNestingWithin(value))
        throw EParametroRelatorioInvalido(QStringLiteral("Invalid JSON format in the request."));
    // With the replace handler, invalid UTF-8 is written as U+FFFD where the default handler would
    // throw; indent -1 keeps the text on one line.
    return QString::fromStdString(value.dump(-1, ' ', false, TJson::error_handler_t::replace));
}

// A 32-bit integer from a JSON integer or from text holding one; nothing otherwise.
std::optional<int> readInteger(const TJson &value)
{
    if (value.is_number_integer()) {
        // The unsigned case needs its own branch: read as int64_t, 18446744073709551615 would
        // become -1 and pass the range test below.
        if (value.is_number_unsigned()) {
            const auto n = value.get<std::uint64_t>();
            if (n > std::uint64_t(std::numeric_limits<int>::max()))
                return std::nullopt;
            return int(n);
        }
        const auto n = value.get<std::int64_t>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(n);
    }
    // "42" gives 42, while "", "4x" and " 42" give nothing. A JSON number with a fraction part,
    // even 5.0, matches neither branch and gives nothing too.
    if (value.is_string()) {
        const QString text = textOf(value);
        bool ok = false;
        const int n = text.toInt(&ok, 10);
        // toInt accepts surrounding blanks; an integer's text has none.
        if (ok && !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace())
            return n;
    }
    return std::nullopt;
}

// Characters [start, start + count) by 1-based position, clipped to the text.
QString part(const QString &text, int start, int count)
{
    // mid() gives an empty string when the start lies past the end, so a short text fails later in
    // digitsToInt and not on an index.
    return text.mid(start - 1, count);
}

// Takes ASCII digits alone, so "+1" and " 1" fail where toInt would accept them. There is no
// overflow test, as callers pass at most four digits; on failure the value may already be changed.
bool digitsToInt(const QString &text, int &value)
{
    if (text.isEmpty())
        return false;
    value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return true;
}

TDicionarioValores processArray(const TJson &AJsonArray)
{
    if (!AJsonArray.is_array())
        throw framework::Exception(QStringLiteral("JSON is not a valid array"));
    TDicionarioValores result;
    for (const auto &item : AJsonArray) {
        // Elements that are no objects are skipped here, whereas ProcessarParametrosOuFiltros
        // raises for them.
        if (!item.is_object())
            continue;
        TParserJSON::ValidarEstruturaItem(&item);
        result.insert(textOf(item.at("name")), TParserJSON::ExtrairValorDoJSON(&item.at("value")));
    }
    return result;
}

} // namespace

TSolicitacaoRelatorio TParserJSON::ExtrairSolicitacaoDoCorpo(const std::string &ABody)
{
    const TJson body = platform::http::ParseJsonBody<TJson>(ABody);
    if (body.is_discarded())
        throw EParametroRelatorioInvalido(QStringLiteral("Invalid JSON format in the request."));
    if (!body.is_object())
        throw EInvalidCast();

    TSolicitacaoRelatorio result;
    const auto id = body.find("report_id");
    // An absent, null, fractional or out-of-range report_id ends as nullopt and so gets the same
    // message; the text "12" counts as 12.
    const std::optional<int> code = id != body.end() ? readInteger(*id) : std::nullopt;
    if (!code)
        throw EParametroRelatorioInvalido(QStringLiteral("Missing required parameter: report_id."));
    result.IDRelatorio = *code;

    // Anything other than an array is ignored and leaves the list as the record was constructed;
    // the same goes for filters.
    if (const auto params = body.find("params"); params != body.end() && params->is_array())
        result.Parametros = ProcessarParametrosOuFiltros(*params);
    if (const auto filters = body.find("filters"); filters != body.end() && filters->is_array())
        result.Filtros = ProcessarParametrosOuFiltros(*filters);

    const auto format = body.find("format");
    // A null or numeric format falls back to PDF, but a text has to match: "" raises an error.
    result.ExportFormat = format != body.end() && format->is_string()
        ? TConversorReportExportFormat::TextoParaReportExportFormat(textOf(*format))
        : TReportExportFormat::rfPDF;
    return result;
}

TListKeyValue TParserJSON::ProcessarParametrosOuFiltros(const TJson &AJsonArray)
{
    // Sized in advance and filled by index, so an object without a usable name and value leaves a
    // default pair in its place and later pairs keep their positions.
    TListKeyValue result(AJsonArray.size());
    std::size_t i = 0;
    for (const auto &item : AJsonArray) {
        if (!item.is_object())
            throw EInvalidCast();
        const auto name = item.find("name");
        const auto value = item.find("value");
        if (name != item.end() && name->is_string() && value != item.end())
            result[i] = TKeyValue {textOf(*name), ExtrairValorDoJSON(&*value)};
        ++i;
    }
    return result;
}

Variant TParserJSON::ExtrairValorDoJSON(const TJson *AJsonValue)
{
    if (!AJsonValue || AJsonValue->is_null())
        return Variant::null();
    const TJson &value = *AJsonValue;
    if (value.is_string()) {
        const QString text = textOf(value);
        TDateTime when = 0;
        // 19 is the length of "2024-01-31T10:20:30". Text that passes this quick test but does not
        // convert, such as one with month 13, stays a string.
        if (text.size() >= 19 && text.contains(u'-') && text.contains(u'T')
            && TentarConverterISO8601ParaDateTime(text, when))
            return Variant::fromDateTime(when);
        return Variant(text);
    }
    // Integers become doubles as well: 5 arrives as 5.0.
    if (value.is_number())
        return Variant(value.get<double>());
    if (value.is_boolean())
        return Variant(value.get<bool>());
    return Variant(dumpOf(value)); // array or object
}

bool TParserJSON::TentarConverterISO8601ParaDateTime(const QString &AText, TDateTime &AValue)
{
    QString text = AText;
    const qsizetype z = text.indexOf(u'Z');
    if (z >= 0)
        text.remove(z, 1);
    int year, month, day, hour, minute, second, msec = 0;
    // Digits are read at positions 1-4, 6-7, 9-10, 12-13, 15-16 and 18-19; the characters between
    // them are not compared. Ranges are left to the TryEncode calls below.
    if (!digitsToInt(part(text, 1, 4), year) || !digitsToInt(part(text, 6, 2), month)
        || !digitsToInt(part(text, 9, 2), day) || !digitsToInt(part(text, 12, 2), hour)
        || !digitsToInt(part(text, 15, 2), minute) || !digitsToInt(part(text, 18, 2), second))
        return false;
    // Index 19 is the 20th character, so the fraction starts at position 21 in the 1-based count
    // of part().
    if (text.size() >= 20 && text.at(19) == u'.') {
        QString fraction = part(text, 21, 3);
        // Padding on the right makes ".5" 500 ms and not 5; further digits are cut, so ".123456"
        // gives 123.
        while (fraction.size() < 3)
            fraction += u'0';
        if (!digitsToInt(fraction, msec))
            return false;
    }
    TDateTime date = 0, time = 0;
    if (!platform::rtl::TryEncodeDate(year, month, day, date)
        || !platform::rtl::TryEncodeTime(hour, minute, second, msec, time))
        return false;
    // In a TDateTime the fraction is the time of day even when the day number is negative, so it
    // has to move away from zero: day -1 at 06:00 is -1.25, not -0.75.
    AValue = date >= 0 ? date + time : date - time;
    return true;
}

void TParserJSON::ValidarEstruturaItem(const TJson *AItem)
{
    if (!AItem)
        throw framework::Exception(QStringLiteral("Data item is null"));
    // find() on a value that is no object returns end(), so it may run before the is_object()
    // test.
    const auto name = AItem->find("name");
    if (!AItem->is_object() || name == AItem->end() || !name->is_string())
        throw framework::Exception(QStringLiteral("Item deve conter propriedade \"name\""));
    if (AItem->find("value") == AItem->end())
        throw framework::Exception(QStringLiteral("Item deve conter propriedade \"value\""));
}

TDicionarioValores TParserJSON::ParsearDados(const QString &AJsonString)
{
    // Empty text means no data and gives an empty dictionary without reaching the parser; a text
    // of blanks does reach it.
    if (AJsonString.isEmpty())
        return {};
    try {
        const TJson parsed = platform::http::ParseJsonBody<TJson>(AJsonString.toStdString());
        if (parsed.is_discarded() || !parsed.is_array())
            throw framework::Exception(QStringLiteral("JSON is not a valid array"));
        return ParsearDados(parsed);
    } catch (const std::exception &e) {
        throw framework::Exception(QStringLiteral("Erro ao analisar JSON de dados: ")
                                   + MensagemDe(e));
    }
}

TDicionarioValores TParserJSON::ParsearDados(const TJson &AJsonArray)
{
    try {
        return processArray(AJsonArray);
    } catch (const std::exception &e) {
        throw framework::Exception(QStringLiteral("Erro ao processar array de dados: ")
                                   + MensagemDe(e));
    }
}

} // namespace service
