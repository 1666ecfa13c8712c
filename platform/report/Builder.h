#pragma once

// The build algorithm behind Report::prepare: plans the layout (bands, groups, details,
// aggregates), iterates the data, measures band instances and paginates them into the display
// list. Internal to the engine.

#include <atomic>
#include <functional>

#include "platform/report/Report.h"

namespace rpt {

struct BuildInput
{
    Layout &layout; // the prepare's own clone: scripts change it
    const ReportOptions &options;
    const DataSetList &dataSets;
    const platform::rtl::FormatSettings &settings;
    std::function<double()> clock;
    const std::atomic<bool> &terminate;
    const ReportEvents &events;
    const std::vector<HostFunction> &functions;
    const UserFunctionHandler &handler;
    const DrillState &drill;
};

// Throws PrepareError; answers Terminated with the pages built so far.
PrepareResult build(const BuildInput &input);

} // namespace rpt
