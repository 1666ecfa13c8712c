#pragma once

// One fuzz input through the report XML reader, as the bytes of a ".bir" file (first byte even)
// or as the text of a user configuration (first byte odd). Invariants: no crash or sanitizer
// report; a refusal is an ERttiError and nothing else; what loads writes a text that loads again
// and writes the same text.

#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "core/Ostrivo/UBIConfigUsuario.h"
#include "core/Ostrivo/UBIReport.h"
#include "core/Ostrivo/UBIReportXML.h"
#include "platform/rtl/Cp1252.h"

namespace reportxmlfuzz {

template<class Load, class Write> void roundTrip(Load load, Write write, const QString &text)
{
    QString first;
    try {
        first = write(*load(text));
    } catch (const platform::rtti::ERttiError &) {
        return;
    }
    // What was read once must read again, and then stay as it is.
    if (write(*load(first)) != first)
        std::abort();
}

inline void fuzzOne(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || size > 256 * 1024)
        return;
    ostrivo::RegisterReportClasses();
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        try {
            auto report = ostrivo::ReportFromBirBytes(bytes);
            roundTrip([](const QString &t) { return ostrivo::GetReportFromXml(t); },
                      [](ostrivo::TBIReport &r) { return ostrivo::GetXmlFromReport(r); },
                      ostrivo::GetXmlFromReport(*report));
        } catch (const platform::rtti::ERttiError &) {
        }
    } else {
        roundTrip(
            [](const QString &t) { return ostrivo::GetConfigUsuarioFromXml(t); },
            [](const ostrivo::TBIConfigUsuario &c) { return ostrivo::GetXmlFromConfigUsuario(c); },
            platform::rtl::fromCp1252(bytes));
    }
}

} // namespace reportxmlfuzz
