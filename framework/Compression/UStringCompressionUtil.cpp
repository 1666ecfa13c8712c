/*
 * Wraps the C-style exports of the compression library for callers that work with QString. Each
 * call copies its arguments into library strings, runs the export, takes ownership of the strings
 * it hands back, and turns any status other than BR_OK into EBrassikError with the library's
 * message. Decompression also passes a character limit, read from the environment on every call
 * unless the caller gives one.
 */
#include "framework/Compression/UStringCompressionUtil.h"

#include "compat/brassik.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace framework {
namespace {

struct BrStrRelease
{
    void operator()(BrChar *str) const { BrStrFree(str); }
};
using OwnedBrStr = std::unique_ptr<BrChar, BrStrRelease>;

OwnedBrStr toBrStr(const QString &text)
{
    // The length is passed in UTF-16 units, so a character outside the basic plane, such as an
    // emoji, counts as two.
    BrStr str = BrStrAlloc(reinterpret_cast<const BrChar *>(text.utf16()),
                           static_cast<uint32_t>(text.size()));
    if (!str)
        throw std::bad_alloc();
    return OwnedBrStr(str);
}

QString fromBrStr(const BrChar *str)
{
    return str ? QString(reinterpret_cast<const QChar *>(str), BrStrLen(str)) : QString();
}

using TextExport = BrStatus (*)(const BrChar *, BrStr *, BrStr *);

QString callText(TextExport fn, const QString &text)
{
    const OwnedBrStr arg = toBrStr(text);
    BrStr result = nullptr;
    BrStr error = nullptr;
    const BrStatus status = fn(arg.get(), &result, &error);
    // Both results get an owner before the status is checked, so the throw below releases them
    // too. The raw pointers stay readable until the function returns.
    const OwnedBrStr ownedResult(result), ownedError(error);
    if (status != BR_OK)
        throw EBrassikError(status, fromBrStr(error));
    return fromBrStr(result);
}

} // namespace

EBrassikError::EBrassikError(int status, const QString &message)
    : std::runtime_error(message.toStdString()), m_status(status), m_message(message)
{
}

bool WriteHexToFile(const QString &fileName, const QString &hex)
{
    const OwnedBrStr name = toBrStr(fileName);
    const OwnedBrStr text = toBrStr(hex);
    int32_t exists = 0;
    BrStr error = nullptr;
    const BrStatus status = WriteHexToFileD2006(name.get(), text.get(), &exists, &error);
    const OwnedBrStr ownedError(error);
    if (status != BR_OK)
        throw EBrassikError(status, fromBrStr(error));
    return exists != 0;
}

QString CompressString(const QString &text)
{
    return callText(ComprimirD2006, text);
}

qsizetype MaxDecompressedChars()
{
    static constexpr const char *kSetting = "OSTRIVO_MAX_TEXT_CHARS";
    // Only an absent variable selects the default. One that is set but blank goes on to the parse,
    // fails it and throws.
    if (!qEnvironmentVariableIsSet(kSetting))
        return BR_DEFAULT_MAX_CHARS;
    const QByteArray value = qgetenv(kSetting).trimmed();
    bool ok = false;
    const qulonglong n = value.toULongLong(&ok, 10);
    if (!ok || n < 1 || n > UINT32_MAX)
        throw std::invalid_argument(std::string("The setting ") + kSetting
                                    + " must be a whole number of characters from 1 to "
                                      "4294967295");
    return qsizetype(n);
}

QString DecompressString(const QString &text, qsizetype maxChars)
{
    const OwnedBrStr arg = toBrStr(text);
    // Clamping comes before the narrowing cast: 4294967296 would otherwise wrap to 0, and -1 to
    // the largest limit. A negative limit becomes 0.
    const auto limit = static_cast<uint32_t>(std::clamp<qsizetype>(maxChars, 0, UINT32_MAX));
    BrStr result = nullptr;
    BrStr error = nullptr;
    const BrStatus status = DescomprimirLimiteD2006(arg.get(), limit, &result, &error);
    const OwnedBrStr ownedResult(result), ownedError(error);
    if (status != BR_OK)
        throw EBrassikError(status, fromBrStr(error));
    return fromBrStr(result);
}

QString DecompressString(const QString &text)
{
    return DecompressString(text, MaxDecompressedChars());
}

bool IsCompressedString(const QString &text)
{
    return text.size() >= 3 && text[0] == u'B' && text[1] == u'Z';
}

} // namespace framework
