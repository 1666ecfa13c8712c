// Saved filter values of a user configuration taken from and given back to the filter parser.

#include <gtest/gtest.h>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIDefaultValue.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIFiltrosValuesParser.h"

using namespace ostrivo;
using platform::rtl::Variant;
namespace vt = platform::rtl::vt;

namespace {

// The fixture creates its report filters in SetUp, which runs after this registration.
struct Env : ::testing::Environment
{
    void SetUp() override { RegisterReportClasses(); }
};
const auto *env = ::testing::AddGlobalTestEnvironment(new Env);

constexpr double kToday = 45000.0; // what the database's date function answers in these tests
// Has to differ from kToday, or the tests could not tell a restored date from the database's date.
constexpr double kSaved = 44000.0;

// A report with a text filter, a frame filter and two date filters whose defaults name the
// database date, once as 8-bit text and once as Unicode text.
struct FiltrosValuesParser : ::testing::Test
{
    // Declared before parser, so it is destroyed after it; the parser works on this report's
    // filters.
    TBIReport report;
    std::unique_ptr<TBIFiltrosParser> parser;

    void SetUp() override
    {
        // The evaluator is set through a free function and is not tied to this fixture, so
        // TearDown replaces it with an empty one. It is installed before the parser is built, so
        // the defaults can already be resolved. Any text other than ".DataBanco" gets the fallback
        // back.
        SetSimpleFunctionEvaluator([](const QString &text, const Variant &fallback) {
            return text == ".DataBanco" ? Variant::fromDateTime(kToday) : fallback;
        });
        add(TBIFiltroCompTextEdit::StaticClass(), "Cliente");
        add(TBIFiltroEditFrame::StaticClass(), "Produto")->FiltroSearchType = tpOnCreate;
        // withVarType marks the same text as 8-bit. That mark is the one difference between the
        // defaults of Emissao and Entrega, and
        // DataBancoDefaultTakesTodayOnlyWhenStoredAsEightBitText depends on it.
        add(TBIFiltroCompDate::StaticClass(), "Emissao")
            ->SetValorPadrao(Variant(QStringLiteral(".DataBanco")).withVarType(vt::AnsiString));
        add(TBIFiltroCompDate::StaticClass(), "Entrega")
            ->SetValorPadrao(Variant(QStringLiteral(".DataBanco")));
        parser = newParser();
    }
    void TearDown() override { SetSimpleFunctionEvaluator({}); }

    TBIFiltro *add(const platform::rtti::ClassInfo &kind, const QString &caption)
    {
        TBIFiltro *f = report.Filtros()->AddFiltro(kind);
        f->SetCaption(caption);
        return f;
    }
    // Each call gives an independent parser over the same report, with its values taken from the
    // filter definitions again.
    std::unique_ptr<TBIFiltrosParser> newParser()
    {
        return std::make_unique<TBIFiltrosParser>(report.Filtros(), report.CodigoFiltros(), false,
                                                  nullptr, "BI", 0);
    }
    // Writes v through both setters, so the saved value is the same whichever of the two
    // GetValuesFrom reads.
    static void put(TBIFiltrosParserItem *item, const Variant &v)
    {
        item->SetValue(v);
        item->SetNewValue(v);
    }
};

} // namespace

TEST_F(FiltrosValuesParser, GetValuesFromListsEveryItemInParserOrder)
{
    TBIFiltrosValues values;
    // Must be gone afterwards: GetValuesFrom replaces the list, so the count is 4 and not 5.
    values.AddValue("stale", Variant(1));
    put(parser->GetFiltro("Cliente"), Variant(QStringLiteral("abc")));
    put(parser->GetFiltro("Produto"), Variant::fromInteger(12));
    parser->GetFiltro("Produto")->SetFocused(true);
    parser->GetFiltro("Entrega")->SetVisible(false);

    GetValuesFrom(values, *parser);
    ASSERT_EQ(values.Count(), 4);
    struct Row
    {
        const char *filtro;
        std::uint16_t type;
        bool visible, focused;
        TBIFiltroSearch search;
    };
    // The rows follow the order in which SetUp adds the filters. Emissao and Entrega were given no
    // value by the test, yet both are saved with the date type.
    const Row rows[] = {
        {"Cliente", vt::UString, true, false, tpOnCreate},
        {"Produto", vt::Integer, true, true, tpOnCreate},
        {"Emissao", vt::Date, true, false, tpOnCreate},
        {"Entrega", vt::Date, false, false, tpOnCreate},
    };
    for (int i = 0; i < 4; ++i) {
        const TBIFiltrosValue *v = values.Value(i);
        EXPECT_EQ(v->Filtro, rows[i].filtro);
        EXPECT_EQ(v->ValueType, rows[i].type) << rows[i].filtro;
        EXPECT_EQ(v->Visible, rows[i].visible) << rows[i].filtro;
        EXPECT_EQ(v->Focused, rows[i].focused) << rows[i].filtro;
        EXPECT_EQ(v->FiltroSearchType, rows[i].search) << rows[i].filtro;
    }
    EXPECT_EQ(values.Value(1)->Value, Variant::fromInteger(12));

    // The search type comes from the frame filter, and only from it.
    report.Filtros()->FindByCaption("Produto")->FiltroSearchType = tpTyped;
    report.Filtros()->FindByCaption("Cliente")->FiltroSearchType = tpTyped;
    GetValuesFrom(values, *parser);
    EXPECT_EQ(values.Value(1)->FiltroSearchType, tpTyped);
    EXPECT_EQ(values.Value(0)->FiltroSearchType, tpOnCreate);
}

