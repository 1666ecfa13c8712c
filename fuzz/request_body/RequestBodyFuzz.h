#pragma once

#include <cstddef>
#include <cstdint>

// One fuzz input through every reader of a request body: the first byte picks the content type
// the body claims (odd: application/json), the rest is the body. It is read as the handlers read
// it (Request::JsonBody, the report request parser, the dictionary parser). Aborts on a broken
// invariant: a parsed value nesting deeper than the limit, or a failure other than the
// documented exceptions. Shared by the libFuzzer target and the ctest replay.
void fuzzRequestBodyOne(const std::uint8_t *data, std::size_t size);
