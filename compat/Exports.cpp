// The exports: each turns its arguments into views, runs the work and catches every failure,
// so that only a status and a message cross the boundary.
#include "compat/BrString.h"
#include "compat/BrassikError.h"
#include "compat/BzForm.h"
#include "compat/Cp1252.h"
#include "compat/HexFile.h"
#include "compat/LineCipher.h"

#include <new>

using namespace brassik;

namespace {

// Stores `value` in the caller's variable after freeing what it held.
void store(BrStr *target, BrStrPtr value)
{
    // The new value is complete before this runs, so failed work leaves *target as it was, and the
    // input may be the very string held there. *target must be null or a string of this library,
    // since it is freed here.
    BrStrFree(*target);
    *target = value.release();
}

void storeError(BrStr *error, const std::u16string &message)
{
    if (!error)
        return;
    // Without memory the message is lost, the status still tells the failure.
    BrStr text = BrStrAlloc(message.data(), static_cast<uint32_t>(message.size()));
    // The old message is freed only once its replacement exists.
    if (text) {
        BrStrFree(*error);
        *error = text;
    }
}

// Runs the work and maps what it throws to a status. On success *error is not touched, so an older
// message stays in it and only the status tells the outcome.
template<typename Work> BrStatus guarded(BrStr *error, Work &&work)
{
    // The order of the handlers matters: BrassikError and std::bad_alloc both derive from
    // std::exception, and placed after that handler they would end as BR_ERR_INTERNAL.
    try {
        work();
        return BR_OK;
    } catch (const BrassikError &e) {
        storeError(error, fromCp1252(e.what()));
        return e.status();
    } catch (const std::bad_alloc &) {
        storeError(error, u"Out of memory");
        return BR_ERR_MEMORY;
    } catch (const std::exception &e) {
        storeError(error, fromCp1252(e.what()));
        return BR_ERR_INTERNAL;
    } catch (...) {
        storeError(error, u"Unknown error");
        return BR_ERR_INTERNAL;
    }
}

BrStatus missingResult(BrStr *error)
{
    storeError(error, u"No result variable given");
    return BR_ERR_ARGUMENT;
}

} // namespace

extern "C" {

BRASSIK_API BrStatus ComprimirD2006(const BrChar *text, BrStr *result, BrStr *error)
{
    if (!result)
        return missingResult(error);
    return guarded(error, [&] { store(result, compressToBzForm(viewOf(text))); });
}

BRASSIK_API BrStatus DescomprimirD2006(const BrChar *text, BrStr *result, BrStr *error)
{
    if (!result)
        return missingResult(error);
    return guarded(error,
                   [&] { store(result, decompressBzForm(viewOf(text), BR_DEFAULT_MAX_CHARS)); });
}

// maxChars bounds the decoded BZ form only; other text passes at any length. With 0, only a form
// that decodes to nothing succeeds.
BRASSIK_API BrStatus DescomprimirLimiteD2006(const BrChar *text, uint32_t maxChars, BrStr *result,
                                             BrStr *error)
{
    if (!result)
        return missingResult(error);
    return guarded(error, [&] { store(result, decompressBzForm(viewOf(text), maxChars)); });
}

BRASSIK_API BrStatus WriteHexToFileD2006(const BrChar *fileName, const BrChar *hex, int32_t *exists,
                                         BrStr *error)
{
    if (!exists)
        return missingResult(error);
    // A failure leaves *exists unchanged, so it has a meaning only after BR_OK.
    return guarded(error, [&] { *exists = writeHexToFile(viewOf(fileName), viewOf(hex)) ? 1 : 0; });
}

BRASSIK_API BrStatus EncriptarD2006(const BrChar *text, const BrChar *key, BrStr *result,
                                    BrStr *error)
{
    if (!result)
        return missingResult(error);
    return guarded(error, [&] {
        // Text and key both become code page bytes first, as the cipher works on bytes; the base64
        // lines that come back are plain ASCII.
        const std::string out = encryptLines(toCp1252(viewOf(text)), toCp1252(viewOf(key)));
        store(result, newBrStr(fromCp1252(out)));
    });
}

BRASSIK_API BrStatus DecriptarD2006(const BrChar *text, const BrChar *key, BrStr *result,
                                    BrStr *error)
{
    if (!result)
        return missingResult(error);
    return guarded(error, [&] {
        // Each decrypted byte becomes one unit, so the result has as many units as out has bytes.
        const std::string out = decryptLines(toCp1252(viewOf(text)), toCp1252(viewOf(key)));
        store(result, newBrStr(fromCp1252(out)));
    });
}

} // extern "C"
