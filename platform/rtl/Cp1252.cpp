/*
 * Converts between UTF-16 text and Windows-1252 bytes. Both directions pass ASCII and 0xA0-0xFF
 * through by value and share one table for 0x80-0x9F, so decoded bytes encode back to the same
 * bytes.
 */
#include "platform/rtl/Cp1252.h"

namespace platform::rtl {

namespace {

// Bytes 0x80-0x9F; the five bytes Windows leaves unassigned decode to the C1 control of the same
// value, as its converter does.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

int encodeUnit(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    // The index is the byte's offset from 0x80: U+20AC sits at 0 and gives 0x80, U+2122 sits at 25
    // and gives 0x99. U+0080 is not in the table and ends at -1.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

QByteArray toCp1252(QStringView text, bool *lossless)
{
    QByteArray out;
    out.reserve(text.size());
    bool ok = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const int b = encodeUnit(c);
        if (b >= 0) {
            out.append(static_cast<char>(b));
            continue;
        }
        ok = false;
        out.append('?');
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one replacement per code point
    }
    if (lossless)
        *lossless = ok;
    return out;
}

QString fromCp1252(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Without the unsigned cast a plain char may be negative, and the range test would miss
        // 0x80-0x9F.
        const auto b = static_cast<unsigned char>(bytes[i]);
        p[i] = (b >= 0x80 && b <= 0x9F) ? kHigh[b - 0x80] : char16_t(b);
    }
    return out;
}

} // namespace platform::rtl
