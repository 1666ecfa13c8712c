/*
 * Allocates, measures, grows and frees the UTF-16 strings that cross the library boundary. A
 * string pointer aims just past its length prefix, so measuring and freeing step back one uint32_t
 * to reach the malloc block. The builder keeps the same layout while it grows and leaves prefix
 * and terminator to finish(), after which the block is an ordinary string owned by a BrStrPtr.
 */
#include "compat/BrString.h"
#include "compat/BrassikError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

// The length prefix is the 32-bit unit count stored right before the first unit.
static uint32_t *blockOf(const BrChar *str)
{
    return reinterpret_cast<uint32_t *>(const_cast<BrChar *>(str)) - 1;
}

extern "C" BRASSIK_API BrStr BrStrAlloc(const BrChar *units, uint32_t length)
{
    // Widening to size_t before adding one keeps the largest length, 0xFFFFFFFF, from wrapping to
    // 0. Three units take 4 + 4 * 2 = 12 bytes.
    const size_t bytes = sizeof(uint32_t) + (size_t(length) + 1) * sizeof(BrChar);
    auto *block = static_cast<uint32_t *>(std::malloc(bytes));
    if (!block)
        return nullptr;
    block[0] = length;
    auto *str = reinterpret_cast<BrChar *>(block + 1);
    if (units)
        std::memcpy(str, units, size_t(length) * sizeof(BrChar));
    else
        std::memset(str, 0, size_t(length) * sizeof(BrChar));
    str[length] = 0;
    return str;
}

extern "C" BRASSIK_API void BrStrFree(BrStr str)
{
    if (str)
        std::free(blockOf(str));
}

extern "C" BRASSIK_API uint32_t BrStrLen(const BrChar *str)
{
    return str ? *blockOf(str) : 0;
}

namespace brassik {

BrStrPtr newBrStr(size_t length)
{
    if (length > std::numeric_limits<uint32_t>::max())
        throw BrassikError(BR_ERR_MEMORY, "Text too long for the library's string type");
    BrStr str = BrStrAlloc(nullptr, static_cast<uint32_t>(length));
    if (!str)
        throw std::bad_alloc();
    return BrStrPtr(str);
}

BrStrPtr newBrStr(std::u16string_view text)
{
    BrStrPtr str = newBrStr(text.size());
    std::memcpy(str.get(), text.data(), text.size() * sizeof(BrChar));
    return str;
}

namespace {
constexpr size_t kHeader = sizeof(uint32_t);
}

BrStrBuilder::BrStrBuilder(size_t capacityHint)
{
    tail(std::clamp<size_t>(capacityHint, 16, std::numeric_limits<uint32_t>::max()));
}

BrStrBuilder::~BrStrBuilder()
{
    std::free(m_block);
}

BrChar *BrStrBuilder::tail(size_t count)
{
    if (m_size + count > m_capacity) {
        constexpr size_t limit = std::numeric_limits<uint32_t>::max();
        const size_t needed = m_size + count;
        if (needed > limit)
            throw BrassikError(BR_ERR_MEMORY, "Text too long for the library's string type");
        // Doubling keeps reallocations few: with capacity 16, size 10 and count 10, needed is 20
        // and the new capacity 32. Pointers from earlier calls end here, as realloc may move the
        // block.
        const size_t capacity = std::min(std::max(m_capacity * 2, needed), limit);
        void *block = std::realloc(m_block, kHeader + (capacity + 1) * sizeof(BrChar));
        if (!block)
            throw std::bad_alloc();
        m_block = block;
        m_capacity = capacity;
    }
    return reinterpret_cast<BrChar *>(static_cast<char *>(m_block) + kHeader) + m_size;
}

BrStrPtr BrStrBuilder::finish()
{
    // Trims the spare room; if that fails, the larger block still stands and is used as it is.
    void *block = std::realloc(m_block, kHeader + (m_size + 1) * sizeof(BrChar));
    if (block)
        m_block = block;
    *static_cast<uint32_t *>(m_block) = static_cast<uint32_t>(m_size);
    auto *str = reinterpret_cast<BrChar *>(static_cast<char *>(m_block) + kHeader);
    str[m_size] = 0;
    // Ownership passes to the returned pointer, so the destructor must find nothing to free.
    m_block = nullptr;
    m_size = m_capacity = 0;
    return BrStrPtr(str);
}

std::u16string_view viewOf(const BrChar *str)
{
    return str ? std::u16string_view(str, BrStrLen(str)) : std::u16string_view();
}

} // namespace brassik
