#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace platform::rtl {

// Windows-1252, the ANSI code page of the stored 8-bit texts. Characters without a byte become
// "?" (one per code point); *lossless tells whether any did.
QByteArray toCp1252(QStringView text, bool *lossless = nullptr);
// Every byte decodes; the five unassigned bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D give U+0081 etc.
QString fromCp1252(QByteArrayView bytes);

} // namespace platform::rtl
