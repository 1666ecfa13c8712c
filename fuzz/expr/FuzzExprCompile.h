#pragma once

#include <cstddef>
#include <cstdint>

// One fuzz input: the bytes are UTF-8 expression text, compiled against a fixed context and,
// when it compiles, evaluated and displayed. Aborts on a broken invariant (an offset outside the
// text, a fault without a message). Shared by the libFuzzer target and the ctest replay.
void fuzzExprCompileOne(const std::uint8_t *data, std::size_t size);
