#pragma once

// The texts of a pivot as its view and its exports show them: header values, "<value> Total"
// (or the custom total's type) and "Grand Total" lines, and the cells through the data fields'
// formats (a variation as a number with "%" for the percentages).

#include "platform/grid/data/Pivot.h"
#include "platform/rtl/FormatSettings.h"

#include <QString>

namespace platform::grid {

QString pivotValueText(const Variant &value, const platform::rtl::FormatSettings &fs);
// The name of a summary type as total lines show it ("Sum", "StdDevP"...).
QString pivotSummaryTypeName(PivotSummaryType type);
// A whole line: its values joined by " / ", or its total's name, or "Grand Total".
QString pivotLineText(const PivotResult &pivot, PivotAxis axis, int line,
                      const platform::rtl::FormatSettings &fs);
// The row header of a row line under a row field's level. Without `repeat` a value shows only
// on the first line it heads.
QString pivotRowHeader(const PivotResult &pivot, int line, int level, bool repeat,
                       const platform::rtl::FormatSettings &fs);
// A data column's header: the column line's text, with the data field's caption when the pivot
// has several data fields.
QString pivotColumnHeader(const PivotResult &pivot, int columnLine, int dataField,
                          const platform::rtl::FormatSettings &fs);
QString pivotCellText(const PivotResult &pivot, int rowLine, int columnLine, int dataField,
                      const platform::rtl::FormatSettings &fs);

} // namespace platform::grid
