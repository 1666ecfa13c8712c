// How loading a report definition grows with its size (1,000, 10,000 and 100,000 variables and
// as many filters, a tenth of them lookup lists following a master), and the cost of breaking a
// 10,000-character word into lines. Prints the figures last as "name: value" lines:
// load_growth is the time at 100,000 over the time at 10,000 (linear would be 10).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include <sched.h>

#include <QGuiApplication>

#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "platform/report/Fonts.h"
#include "platform/rtl/Allocator.h"

using namespace ostrivo;

namespace {

// The compact text a definition of that size reads from: elements the reader does not find keep
// their defaults, so the text stays within the reader's size cap even at 100,000 of each.
QString definition(int n)
{
    QString xml;
    xml.reserve(n * 200);
    xml += "<?xml version=\"1.0\" encoding=\"Latin1\"?>\r\n<BIREPORT>\r\n";
    xml += "  <Filtros TYPE=\"TBIFiltros\">\r\n";
    for (int i = 0; i < n; ++i) {
        if (i % 10 == 9)
            xml += QString("    <BIFiltro TYPE=\"TBIFiltroCompLista\"><Caption>Filtro&#20;%1"
                           "</Caption><Mestre>Filtro&#20;%2</Mestre></BIFiltro>\r\n")
                       .arg(i)
                       .arg(i - 1);
        else
            xml += QString("    <BIFiltro TYPE=\"TBIFiltroCompTextEdit\"><Caption>Filtro&#20;%1"
                           "</Caption></BIFiltro>\r\n")
                       .arg(i);
    }
    xml += "  </Filtros>\r\n  <Variaveis TYPE=\"TBIVariaveis\">\r\n";
    for (int i = 0; i < n; ++i)
        xml += QString("    <BIVariavel TYPE=\"TBIVariavel\"><Nome>variavel_%1</Nome>"
                       "<OrigemDosDados>voAplicacao</OrigemDosDados></BIVariavel>\r\n")
                   .arg(i);
    xml += "  </Variaveis>\r\n</BIREPORT>\r\n";
    return xml;
}

const QString &definitionOf(int n)
{
    static std::map<int, QString> texts;
    auto it = texts.find(n);
    if (it == texts.end())
        it = texts.emplace(n, definition(n)).first;
    return it->second;
}

void load(int n)
{
    auto r = GetReportFromXml(definitionOf(n));
    if (r->Variaveis()->Count() != n || r->Filtros()->Count() != n)
        std::abort();
}

QString longWord(int n)
{
    const QString alphabet
        = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QString word;
    word.reserve(n);
    for (int i = 0; i < n; ++i)
        word += alphabet[(i * 7 + i / 64) % alphabet.size()];
    return word;
}

std::vector<rpt::TextLine> wrap(const QString &word)
{
    rpt::TextStyle style;
    style.requestedFamily = QStringLiteral("Arial");
    style.family = rpt::resolveFamily(style.requestedFamily);
    rpt::TextBox box;
    box.width = 150; // a typical column
    box.height = 18;
    return rpt::layoutText(word, style, box);
}

void BM_Load(benchmark::State &state)
{
    for (auto _ : state)
        load(int(state.range(0)));
}

void BM_Wrap10kWord(benchmark::State &state)
{
    const QString word = longWord(10000);
    for (auto _ : state)
        benchmark::DoNotOptimize(wrap(word));
}

BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wrap10kWord)->Unit(benchmark::kMillisecond);

template<class F> double timeMs(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    const std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - start;
    return d.count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void pinToCurrentProcessor()
{
    const int cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (cpu < 0 || sched_setaffinity(0, sizeof set, &set) != 0)
        std::fprintf(stderr, "load_scale: the thread could not be kept on one processor\n");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::rtl::ConfigureAllocator(); // as the programs that load definitions do
    QGuiApplication app(argc, argv);
    RegisterReportClasses();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The thread stays on one processor: a move to another one empties the caches under a
    // run, which falls on the long run at 100,000 more often than on the short ones and says
    // nothing about loading. Rounds alternate the sizes, so that a busy moment of the machine
    // does not fall on one size only. Within a round a size first runs once unmeasured (the
    // allocator takes back the memory it returned since), then several times in a row, as a
    // service loads definitions one after another; each size reports the median of its runs,
    // and the growth is the median over the rounds of the round's own quotient, so that both
    // times of a quotient are taken under the same conditions.
    pinToCurrentProcessor();
    const int sizes[3] = {1000, 10000, 100000};
    std::vector<double> runs[3], growths;
    for (int round = 0; round < 7; ++round) {
        double roundMedian[3];
        for (int i = 0; i < 3; ++i) {
            load(sizes[i]);
            std::vector<double> mine;
            for (int run = 0; run < (i == 2 ? 2 : 6); ++run)
                mine.push_back(timeMs([&] { load(sizes[i]); }));
            runs[i].insert(runs[i].end(), mine.begin(), mine.end());
            roundMedian[i] = median(mine);
        }
        growths.push_back(roundMedian[2] / roundMedian[1]);
    }
    std::vector<double> wraps;
    const QString word = longWord(10000);
    for (int run = 0; run < 21; ++run)
        wraps.push_back(timeMs([&] { benchmark::DoNotOptimize(wrap(word)); }));

    const double load1k = median(runs[0]), load10k = median(runs[1]), load100k = median(runs[2]);
    std::printf("load_1000_ms: %.3f\n", load1k);
    std::printf("load_10000_ms: %.3f\n", load10k);
    std::printf("load_100000_ms: %.3f\n", load100k);
    std::printf("load_growth: %.2f\n", median(growths));
    std::printf("wrap_10k_word_ms: %.3f\n", median(wraps));
    return 0;
}
