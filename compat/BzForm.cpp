#include "compat/BzForm.h"
#include "compat/BrassikError.h"
#include "compat/Cp1252.h"
#include "compat/HexForm.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace brassik {
namespace {

constexpr int kBlockSize = 9;
constexpr size_t kFeedChunk = 1024;
constexpr size_t kDecodeChunk = 64 * 1024;

[[noreturn]] void failBzip(int code)
{
    throw BrassikError(BR_ERR_BZIP2, bzipMessage(code));
}

// Makes room in `out` when the stream has filled what it was given.
void ensureOutput(bz_stream &s, std::string &out)
{
    if (s.avail_out > 0)
        return;
    const size_t used = static_cast<size_t>(s.next_out - out.data());
    out.resize(std::max<size_t>(out.size() * 2, 64 * 1024));
    s.next_out = out.data() + used;
    s.avail_out = static_cast<unsigned>(std::min<size_t>(out.size() - used, UINT_MAX));
}

size_t producedBytes(const bz_stream &s)
{
    return (size_t(s.total_out_hi32) << 32) | s.total_out_lo32;
}

struct CompressGuard
{
    bz_stream &s;
    ~CompressGuard() { BZ2_bzCompressEnd(&s); }
};
struct DecompressGuard
{
    bz_stream &s;
    ~DecompressGuard() { BZ2_bzDecompressEnd(&s); }
};

std::string bzip2Compress(const std::string &in)
{
    bz_stream s {};
    int rc = BZ2_bzCompressInit(&s, kBlockSize, 0, 0);
    if (rc != BZ_OK)
        failBzip(rc);
    CompressGuard guard {s};

    std::string out;
    out.resize(in.size() / 3 + 4096);
    s.next_out = out.data();
    s.avail_out = static_cast<unsigned>(std::min<size_t>(out.size(), UINT_MAX));

    for (size_t pos = 0; pos < in.size(); pos += kFeedChunk) {
        s.next_in = const_cast<char *>(in.data() + pos);
        s.avail_in = static_cast<unsigned>(std::min(kFeedChunk, in.size() - pos));
        while (s.avail_in > 0) {
            ensureOutput(s, out);
            rc = BZ2_bzCompress(&s, BZ_RUN);
            if (rc != BZ_RUN_OK)
                failBzip(rc);
        }
    }
    do {
        ensureOutput(s, out);
        rc = BZ2_bzCompress(&s, BZ_FINISH);
        if (rc != BZ_FINISH_OK && rc != BZ_STREAM_END)
            failBzip(rc);
    } while (rc != BZ_STREAM_END);
    out.resize(producedBytes(s));
    return out;
}

// Decodes into a small buffer that stays in cache and turns each piece into UTF-16 straight
// in the result string, so the plain bytes are never held whole.
[[noreturn]] void failTooLong(size_t maxChars)
{
    throw BrassikError(BR_ERR_TOO_LONG,
                       "The compressed text expands to more than " + std::to_string(maxChars)
                           + " characters");
}

BrStrPtr bzip2DecompressToText(const unsigned char *in, size_t size, size_t maxChars)
{
    bz_stream s {};
    int rc = BZ2_bzDecompressInit(&s, 0, 0);
    if (rc != BZ_OK)
        failBzip(rc);
    DecompressGuard guard {s};

    // The hint is a guess from the usual ratio; the limit bounds it, so a bomb gets no more.
    BrStrBuilder text(std::min(size * 6, maxChars));
    std::vector<char> chunk(kDecodeChunk);
    size_t total = 0;
    s.next_in = reinterpret_cast<char *>(const_cast<unsigned char *>(in));
    s.avail_in = static_cast<unsigned>(size);
    for (;;) {
        s.next_out = chunk.data();
        s.avail_out = static_cast<unsigned>(chunk.size());
        rc = BZ2_bzDecompress(&s);
        const size_t produced = chunk.size() - s.avail_out;
        if (produced > maxChars - total)
            failTooLong(maxChars);
        total += produced;
        widenCp1252(reinterpret_cast<const unsigned char *>(chunk.data()), produced,
                    text.tail(produced));
        text.commit(produced);

        if (rc == BZ_STREAM_END) {
            if (s.avail_in > 0)
                failBzip(BZ_SEQUENCE_ERROR); // bytes after the end of the stream
            break;
        }
        if (rc != BZ_OK)
            failBzip(rc);
        // All input consumed and room left, yet no end of stream: the text was cut short.
        // Answering the part decoded so far would pass a damaged text off as whole.
        if (s.avail_in == 0 && s.avail_out > 0)
            failBzip(BZ_UNEXPECTED_EOF);
    }
    return text.finish();
}

BrStrPtr toBrStr(std::string_view bytes8)
{
    BrStrBuilder text(bytes8.size());
    widenCp1252(reinterpret_cast<const unsigned char *>(bytes8.data()), bytes8.size(),
                text.tail(bytes8.size()));
    text.commit(bytes8.size());
    return text.finish();
}

} // namespace

