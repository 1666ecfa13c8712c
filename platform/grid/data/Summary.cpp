#include "platform/grid/data/Summary.h"

#include <cmath>

namespace platform::grid {

Variant summarize(const Accumulator &acc, PivotSummaryType type, const Column &column)
{
    if (acc.records == 0)
        return Variant::null();
    if (type == PivotSummaryType::Count)
        return Variant::fromInteger(acc.records);
    if (acc.count == 0 || type == PivotSummaryType::Custom)
        return Variant::null();
    const bool text = column.kind() == ColumnKind::Text;
    auto asColumnValue = [&](double v) -> Variant {
        switch (column.kind()) {
        case ColumnKind::Integer:
            return Variant::fromInteger(int64_t(v));
        case ColumnKind::Float:
            return Variant(v);
        case ColumnKind::DateTime:
            return Variant::fromDateTime(v);
        case ColumnKind::Boolean:
            return Variant(v != 0);
        case ColumnKind::Text:
            return column.keys(false).values.at(size_t(v));
        }
        return Variant::null();
    };
    switch (type) {
    case PivotSummaryType::Sum:
        if (text)
            return Variant::null();
        return column.kind() == ColumnKind::Integer || column.kind() == ColumnKind::Boolean
            ? Variant::fromInteger(int64_t(acc.sum))
            : Variant(acc.sum);
    case PivotSummaryType::Min:
        return asColumnValue(acc.min);
    case PivotSummaryType::Max:
        return asColumnValue(acc.max);
    case PivotSummaryType::Average:
        if (text)
            return Variant::null();
        return column.kind() == ColumnKind::DateTime
            ? Variant::fromDateTime(acc.sum / double(acc.count))
            : Variant(acc.sum / double(acc.count));
    case PivotSummaryType::Variance:
    case PivotSummaryType::StdDev:
        if (text || acc.count < 2)
            return Variant::null();
        return Variant(type == PivotSummaryType::StdDev ? std::sqrt(acc.variance(false))
                                                        : acc.variance(false));
    case PivotSummaryType::VarianceP:
    case PivotSummaryType::StdDevP:
        if (text)
            return Variant::null();
        return Variant(type == PivotSummaryType::StdDevP ? std::sqrt(acc.variance(true))
                                                         : acc.variance(true));
    case PivotSummaryType::Count:
    case PivotSummaryType::Custom:
        break;
    }
    return Variant::null();
}

} // namespace platform::grid
