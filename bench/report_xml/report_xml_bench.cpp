// Write and read of a large report definition (200 filters, 20 queries) in its XML form and
// through the compressed "BZ" form. Prints the figures last as "name: value" lines.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "core/Ostrivo/UBIFiltrosComp.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"

using namespace ostrivo;
using platform::rtl::Variant;

namespace {

std::unique_ptr<TBIReport> bigReport()
{
    RegisterReportClasses();
    auto r = std::make_unique<TBIReport>();
    r->CriaNovoUID();
    r->Configs()->SetDescricao("Informe de prueba con muchos filtros");
    TBIRegFiltros &reg = TBIRegFiltros::Reg();
    for (int i = 0; i < 200; ++i) {
        TBIFiltro *f = r->Filtros()->AddFiltro(*reg.GetItem(i % reg.Count()));
        f->SetDescricao(QString("Filtro número %1").arg(i));
        f->SetValorPadrao(Variant(i));
    }
    for (int q = 0; q < 20; ++q) {
        TBIQuerie *query = q == 0 ? r->GetMainQuerie() : r->Queries()->AddQuerie()->Querie();
        query->SetNome(QString("q%1").arg(q));
        for (int l = 0; l < 10; ++l)
            query->SQL()->Add(
                QString("select a%1, b%1 from tabela_%2 where x = :v%1").arg(l).arg(q));
        for (int c = 0; c < 10; ++c)
            query->Campos()
                ->AddCampo(QString("CAMPO_%1").arg(c))
                ->TipoCampo()
                ->RecriaOpcao(TBITipo(c % 5));
    }
    return r;
}

const std::unique_ptr<TBIReport> &report()
{
    static const auto r = bigReport();
    return r;
}

void BM_XmlWrite(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetXmlFromReport(*report()));
}

void BM_XmlRead(benchmark::State &state)
{
    const QString xml = GetXmlFromReport(*report());
    for (auto _ : state)
        benchmark::DoNotOptimize(GetReportFromXml(xml));
}

void BM_BzRoundTrip(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReportFromStoredText(ReportToStoredText(*report())));
}

BENCHMARK(BM_XmlWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BzRoundTrip)->Unit(benchmark::kMillisecond);

template<class F> double averageMs(int runs, F f)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        f();
    const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    return d.count() / runs;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const QString xml = GetXmlFromReport(*report());
    const double write
        = averageMs(20, [] { benchmark::DoNotOptimize(GetXmlFromReport(*report())); });
    const double read = averageMs(20, [&] { benchmark::DoNotOptimize(GetReportFromXml(xml)); });
    const double bz = averageMs(
        10, [] { benchmark::DoNotOptimize(ReportFromStoredText(ReportToStoredText(*report()))); });
    std::printf("xml_chars: %lld\n", static_cast<long long>(xml.size()));
    std::printf("xml_write_ms: %.3f\n", write);
    std::printf("xml_read_ms: %.3f\n", read);
    std::printf("bz_roundtrip_ms: %.3f\n", bz);
    return 0;
}
