#pragma once

// One fuzz input through the report engine's layout reader. Invariants: no crash or sanitizer
// report; a refusal is a LayoutError and nothing else; what loads saves a canonical text that
// loads again and saves byte for byte the same.

#include <cstdint>
#include <cstdlib>

#include "platform/report/Layout.h"

namespace layoutfuzz {

inline void fuzzOne(const std::uint8_t *data, std::size_t size)
{
    if (size > 256 * 1024)
        return;
    QByteArray first;
    try {
        first = rpt::Layout::fromXml(
                    QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)))
                    .toXml();
    } catch (const rpt::LayoutError &) {
        return;
    }
    if (rpt::Layout::fromXml(first).toXml() != first)
        std::abort();
}

} // namespace layoutfuzz
