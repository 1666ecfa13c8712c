#include "bench/expr/BenchFigures.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace benchfigures {
namespace {

struct Entry
{
    int order;
    std::string name;
    Compute compute;
};

std::vector<Entry> &registry()
{
    static std::vector<Entry> entries;
    return entries;
}

// Shows the usual table and keeps every run for the figures.
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    // Plain text: the figure lines printed after the table must read exactly "name: value".
    CollectingReporter() : ConsoleReporter(OO_Tabular) { }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                collected[r.benchmark_name()] = r;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    Runs collected;
};

} // namespace

Figure::Figure(int order, std::string name, Compute compute)
{
    registry().push_back({order, std::move(name), std::move(compute)});
}

int runAndPrint(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::vector<Entry> entries = registry();
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry &a, const Entry &b) { return a.order < b.order; });
    std::fflush(stdout);
    for (const Entry &e : entries) {
        try {
            const double v = e.compute(reporter.collected);
            // Large rates as whole numbers, small times with three decimals.
            std::printf(v >= 1000 ? "%s: %.0f\n" : "%s: %.3f\n", e.name.c_str(), v);
        } catch (const std::out_of_range &) {
            // Its benchmark was filtered out of this run.
        }
    }
    return 0;
}

} // namespace benchfigures