std::string bzipMessage(int code)
{
    const char *text = nullptr;
    switch (code) {
    case BZ_SEQUENCE_ERROR:
        text = "sequence error";
        break;
    case BZ_PARAM_ERROR:
        text = "parameter error";
        break;
    case BZ_MEM_ERROR:
        text = "memory error";
        break;
    case BZ_DATA_ERROR:
        text = "data error";
        break;
    case BZ_DATA_ERROR_MAGIC:
        text = "header error";
        break;
    case BZ_IO_ERROR:
        text = "IO error";
        break;
    case BZ_UNEXPECTED_EOF:
        text = "unexpected end of file";
        break;
    case BZ_OUTBUFF_FULL:
        text = "out buffer is too small";
        break;
    case BZ_CONFIG_ERROR:
        text = "configuration error";
        break;
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "bzip2 returned: unknown error (%d)", code);
        return text;
    }
    }
    return std::string("bzip2 returned: ") + text;
}

bool isBzForm(std::string_view text8)
{
    return text8.size() >= 3 && text8[0] == 'B' && text8[1] == 'Z';
}

BrStrPtr compressToBzForm(std::u16string_view text)
{
    const std::string in = toCp1252(text);
    if (in.empty())
        return newBrStr(0); // no chunk, no compressor, no bytes
    const std::string bz = bzip2Compress(in);

    const auto *bytes = reinterpret_cast<const unsigned char *>(bz.data());
    BrStrPtr result = newBrStr(2 + (bz.size() - 2) * 2);
    BrChar *dst = result.get();
    dst[0] = char16_t(bz[0]);
    dst[1] = char16_t(bz[1]);
    dst += 2;
    for (size_t i = 2; i < bz.size(); ++i, dst += 2)
        std::memcpy(dst, kHexPairs.pairs[bytes[i]], sizeof(kHexPairs.pairs[0]));
    return result;
}

// The bytes of a "BZ" text whose units are all ASCII hexadecimal digits, read straight from
// UTF-16; false for anything else, which then takes the exact road through the code page.
bool quickBzBytes(std::u16string_view text, std::string &bytes)
{
    if (text.size() < 3 || text[0] != u'B' || text[1] != u'Z')
        return false;
    const size_t n = (text.size() - 2) / 2;
    bytes.assign(2 + n, '\0');
    bytes[0] = 'B';
    bytes[1] = 'Z';
    const char16_t *in = text.data() + 2;
    for (size_t i = 0; i < n; ++i) {
        const char16_t a = in[2 * i], b = in[2 * i + 1];
        if ((a | b) >= 0x80)
            return false;
        const int hi = hexDigit(static_cast<unsigned char>(a));
        const int lo = hexDigit(static_cast<unsigned char>(b));
        if ((hi | lo) < 0)
            return false;
        bytes[2 + i] = static_cast<char>((hi << 4) | lo);
    }
    return true;
}

BrStrPtr decompressBzForm(std::u16string_view text, size_t maxChars)
{
    std::string bytes;
    if (!quickBzBytes(text, bytes)) {
        const std::string text8 = toCp1252(text);
        if (!isBzForm(text8))
            return toBrStr(text8);
        const std::string_view hex = std::string_view(text8).substr(2);
        bytes.assign(2 + hex.size() / 2, '\0');
        bytes[0] = text8[0];
        bytes[1] = text8[1];
        decodeHexPairs(hex, reinterpret_cast<unsigned char *>(bytes.data() + 2));
    }
    return bzip2DecompressToText(reinterpret_cast<const unsigned char *>(bytes.data()),
                                 bytes.size(), maxChars);
}

} // namespace brassik
