#include "platform/grid/data/PivotText.h"

#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/NumberText.h"

#include <QStringList>

namespace platform::grid {

namespace {

QString totalName(const PivotResult &pivot, PivotAxis axis, const PivotLine &line,
                  const platform::rtl::FormatSettings &fs)
{
    const QString value = pivotValueText(pivot.nodes(axis)[size_t(line.node)].value, fs);
    return value + QLatin1Char(' ')
        + (line.automaticTotal ? QStringLiteral("Total") : pivotSummaryTypeName(line.totalType));
}

bool sameKey(const Variant &a, const Variant &b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return compareValues(a, b) == 0 && a.toString() == b.toString();
}

} // namespace

QString pivotValueText(const Variant &value, const platform::rtl::FormatSettings &fs)
{
    if (value.isNull())
        return QString();
    if (value.isDateTime())
        return platform::rtl::DateTimeToStr(value.dateTimeValue(), fs);
    return value.toString(fs);
}

QString pivotSummaryTypeName(PivotSummaryType type)
{
    static const char *const names[] = {"Count",  "Sum",     "Min",      "Max",       "Average",
                                        "StdDev", "StdDevP", "Variance", "VarianceP", "Custom"};
    return QString::fromLatin1(names[int(type)]);
}

QString pivotLineText(const PivotResult &pivot, PivotAxis axis, int line,
                      const platform::rtl::FormatSettings &fs)
{
    const PivotLine &l = pivot.lines(axis).at(size_t(line));
    if (l.kind == PivotLineKind::GrandTotal)
        return QStringLiteral("Grand Total");
    if (l.kind == PivotLineKind::Total)
        return totalName(pivot, axis, l, fs);
    QStringList parts;
    for (const Variant &v : pivot.path(axis, l.node))
        parts << pivotValueText(v, fs);
    return parts.join(QStringLiteral(" / "));
}

QString pivotRowHeader(const PivotResult &pivot, int line, int level, bool repeat,
                       const platform::rtl::FormatSettings &fs)
{
    const PivotLine &row = pivot.lines(PivotAxis::Rows).at(size_t(line));
    if (row.kind == PivotLineKind::GrandTotal)
        return level == 0 ? QStringLiteral("Grand Total") : QString();
    if (row.kind == PivotLineKind::Total)
        return level == row.level ? totalName(pivot, PivotAxis::Rows, row, fs) : QString();
    const std::vector<Variant> path = pivot.path(PivotAxis::Rows, row.node);
    if (level >= int(path.size()))
        return QString();
    if (!repeat && line > 0) {
        const PivotLine &above = pivot.lines(PivotAxis::Rows)[size_t(line - 1)];
        if (above.kind == PivotLineKind::Value) {
            const std::vector<Variant> prev = pivot.path(PivotAxis::Rows, above.node);
            bool same = int(prev.size()) > level;
            for (int i = 0; same && i <= level; ++i)
                same = sameKey(prev[size_t(i)], path[size_t(i)]);
            if (same)
                return QString();
        }
    }
    return pivotValueText(path[size_t(level)], fs);
}

QString pivotColumnHeader(const PivotResult &pivot, int columnLine, int dataField,
                          const platform::rtl::FormatSettings &fs)
{
    QString text = pivotLineText(pivot, PivotAxis::Columns, columnLine, fs);
    if (pivot.dataFields().size() > 1)
        text += QLatin1Char('\n')
            + pivot.spec().fields[size_t(pivot.dataFields()[size_t(dataField)])].caption;
    return text;
}

QString pivotCellText(const PivotResult &pivot, int rowLine, int columnLine, int dataField,
                      const platform::rtl::FormatSettings &fs)
{
    const Variant v = pivot.cell(rowLine, columnLine, dataField);
    if (v.isNull())
        return QString();
    const PivotField &f = pivot.spec().fields[size_t(pivot.dataFields()[size_t(dataField)])];
    if (f.variation != SummaryVariation::None)
        return platform::rtl::FormatFloat(f.format.isEmpty() ? QStringLiteral("0.00") : f.format,
                                          v.toDouble(), fs)
            + (f.variation == SummaryVariation::Absolute ? QString() : QStringLiteral(" %"));
    return summaryText(v, f.format, fs);
}

} // namespace platform::grid
