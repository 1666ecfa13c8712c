#pragma once

#include "platform/report/export/Exporter.h"

class QPrinter;

namespace rpt {

// Prints the selected pages `copies` times (collated) on an already configured printer. Each
// page's paper and orientation become the printer's page layout, with zero margins, before the
// page starts, so mixed paper prints as prepared. Answers the number of sheets started; throws
// ExportError when the printer cannot be opened.
int print(const PreparedReport &report, QPrinter &printer, const PageSelection &pages = {},
          int copies = 1);

} // namespace rpt
