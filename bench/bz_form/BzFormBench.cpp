// "BZ" form through the library's exports against plain libbz2 on the same 10 MB of text.
// Prints, last, bz_compress_ratio and bz_decompress_ratio (library time / plain libbz2 time).
#include "compat/brassik.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t kTextSize = 10 * 1024 * 1024;

// Report-like text: words, numbers, accented letters (all in Latin-1, so byte == character).
std::string makeText()
{
    static const char *words[] = {"SELECT",     "cliente", "fecha", "valor",  "Relat\xF3rio",
                                  "a\xE7\xE3o", "total",   "FROM",  "pedido", "<Field Name=\""};
    std::mt19937 rng(42);
    std::string text;
    text.reserve(kTextSize + 32);
    while (text.size() < kTextSize) {
        text += words[rng() % 10];
        text += (rng() % 8 == 0) ? "\r\n" : " ";
        if (rng() % 5 == 0)
            text += std::to_string(rng() % 100000);
    }
    text.resize(kTextSize);
    return text;
}

struct Fixture
{
    std::string bytes;
    BrStr text = nullptr;
    BrStr packed = nullptr;
    std::string rawPacked;

    Fixture() : bytes(makeText())
    {
        std::u16string wide(bytes.begin(), bytes.end());
        for (size_t i = 0; i < bytes.size(); ++i)
            wide[i] = char16_t(static_cast<unsigned char>(bytes[i]));
        text = BrStrAlloc(wide.data(), static_cast<uint32_t>(wide.size()));
        if (ComprimirD2006(text, &packed, nullptr) != BR_OK)
            throw std::runtime_error("compression failed");
        rawPacked.resize(bytes.size() + bytes.size() / 100 + 600);
        unsigned size = static_cast<unsigned>(rawPacked.size());
        if (BZ2_bzBuffToBuffCompress(rawPacked.data(), &size, bytes.data(),
                                     static_cast<unsigned>(bytes.size()), 9, 0, 0)
            != BZ_OK)
            throw std::runtime_error("raw compression failed");
        rawPacked.resize(size);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void OursCompress(benchmark::State &state)
{
    BrStr result = nullptr;
    for (auto _ : state) {
        if (ComprimirD2006(fixture().text, &result, nullptr) != BR_OK)
            state.SkipWithError("ComprimirD2006 failed");
        benchmark::DoNotOptimize(result);
    }
    BrStrFree(result);
}

void RawCompress(benchmark::State &state)
{
    const std::string &in = fixture().bytes;
    std::string out(in.size() + in.size() / 100 + 600, '\0');
    for (auto _ : state) {
        unsigned size = static_cast<unsigned>(out.size());
        if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char *>(in.data()),
                                     static_cast<unsigned>(in.size()), 9, 0, 0)
            != BZ_OK)
            state.SkipWithError("BZ2_bzBuffToBuffCompress failed");
        benchmark::DoNotOptimize(out.data());
    }
}

void OursDecompress(benchmark::State &state)
{
    BrStr result = nullptr;
    for (auto _ : state) {
        if (DescomprimirD2006(fixture().packed, &result, nullptr) != BR_OK)
            state.SkipWithError("DescomprimirD2006 failed");
        benchmark::DoNotOptimize(result);
    }
    BrStrFree(result);
}

void RawDecompress(benchmark::State &state)
{
    std::string &in = fixture().rawPacked;
    std::string out(kTextSize, '\0');
    for (auto _ : state) {
        unsigned size = static_cast<unsigned>(out.size());
        if (BZ2_bzBuffToBuffDecompress(out.data(), &size, in.data(),
                                       static_cast<unsigned>(in.size()), 0, 0)
            != BZ_OK)
            state.SkipWithError("BZ2_bzBuffToBuffDecompress failed");
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(RawCompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(OursCompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(RawDecompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(OursDecompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Console output as usual, plus the best time per iteration of each benchmark over its
// repetitions: on a shared machine the minimum is the figure least disturbed by others.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text: the figure lines printed after the table must read exactly "name: value".
    RecordingReporter() : ConsoleReporter(OO_Tabular) { }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto [it, fresh]
                = times.emplace(run.run_name.function_name, run.GetAdjustedRealTime());
            if (!fresh)
                it->second = std::min(it->second, run.GetAdjustedRealTime());
        }
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    // Repetitions in random order spread outside disturbances over both sides of each ratio;
    // options given on the command line come later and win.
    std::vector<char *> args {argv[0], const_cast<char *>("--benchmark_repetitions=5"),
                              const_cast<char *>("--benchmark_enable_random_interleaving=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    fixture(); // build the text outside the timings
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto ratio = [&](const char *ours, const char *raw) {
        const auto o = reporter.times.find(ours), r = reporter.times.find(raw);
        return o == reporter.times.end() || r == reporter.times.end() ? -1.0
                                                                      : o->second / r->second;
    };
    std::printf("bz_compress_ratio: %.3f\n", ratio("OursCompress", "RawCompress"));
    std::printf("bz_decompress_ratio: %.3f\n", ratio("OursDecompress", "RawDecompress"));
    return 0;
}
