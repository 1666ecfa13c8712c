#pragma once

// Linear barcodes as runs of dark modules, for the display list's Bars items.

#include <stdexcept>
#include <vector>

#include <QString>

#include "platform/report/Classes.h"

namespace rpt {

struct BarcodeModules
{
    struct Run
    {
        int start = 0, length = 0; // in modules
    };
    std::vector<Run> runs;
    int width = 0; // modules in all, quiet zones excluded
    QString text; // the human-readable text, check digits included
};

class BarcodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws BarcodeError with the encoder's message when data does not fit the symbology.
// calcCheckSum false means data already ends in its check digit (EAN) or carries none (Code 39,
// Interleaved 2 of 5).
BarcodeModules encodeBarcode(Symbology symbology, const QString &data, bool calcCheckSum);

} // namespace rpt
