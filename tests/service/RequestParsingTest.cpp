// Request bodies to request records, JSON values to typed values, and the stored JSON forms.

#include "ServiceTestHelpers.h"

#include "platform/rtl/DateTimeUtils.h"
#include "service/Models/RelatorioModel.h"
#include "service/Utils/ParserJSON.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

using namespace service;
using platform::rtl::EncodeDate;
using platform::rtl::EncodeTime;
using platform::rtl::Variant;
using servicetest::raises;
using TJson = nlohmann::ordered_json;

namespace {

// Feeds literal JSON to TParserJSON and TListKeyValueHelper and compares what comes out with exact
// values or exact error messages. Bodies become request records, single values become Variants,
// stored arrays become dictionaries, and pair lists are written back out as JSON. Refusals mostly
// go through raises, which compares the whole message, so rewording an error text breaks these
// tests. The tests share constants and the Nested builder but no changing state, so they can run
// in any order.
const QString kMissingId = QStringLiteral("Missing required parameter: report_id.");

// One accepted body and the record it must give. Parameters and filters have no field here because
// AcceptedBodies expects both lists empty for each row.
struct BodyCase
{
    const char *name;
    std::string body;
    int id; // expected IDRelatorio when accepted
    TReportExportFormat format;
};

TEST(ExtrairSolicitacao, AcceptedBodies)
{
    // Rows without "format" pin PDF as the default. A format of the wrong type, the number 2,
    // falls back to the same default, while an unknown text is refused in RefusedBodies.
    const BodyCase cases[] = {
        {"number id", R"({"report_id": 12})", 12, TReportExportFormat::rfPDF},
        {"id as text", R"({"report_id": "12"})", 12, TReportExportFormat::rfPDF},
        {"negative id is read (validation refuses it later)", R"({"report_id": -3})", -3,
         TReportExportFormat::rfPDF},
        {"format in upper case", R"({"report_id": 1, "format": "HTML"})", 1,
         TReportExportFormat::rfHTML},
        {"csv", R"({"report_id": 1, "format": "csv"})", 1, TReportExportFormat::rfCSV},
        {"format that is no text means PDF", R"({"report_id": 1, "format": 2})", 1,
         TReportExportFormat::rfPDF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto request = TParserJSON::ExtrairSolicitacaoDoCorpo(c.body);
        EXPECT_EQ(request.IDRelatorio, c.id);
        EXPECT_EQ(request.ExportFormat, c.format);
        // Parsing leaves the request id blank; it does not generate one.
        EXPECT_TRUE(request.ReportRequestID.isEmpty());
        EXPECT_TRUE(request.Parametros.empty());
        EXPECT_TRUE(request.Filtros.empty());
    }
}

TEST(ExtrairSolicitacao, RefusedBodies)
{
    const QString badJson = QStringLiteral("Invalid JSON format in the request.");
    // Two messages split this table. Text that does not parse, including the empty body and the
    // trailing comma, gives badJson; an object without a usable id gives kMissingId. 12.5 is not
    // rounded, " 12" is not trimmed, and 3000000000 is refused because it exceeds 2147483647, the
    // largest 32-bit int.
    const std::pair<const char *, QString> invalidParameter[] = {
        {"not json", badJson},
        {"", badJson},
        {R"({"report_id": 1,})", badJson},
        {R"({})", kMissingId},
        {R"({"report_id": 12.5})", kMissingId},
        {R"({"report_id": true})", kMissingId},
        {R"({"report_id": null})", kMissingId},
        {R"({"report_id": "12a"})", kMissingId},
        {R"({"report_id": " 12"})", kMissingId},
        {R"({"report_id": 3000000000})", kMissingId},
        {R"({"report_id": [1]})", kMissingId},
    };
    for (const auto &[body, message] : invalidParameter) {
        SCOPED_TRACE(body);
        EXPECT_TRUE(raises<EParametroRelatorioInvalido>(
            [&] { TParserJSON::ExtrairSolicitacaoDoCorpo(body); }, message));
    }
    // JSON that is no object is an invalid cast, which the handler answers as an internal error.
    EXPECT_THROW(TParserJSON::ExtrairSolicitacaoDoCorpo("[1, 2]"), EInvalidCast);
    EXPECT_THROW(TParserJSON::ExtrairSolicitacaoDoCorpo("12"), EInvalidCast);
    // The message repeats the format as it was sent, capital X included, although known formats
    // match in either case.
    EXPECT_TRUE(raises<EFormatoExportacaoInvalido>(
        [] { TParserJSON::ExtrairSolicitacaoDoCorpo(R"({"report_id": 1, "format": "Xlsx"})"); },
        QStringLiteral("Invalid export format: Xlsx")));
}

// Wraps `inner` in `levels` arrays, so Nested(2) gives [[1]]. The text is 2 * levels +
// inner.size() characters long, which the size check at the nesting limit relies on.
std::string Nested(std::size_t levels, const std::string &inner = "1")
{
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

TEST(ExtrairSolicitacao, DeepNestingIsRefusedAsInvalidJson)
{
    const QString badJson = QStringLiteral("Invalid JSON format in the request.");
    // 100,000 levels: writing the value back as text once overflowed the stack.
    const std::string bodies[] = {
        R"({"report_id": 1, "params": [{"name": "a", "value": )" + Nested(100000) + "}]}",
        R"({"report_id": )" + Nested(100000) + "}",
        R"({"report_id": 1, "params": [{"name": "a", "value": )" + Nested(126)
            + "}]}", // 129 levels in all
    };
    for (const auto &body : bodies) {
        // Traces the length, since the longest bodies run past 200,000 characters and would bury
        // the failure.
        SCOPED_TRACE(body.size());
        EXPECT_TRUE(raises<EParametroRelatorioInvalido>(
            [&] { TParserJSON::ExtrairSolicitacaoDoCorpo(body); }, badJson));
    }
    // Brackets inside texts are not nesting, and a value at the limit (128 levels in all) is read
    // as usual.
    const auto request = TParserJSON::ExtrairSolicitacaoDoCorpo(
        R"({"report_id": 1, "params": [{"name": ")" + std::string(5000, '[') + R"(", "value": )"
        + Nested(125) + "}]}");
    ASSERT_EQ(request.Parametros.size(), 1u);
    // The nested value comes back as JSON text: 125 opening brackets, the digit 1 and 125 closing
    // brackets, 251 characters.
    EXPECT_EQ(request.Parametros[0].Value.toString().size(), 125 * 2 + 1);
}

TEST(ExtrairSolicitacao, ParamsAndFilters)
{
    const auto request = TParserJSON::ExtrairSolicitacaoDoCorpo(R"({
        "report_id": 7,
        "params": [{"name": "Ano", "value": 2024}, {"name": "SemValor"}, {"value": 1},
                   {"name": "Ativo", "value": true}],
        "filters": [{"name": "Cliente", "value": "ACME"}, {"name": "Lista", "value": [1, "a"]},
                    {"name": "Obj", "value": {"b": 1, "a": 2}}, {"name": "Nulo", "value": null}]
    })");
    // Incomplete objects keep their place, so four objects give four pairs and the indexes below
    // follow the order of the body. The assertion stops the test before a short list is indexed.
    ASSERT_EQ(request.Parametros.size(), 4u);
    EXPECT_EQ(request.Parametros[0].Key, QStringLiteral("Ano"));
    // JSON integers arrive as doubles, so 2024 is compared as 2024.0 and the kind is checked as
    // well.
    EXPECT_EQ(request.Parametros[0].Value, Variant(2024.0));
    EXPECT_TRUE(request.Parametros[0].Value.isDouble());
    // Objects without a text "name" and a "value" give empty pairs in their place.
    for (int i : {1, 2}) {
        EXPECT_TRUE(request.Parametros[i].Key.isEmpty());
        EXPECT_TRUE(request.Parametros[i].Value.isUnassigned());
    }
    // The pair after the two empty ones is still read: an incomplete object does not end the list.
    EXPECT_EQ(request.Parametros[3].Value, Variant(true));

    ASSERT_EQ(request.Filtros.size(), 4u);
    EXPECT_EQ(request.Filtros[0].Value, Variant(QStringLiteral("ACME")));
    // Arrays and objects are kept as compact JSON text, without the spaces of the body.
    EXPECT_EQ(request.Filtros[1].Value, Variant(QStringLiteral("[1,\"a\"]")));
    // Members keep the order they were sent in, b before a. A JSON type that sorts its keys, such
    // as plain nlohmann::json, would swap them.
    EXPECT_EQ(request.Filtros[2].Value, Variant(QStringLiteral("{\"b\":1,\"a\":2}")));
    // A null that was sent is a value of its own, distinct from the unassigned value of an
    // incomplete pair.
    EXPECT_TRUE(request.Filtros[3].Value.isNull());

    // Present but not arrays: ignored.
    const auto plain = TParserJSON::ExtrairSolicitacaoDoCorpo(
        R"({"report_id": 7, "params": {"name": "a", "value": 1}, "filters": "x"})");
    EXPECT_TRUE(plain.Parametros.empty());
    EXPECT_TRUE(plain.Filtros.empty());

    // A bare number among the pairs is an invalid cast.
    EXPECT_THROW(TParserJSON::ExtrairSolicitacaoDoCorpo(R"({"report_id": 7, "params": [5]})"),
                 EInvalidCast);
}

// A JSON text and the Variant it must become; `expected` fixes the kind as well as the value.
struct ValueCase
{
    const char *json;
    Variant expected;
};

TEST(ExtrairValorDoJSON, ByKind)
{
    // A date-time is one number, the date plus the time of day. The fraction .5 means half a
    // second, so it is encoded as 500 milliseconds, not 5.
    const double halfPast = EncodeDate(2024, 5, 10) + EncodeTime(14, 30, 15, 500);
    // The texts that stay texts sit just outside the date-time form: no time, no seconds, letters
    // in the right places, 29 February in a year that is not a leap year, hour 24, and other
    // separators. They come back unchanged and raise nothing.
    const ValueCase cases[] = {
        // ISO date-times become local date-times; a final Z and an offset are ignored.
        {R"("2024-05-10T14:30:15.5Z")", Variant::fromDateTime(halfPast)},
        {R"("2024-05-10T14:30:15.123")",
         Variant::fromDateTime(EncodeDate(2024, 5, 10) + EncodeTime(14, 30, 15, 123))},
        {R"("2024-05-10T14:30:15Z")",
         Variant::fromDateTime(EncodeDate(2024, 5, 10) + EncodeTime(14, 30, 15, 0))},
        {R"("2024-05-10T14:30:15+03:00")",
         Variant::fromDateTime(EncodeDate(2024, 5, 10) + EncodeTime(14, 30, 15, 0))},
        // Texts that stay texts.
        {R"("2024-05-10")", Variant(QStringLiteral("2024-05-10"))},
        {R"("2024-05-10T14:30")", Variant(QStringLiteral("2024-05-10T14:30"))},
        {R"("abcd-efgh-ijkT-lmnopq")", Variant(QStringLiteral("abcd-efgh-ijkT-lmnopq"))},
        {R"("2023-02-29T10:00:00")", Variant(QStringLiteral("2023-02-29T10:00:00"))},
        {R"("2024-05-10T24:00:00")", Variant(QStringLiteral("2024-05-10T24:00:00"))},
        {R"("2024/05/10 14:30:15")", Variant(QStringLiteral("2024/05/10 14:30:15"))},
        {R"("")", Variant(QString())},
        {"3", Variant(3.0)},
        {"-2.25", Variant(-2.25)},
        {"false", Variant(false)},
        {"null", Variant::null()},
        {"[]", Variant(QStringLiteral("[]"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const TJson value = TJson::parse(c.json);
        const Variant got = TParserJSON::ExtrairValorDoJSON(&value);
        // The kind is compared on its own because the branch below chooses its comparison from the
        // kind received, not from the one expected.
        EXPECT_EQ(got.kind(), c.expected.kind()) << got.debugText().toStdString();
        if (got.isDateTime())
            EXPECT_NEAR(got.dateTimeValue(), c.expected.dateTimeValue(), 1e-9);
        else
            EXPECT_EQ(got, c.expected) << got.debugText().toStdString();
    }
    // A null pointer gives the same result as the JSON value null.
    EXPECT_TRUE(TParserJSON::ExtrairValorDoJSON(nullptr).isNull());
}

TEST(ExtrairValorDoJSON, DeepValueIsRefusedNotRecursedInto)
{
    // Built by a caller rather than parsed from a body: still never written out recursively.
    TJson deep = TJson::array();
    // Each pass puts the previous value inside one more array, giving 100,001 levels with the
    // innermost empty one. Moving matters: copying would walk the whole nest recursively on each
    // pass.
    for (int i = 0; i < 100000; ++i)
        deep = TJson::array({std::move(deep)});
    EXPECT_TRUE(
        raises<EParametroRelatorioInvalido>([&] { TParserJSON::ExtrairValorDoJSON(&deep); },
                                            QStringLiteral("Invalid JSON format in the request.")));
    // ParsearDados answers text that is too deep with the same message as text that is no array.
    EXPECT_TRUE(raises<framework::Exception>(
        [] { TParserJSON::ParsearDados(QString::fromStdString(Nested(100000))); },
        QStringLiteral("Erro ao analisar JSON de dados: JSON is not a valid array")));
}

TEST(ParsearDados, DictionaryAndFailures)
{
    // A null text means no data, not an error.
    EXPECT_TRUE(TParserJSON::ParsearDados(QString()).isEmpty());

    const auto values = TParserJSON::ParsearDados(QStringLiteral(
        R"([1, {"name": "a", "value": 1}, {"name": "b", "value": "x"}, {"name": "a", "value": 2}])"));
    // Four items give two entries. The bare 1 is skipped, although the same thing among a
    // request's params raises, and the second "a" replaces the first, leaving 2.0.
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values.value(QStringLiteral("a")), Variant(2.0));
    EXPECT_EQ(values.value(QStringLiteral("b")), Variant(QStringLiteral("x")));

    const QString outer = QStringLiteral("Erro ao analisar JSON de dados: ");
    const QString inner = QStringLiteral("Erro ao processar array de dados: ");
    // The prefixes tell how far the work got: `outer` alone when no array could be read, `outer`
    // and `inner` when an item was at fault. A name that is a number counts as no name.
    const std::pair<const char *, QString> failures[] = {
        {"not json", outer + "JSON is not a valid array"},
        {R"({"name": "a", "value": 1})", outer + "JSON is not a valid array"},
        {R"([{"value": 1}])", outer + inner + "Item deve conter propriedade \"name\""},
        {R"([{"name": 3, "value": 1}])", outer + inner + "Item deve conter propriedade \"name\""},
        {R"([{"name": "a"}])", outer + inner + "Item deve conter propriedade \"value\""},
    };
    for (const auto &[text, message] : failures) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(raises<framework::Exception>(
            [&] { TParserJSON::ParsearDados(QString::fromUtf8(text)); }, message));
    }
    // The overload that takes parsed JSON has no text to parse, so its message begins with
    // `inner`.
    EXPECT_TRUE(raises<framework::Exception>(
        [] { TParserJSON::ParsearDados(TJson::parse(R"([{"name": "a"}])")); },
        inner + "Item deve conter propriedade \"value\""));
    EXPECT_TRUE(raises<framework::Exception>([] { TParserJSON::ValidarEstruturaItem(nullptr); },
                                             QStringLiteral("Data item is null")));
}

TEST(ListKeyValue, DictionaryKeepsLastAndNamesAsSent)
{
    const TListKeyValue list = {{QStringLiteral("Ano"), Variant(1)},
                                {QStringLiteral("ano"), Variant(2)},
                                {QStringLiteral("Ano"), Variant(3)}};
    const auto dictionary = TListKeyValueHelper::ToDictionary(list);
    // Keys are case-sensitive, so "Ano" and "ano" stay apart, while the later "Ano" replaces 1
    // with 3.
    ASSERT_EQ(dictionary.size(), 2);
    EXPECT_EQ(dictionary.value(QStringLiteral("Ano")), Variant(3));
    EXPECT_EQ(dictionary.value(QStringLiteral("ano")), Variant(2));
}

TEST(ListKeyValue, StoredJsonForm)
{
    const TListKeyValue list = {
        {QStringLiteral("Cliente"), Variant(QStringLiteral("ACME \"Ltda\""))},
        {QStringLiteral("Valor"), Variant(1.5)},
        {QStringLiteral("Ativo"), Variant(true)},
        {QStringLiteral("Nulo"), Variant::null()},
        {QStringLiteral("Data"),
         Variant::fromDateTime(EncodeDate(2024, 5, 10) + EncodeTime(14, 30, 15, 0))},
        {QStringLiteral("Dia"), Variant::fromDateTime(EncodeDate(2024, 5, 10))},
        {},
    };
    // Each pair becomes an object with one member, in list order, and its value is text: a decimal
    // comma in 1,5, day before month, no time when it is midnight, empty text for null. The empty
    // pair keeps its place. ParsearDados cannot read this form back, as it needs "name" and
    // "value" members.
    EXPECT_EQ(TListKeyValueHelper::ToJSONArray(list).dump(),
              R"([{"Cliente":"ACME \"Ltda\""},{"Valor":"1,5"},{"Ativo":"True"},{"Nulo":""},)"
              R"({"Data":"10/05/2024 14:30:15"},{"Dia":"10/05/2024"},{"":""}])");
    // An empty list must give an empty array; a default-constructed JSON value would dump as null.
    EXPECT_EQ(TListKeyValueHelper::ToJSONArray({}).dump(), "[]");
}

} // namespace
