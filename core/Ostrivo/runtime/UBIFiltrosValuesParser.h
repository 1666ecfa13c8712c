#pragma once

// Moving saved filter values (TBIFiltrosValues of a user configuration) to and from the filter
// parser of an opened report. They live here rather than on TBIFiltrosValues because the stored
// model sits below the parser.

namespace ostrivo {

class TBIFiltrosParser;
class TBIFiltrosValues;

// Empties values and adds one entry per parser item, in the parser's order.
void GetValuesFrom(TBIFiltrosValues &values, const TBIFiltrosParser &parser);
// Applies each entry to the parser item of the same caption (without regard to case); entries
// whose filter the report no longer has are skipped. A filter whose default is the 8-bit text
// ".DataBanco" gets the database's current date instead of the saved one.
void SetValuesTo(const TBIFiltrosValues &values, TBIFiltrosParser &parser);

} // namespace ostrivo
