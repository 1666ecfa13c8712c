#pragma once

#include "compat/brassik.h"

#include <memory>
#include <string_view>

namespace brassik {

struct BrStrDeleter
{
    void operator()(BrChar *str) const { BrStrFree(str); }
};
using BrStrPtr = std::unique_ptr<BrChar, BrStrDeleter>;

// A new string of `length` units (content zeroed); throws std::bad_alloc or, past the 32-bit
// limit of the prefix, BrassikError.
BrStrPtr newBrStr(size_t length);
BrStrPtr newBrStr(std::u16string_view text);

// Grows a result string in place (realloc of the very block BrStrFree releases), so a large
// result is written once instead of being built elsewhere and copied.
class BrStrBuilder
{
public:
    explicit BrStrBuilder(size_t capacityHint);
    ~BrStrBuilder();
    BrStrBuilder(const BrStrBuilder &) = delete;
    BrStrBuilder &operator=(const BrStrBuilder &) = delete;

    // Room for `count` more units at the end; commit() then says how many were written.
    BrChar *tail(size_t count);
    void commit(size_t count) { m_size += count; }
    BrStrPtr finish();

private:
    void *m_block = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// A read-only view of an argument (NULL is the empty text).
std::u16string_view viewOf(const BrChar *str);

} // namespace brassik
