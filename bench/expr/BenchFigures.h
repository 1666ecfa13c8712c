#pragma once

#include <functional>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

// Result figures printed after all benchmarks ran, one "name: value" line each, in the order of
// their `order` key. A figure reads the runs of the benchmarks by name, so each benchmark file
// registers its own figure next to its benchmark:
//
//   static const benchfigures::Figure f(20, "event_call_microseconds", [](const auto &runs) {
//       return runs.at("BM_FilterEvent").GetAdjustedRealTime(); });
namespace benchfigures {

using Runs = std::map<std::string, benchmark::BenchmarkReporter::Run>;
using Compute = std::function<double(const Runs &)>;

struct Figure
{
    Figure(int order, std::string name, Compute compute);
};

// Runs the benchmarks selected on the command line, then prints the figures whose benchmarks ran.
int runAndPrint(int argc, char **argv);

} // namespace benchfigures