TEST_F(FiltrosValuesParser, SetValuesToMatchesCaptionsWithoutCaseAndSkipsMissingFilters)
{
    TBIFiltrosValues values;
    auto *a = values.AddValue("CLIENTE", Variant(QStringLiteral("xyz")));
    a->ValueType = vt::UString;
    a->Visible = false;
    a->Focused = true;
    // No filter has this caption. The entry has to be passed over without an error and without
    // stopping the entries after it.
    values.AddValue("Removido", Variant(QStringLiteral("lost")))->ValueType = vt::UString;
    auto *frame = values.AddValue("produto", Variant(QStringLiteral("12")));
    // ValueType decides the conversion on the way back, so the text "12" arrives in the item as
    // Integer 12.
    frame->ValueType = vt::Integer; // saved as text, restored as its type
    frame->FiltroSearchType = tpTyped;

    SetValuesTo(values, *parser);
    TBIFiltrosParserItem *cliente = parser->GetFiltro("Cliente");
    EXPECT_EQ(cliente->Value(), Variant(QStringLiteral("xyz")));
    EXPECT_EQ(cliente->GetValor(), Variant(QStringLiteral("xyz")));
    EXPECT_FALSE(cliente->GetVisible());
    EXPECT_TRUE(cliente->GetFocused());
    TBIFiltrosParserItem *produto = parser->GetFiltro("Produto");
    EXPECT_EQ(produto->GetValor(), Variant::fromInteger(12));
    // The search type is written to the filter definition itself, so it is visible to whatever
    // else uses this report.
    EXPECT_EQ(produto->Filtro()->FiltroSearchType, tpTyped);
    // Still the four filters of the report: Removido did not create an item.
    EXPECT_EQ(parser->Count(), 4);
}

TEST_F(FiltrosValuesParser, DataBancoDefaultTakesTodayOnlyWhenStoredAsEightBitText)
{
    TBIFiltrosValues values;
    // Both entries hold 44000. Emissao, whose default is 8-bit text, ignores it and gets 45000
    // from the evaluator, while Entrega, whose default is Unicode text, gets its saved 44000.
    values.AddValue("Emissao", Variant::fromDateTime(kSaved))->ValueType = vt::Date;
    values.AddValue("Entrega", Variant::fromDateTime(kSaved))->ValueType = vt::Date;
    SetValuesTo(values, *parser);
    EXPECT_EQ(parser->GetFiltro("Emissao")->GetValor(), Variant::fromDateTime(kToday));
    EXPECT_EQ(parser->GetFiltro("Entrega")->GetValor(), Variant::fromDateTime(kSaved));
}

TEST_F(FiltrosValuesParser, ValuesSurviveTheStoredConfigurationText)
{
    // The outer blanks are the point: XML handling that trims text would lose them.
    put(parser->GetFiltro("Cliente"), Variant(QStringLiteral(" a b ")));
    put(parser->GetFiltro("Produto"), Variant::fromInteger(7));
    // The added 0.5 is half a day, so the time part has to survive the text form along with the
    // date.
    put(parser->GetFiltro("Entrega"), Variant::fromDateTime(kSaved + 0.5));
    TBIConfigUsuario cfg;
    GetValuesFrom(*cfg.Filtros(), *parser);
    const auto back = GetConfigUsuarioFromXml(GetXmlFromConfigUsuario(cfg));

    // A second parser starts from the definitions, so the texts and numbers checked below can have
    // come only through the XML.
    auto fresh = newParser();
    SetValuesTo(*back->Filtros(), *fresh);
    EXPECT_EQ(fresh->GetFiltro("Cliente")->GetValor(), Variant(QStringLiteral(" a b ")));
    EXPECT_EQ(fresh->GetFiltro("Produto")->GetValor(), Variant::fromInteger(7));
    EXPECT_EQ(fresh->GetFiltro("Entrega")->GetValor(), Variant::fromDateTime(kSaved + 0.5));
    // Nothing was put into Emissao; its 8-bit default brings today's date here as well.
    EXPECT_EQ(fresh->GetFiltro("Emissao")->GetValor(), Variant::fromDateTime(kToday));
}
