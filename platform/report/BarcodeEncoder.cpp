/*
 * Encodes text as a linear barcode with the zint library and returns its bars as runs of dark
 * modules, with the total width and the readable text. The symbology and the check digit choice
 * are first mapped to zint's settings; wrong EAN lengths and zint errors end in a BarcodeError.
 */
#include "platform/report/BarcodeEncoder.h"

#include <memory>

#include <zint.h>

namespace rpt {

namespace {

// Lets unique_ptr free the symbol on each way out, the throws included.
struct SymbolDeleter
{
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

// A row packs eight modules to a byte, lowest bit first: column 10 is bit 2 of byte 1.
bool moduleSet(const zint_symbol &s, int row, int col)
{
    return (s.encoded_data[row][col >> 3] >> (col & 7)) & 1;
}

} // namespace

BarcodeModules encodeBarcode(Symbology symbology, const QString &data, bool calcCheckSum)
{
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol)
        throw BarcodeError("out of memory");
    QString input = data;
    switch (symbology) {
    case Symbology::Code128:
        symbol->symbology = BARCODE_CODE128;
        break;
    case Symbology::EAN13:
    case Symbology::EAN8: {
        // The checking variant verifies a check digit given with the data.
        symbol->symbology = calcCheckSum ? BARCODE_EANX : BARCODE_EANX_CHK;
        // Counted without the check digit: EAN-13 takes 12 digits when zint adds it and 13 when
        // the caller supplies it.
        const qsizetype digits = symbology == Symbology::EAN13 ? 12 : 7;
        const qsizetype expected = calcCheckSum ? digits : digits + 1;
        if (input.size() != expected)
            throw BarcodeError(QStringLiteral("%1 needs %2 digits, got '%3'")
                                   .arg(symbology == Symbology::EAN13 ? QStringLiteral("EAN-13")
                                                                      : QStringLiteral("EAN-8"))
                                   .arg(expected)
                                   .arg(data)
                                   .toStdString());
        break;
    }
    case Symbology::Code39:
        symbol->symbology = BARCODE_CODE39;
        symbol->option_2 = calcCheckSum ? 1 : 0;
        break;
    case Symbology::Interleaved2of5:
        symbol->symbology = BARCODE_C25INTER;
        symbol->option_2 = calcCheckSum ? 1 : 0;
        break;
    }
    const QByteArray bytes = input.toUtf8();
    const int rc
        = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                          int(bytes.size()));
    // Codes below ZINT_ERROR are warnings, and the symbol is still usable.
    if (rc >= ZINT_ERROR)
        throw BarcodeError(symbol->errtxt);
    BarcodeModules out;
    out.width = symbol->width;
    out.text = QString::fromUtf8(reinterpret_cast<const char *>(symbol->text));
    // Linear symbols: every row is the same, the first one says it all.
    int col = 0;
    // Gaps are skipped and dark stretches collected: modules 1 1 0 1 give the runs {0, 2} and {3,
    // 1}.
    while (col < symbol->width) {
        if (!moduleSet(*symbol, 0, col)) {
            ++col;
            continue;
        }
        const int start = col;
        while (col < symbol->width && moduleSet(*symbol, 0, col))
            ++col;
        out.runs.push_back({start, col - start});
    }
    return out;
}

} // namespace rpt
