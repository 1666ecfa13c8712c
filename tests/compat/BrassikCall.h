/*
 * Wraps the library's C functions so that tests pass and compare std::u16string without freeing
 * results by hand. An input becomes an Arg, the function fills two BrStr variables that start as
 * null, and take() moves each into a string; status and both texts come back as an Outcome.
 * callText serves functions of one text, callTextKey those of a text and a key.
 */
#pragma once

// Calls the library through its C ABI only, with std::u16string on the test side.
#include "compat/brassik.h"

#include <cstdio>
#include <string>

namespace brassiktest {

// A BrStr made by the library's allocator, freed on scope exit.
class Arg
{
public:
    // The length is passed along, so a NUL inside the text does not cut it short.
    explicit Arg(const std::u16string &text)
        : m_str(BrStrAlloc(text.data(), static_cast<uint32_t>(text.size())))
    {
    }
    ~Arg() { BrStrFree(m_str); }
    // A copy would free the same string twice.
    Arg(const Arg &) = delete;
    Arg &operator=(const Arg &) = delete;
    const BrChar *get() const { return m_str; }

private:
    BrStr m_str;
};

// Empties the variable into a string and sets it to null, so a second call frees nothing twice.
// Null and empty both give an empty text, which means an Outcome cannot tell them apart.
inline std::u16string take(BrStr &str)
{
    std::u16string text(str ? str : u"", BrStrLen(str));
    BrStrFree(str);
    str = nullptr;
    return text;
}

struct Outcome
{
    BrStatus status;
    std::u16string result;
    std::u16string error;
};

template<typename Fn> Outcome callText(Fn fn, const std::u16string &text)
{
    Arg arg(text);
    BrStr result = nullptr, error = nullptr;
    const BrStatus status = fn(arg.get(), &result, &error);
    return {status, take(result), take(error)};
}

template<typename Fn>
Outcome callTextKey(Fn fn, const std::u16string &text, const std::u16string &key)
{
    Arg arg(text), keyArg(key);
    BrStr result = nullptr, error = nullptr;
    const BrStatus status = fn(arg.get(), keyArg.get(), &result, &error);
    return {status, take(result), take(error)};
}

inline Outcome compress(const std::u16string &text)
{
    return callText(ComprimirD2006, text);
}
inline Outcome decompress(const std::u16string &text)
{
    return callText(DescomprimirD2006, text);
}
inline Outcome encrypt(const std::u16string &text, const std::u16string &key)
{
    return callTextKey(EncriptarD2006, text, key);
}
inline Outcome decrypt(const std::u16string &text, const std::u16string &key)
{
    return callTextKey(DecriptarD2006, text, key);
}

// Windows-1252 bytes as UTF-16, from the code page's published table.
inline std::u16string cp1252(const std::string &bytes)
{
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::u16string out;
    // Only 0x80 to 0x9F differ from Unicode's first 256 characters: 0x80 becomes high[0], the euro
    // sign, while 0xF3 stays U+00F3. The unsigned type keeps high bytes from turning negative.
    for (unsigned char c : bytes)
        out += c >= 0x80 && c < 0xA0 ? high[c - 0x80] : char16_t(c);
    return out;
}

// For messages and comparisons with ASCII text (other characters shown as \uXXXX).
inline std::string ascii(const std::u16string &text)
{
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else {
            // Six characters and the terminator need seven of the eight bytes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
            out += buf;
        }
    }
    return out;
}

} // namespace brassiktest
