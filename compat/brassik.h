/* brassik: compressed "BZ" texts, hexadecimal files and the line cipher, behind a C ABI.
 *
 * Strings (BrStr)
 *   A BrStr points to the first UTF-16 unit of a block allocated by BrStrAlloc. The 32-bit
 *   number of units (not bytes) sits right before that unit, and one NUL unit follows the last
 *   one, so a BrStr may also be read as a NUL-terminated UTF-16 string when it holds no NUL.
 *   NULL is the empty string wherever a BrStr is read.
 *   Every BrStr that crosses the boundary comes from BrStrAlloc and goes back through
 *   BrStrFree: caller and library share this one allocator.
 *
 * Calls
 *   Arguments are only read; the library never frees them.
 *   A text result is written into the caller's variable: the library frees what the variable
 *   held, then stores a newly allocated string (never NULL on success). The caller frees it.
 *   Every export answers a BrStatus. On failure the result variable is left as it was and,
 *   when `error` is not NULL, the message is stored in *error under the same rules as a result.
 *   No exception ever leaves the library.
 *
 * Text inside the library is Windows-1252: characters it cannot represent become "?".
 * All exports may be called from several threads at once.
 */
#ifndef BRASSIK_H
#define BRASSIK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
typedef char16_t BrChar;
#else
#include <uchar.h>
typedef char16_t BrChar;
#endif

#if defined(BRASSIK_BUILDING)
#define BRASSIK_API __attribute__((visibility("default")))
#else
#define BRASSIK_API
#endif

typedef BrChar *BrStr;

typedef enum BrStatus {
    BR_OK = 0,
    BR_ERR_BZIP2 = 1, /* the bzip2 library refused the data: "bzip2 returned: ..." */
    BR_ERR_CONVERT = 2, /* a pair of characters that is not hexadecimal */
    BR_ERR_FILE = 3, /* the file system's error */
    BR_ERR_BASE64 = 4, /* "Base64: Incorrect string format" */
    BR_ERR_MEMORY = 5, /* out of memory outside the bzip2 library */
    BR_ERR_ARGUMENT = 6, /* a NULL result pointer */
    BR_ERR_INTERNAL = 7,
    BR_ERR_TOO_LONG = 8 /* the uncompressed text would pass the caller's limit */
} BrStatus;

/* The most characters DescomprimirD2006 lets a "BZ" text expand to (64 Mi, what the report
 * XML reader accepts); DescomprimirLimiteD2006 takes the limit from its caller. */
#define BR_DEFAULT_MAX_CHARS 67108864u

/* A new string of `length` units copied from `units` (zero units when `units` is NULL).
 * NULL when memory runs out. */
BRASSIK_API BrStr BrStrAlloc(const BrChar *units, uint32_t length);
/* Frees a string from BrStrAlloc or from the library; NULL is ignored. */
BRASSIK_API void BrStrFree(BrStr str);
/* Number of UTF-16 units; 0 for NULL. */
BRASSIK_API uint32_t BrStrLen(const BrChar *str);

/* The text in "BZ" form ("" for ""). */
BRASSIK_API BrStatus ComprimirD2006(const BrChar *text, BrStr *result, BrStr *error);
/* The uncompressed text of a "BZ" text; any other text comes back as it is. A text that would
 * expand to more than BR_DEFAULT_MAX_CHARS characters fails with BR_ERR_TOO_LONG. */
BRASSIK_API BrStatus DescomprimirD2006(const BrChar *text, BrStr *result, BrStr *error);
/* As DescomprimirD2006, with the limit given: decompression stops as soon as the text would pass
 * `maxChars` characters, so a small text that expands enormously costs no more than the limit. */
BRASSIK_API BrStatus DescomprimirLimiteD2006(const BrChar *text, uint32_t maxChars, BrStr *result,
                                             BrStr *error);
/* Writes the bytes that `hex` spells into `fileName`; *exists = 1 when the file exists
 * afterwards. A text with a pair that is not hexadecimal fails before the file is touched. */
BRASSIK_API BrStatus WriteHexToFileD2006(const BrChar *fileName, const BrChar *hex, int32_t *exists,
                                         BrStr *error);
/* Every line of `text` enciphered into one line of Base64, lines joined by CR LF. */
BRASSIK_API BrStatus EncriptarD2006(const BrChar *text, const BrChar *key, BrStr *result,
                                    BrStr *error);
/* The reverse of EncriptarD2006 with the same key. */
BRASSIK_API BrStatus DecriptarD2006(const BrChar *text, const BrChar *key, BrStr *result,
                                    BrStr *error);

#ifdef __cplusplus
}
#endif

#endif /* BRASSIK_H */
