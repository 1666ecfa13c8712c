#pragma once

#include <QString>

#include "platform/report/Classes.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variant.h"

namespace rpt {

// The text of a value under a memo's display format. Number formats are printf style ("%2.2n",
// "%d") or picture style ("#,##0.00"); dates and times use the date tokens; Boolean takes
// "No,Yes". Null prints empty text, as does zero with hideZeros. Throws on a format the value
// cannot take (the caller names the memo).
QString formatValue(const platform::rtl::Variant &value, FormatKind kind, const QString &format,
                    bool hideZeros, const platform::rtl::FormatSettings &fs);

} // namespace rpt
