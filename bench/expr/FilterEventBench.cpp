// A host calling a filter-script event: OnValidate on a compiled report script, with the item
// and two var arguments, five statements and calls back into the filters.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/expr/BenchFigures.h"
#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/runtime/UBIFiltrosParser.h"
#include "core/Ostrivo/runtime/UBIFiltrosScript.h"

namespace {

using namespace ostrivo;

const char *const script = R"(
procedure AValida(AFiltro: TFiltro; var ErrorText: String; var Error: Boolean);
begin
  ErrorText := '';
  Error := AFiltro.IsNull();
  if not f.GetFiltro('B').Enabled then
    Error := False;
  ErrorText := 'ok';
end;
)";

void BM_FilterEvent(benchmark::State &state)
{
    RegisterReportClasses();
    TBIReport report;
    for (const char *caption : {"A", "B"}) {
        TBIFiltro *f = report.Filtros()->AddFiltro(TBIFiltroCompNumEdit::StaticClass());
        f->SetCaption(caption);
    }
    report.CodigoFiltros()->SourceCode()->SetText(script);
    auto parser = std::make_unique<TBIFiltrosParser>(report.Filtros(), report.CodigoFiltros(),
                                                     false, nullptr, "BI", 0);
    TBIFiltrosParserItem *item = parser->GetFiltro("A");
    TBIFiltrosScript *events = parser->Script();
    if (!item || !events || !events->HasProcedure("AValida")) {
        state.SkipWithError("the filter script did not build");
        return;
    }
    const QString name = QStringLiteral("AValida");
    QString errorText;
    bool error = false;
    for (auto _ : state) {
        events->CallOnValidate(name, item, errorText, error);
        benchmark::DoNotOptimize(error);
    }
    if (errorText != QLatin1String("ok"))
        state.SkipWithError("the event did not run");
}
BENCHMARK(BM_FilterEvent)->Unit(benchmark::kMicrosecond);

// Runs after evals_per_second, so it is the program's last line.
const benchfigures::Figure eventCall(20, "event_call_microseconds",
                                     [](const benchfigures::Runs &runs) {
                                         return runs.at("BM_FilterEvent").GetAdjustedRealTime();
                                     });

} // namespace
