#pragma once

// Running totals of one column over a set of rows, shared by the grid's summaries and the pivot's
// cells. They merge, so a group's totals come from its subgroups' without another pass.

#include "platform/grid/data/DataModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::grid {

enum class PivotSummaryType {
    Count,
    Sum,
    Min,
    Max,
    Average,
    StdDev,
    StdDevP,
    Variance,
    VarianceP,
    Custom
};

struct Accumulator
{
    int64_t records = 0; // rows, Null values included
    int64_t count = 0; // non-Null values
    double sum = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double mean = 0; // Welford's running mean and sum of squared deviations
    double m2 = 0;

    void addNull() { ++records; }
    void add(double v, bool withDeviation)
    {
        ++records;
        ++count;
        sum += v;
        min = std::min(min, v);
        max = std::max(max, v);
        if (withDeviation) {
            const double d = v - mean;
            mean += d / double(count);
            m2 += d * (v - mean);
        }
    }
    void merge(const Accumulator &o)
    {
        if (o.count > 0) {
            const int64_t n = count + o.count;
            const double d = o.mean - mean;
            m2 += o.m2 + d * d * double(count) * double(o.count) / double(n);
            mean += d * double(o.count) / double(n);
            count = n;
            sum += o.sum;
            min = std::min(min, o.min);
            max = std::max(max, o.max);
        }
        records += o.records;
    }
    double variance(bool population) const { return m2 / double(population ? count : count - 1); }
};

// A summary of an accumulator, the same for grid and pivot: Null where there is no value
// (a sample variance of one value included); Count counts records, Nulls included. `column`
// decides how min, max and average read back (text through its keys, dates as dates); Custom
// is the caller's and gives Null here.
Variant summarize(const Accumulator &acc, PivotSummaryType type, const Column &column);

} // namespace platform::grid
