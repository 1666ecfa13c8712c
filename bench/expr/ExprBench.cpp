// One compiled expression evaluated over a row, again and again, on one core.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/expr/BenchFigures.h"
#include "platform/expr/Evaluator.h"

namespace {

using expr::Variant;

void evaluateRepeatedly(benchmark::State &state, const char16_t *text, std::vector<Variant> row)
{
    expr::Evaluator ev(expr::FormatSettings {}, [] { return 45366.4375; });
    expr::Context ctx;
    ctx.fields = {QStringLiteral("QTD"), QStringLiteral("PRECO"), QStringLiteral("DESC"),
                  QStringLiteral("A")};
    expr::Error err;
    const auto compiled = ev.compile(QStringView(text), ctx, &err);
    if (!compiled) {
        state.SkipWithError(qPrintable(err.message));
        return;
    }
    // Slots in the order the compiled expression lists them.
    std::vector<Variant> slotValues;
    for (const expr::Slot &s : compiled->slotList())
        slotValues.push_back(row[size_t(ctx.fields.indexOf(s.name))]);
    for (auto _ : state) {
        Variant r = ev.evaluate(*compiled, slotValues, &err);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}

// Fields, arithmetic, a comparison and a function: the shape of a calculated field.
void BM_ExprRow(benchmark::State &state)
{
    evaluateRepeatedly(
        state, u"IIF(%QTD% * %PRECO% * (1 - %DESC% / 100) > 100, RoundTo(%QTD% * %PRECO%, -2), 0)",
        {Variant(12), Variant(17.35), Variant(5.0), Variant(0)});
}
BENCHMARK(BM_ExprRow);

void BM_ExprArithmetic(benchmark::State &state)
{
    evaluateRepeatedly(state, u"%QTD% * %PRECO% * (1 - %DESC% / 100)",
                       {Variant(12), Variant(17.35), Variant(5.0), Variant(0)});
}
BENCHMARK(BM_ExprArithmetic);

void BM_ExprIifText(benchmark::State &state)
{
    evaluateRepeatedly(state, u"IIF(%A% > 10, 'X', 'Y')",
                       {Variant(0), Variant(0), Variant(0), Variant(15)});
}
BENCHMARK(BM_ExprIifText);

// Field values as text with a decimal comma, as some sources hand them over.
void BM_ExprTextFields(benchmark::State &state)
{
    evaluateRepeatedly(state, u"%QTD% * %PRECO% * (1 - %DESC% / 100)",
                       {Variant(QStringLiteral("12")), Variant(QStringLiteral("17,35")),
                        Variant(QStringLiteral("5")), Variant(0)});
}
BENCHMARK(BM_ExprTextFields);

const benchfigures::Figure
    evalsPerSecond(10, "evals_per_second", [](const benchfigures::Runs &runs) {
        return double(runs.at("BM_ExprRow").counters.at("items_per_second"));
    });

} // namespace
