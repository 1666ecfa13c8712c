#pragma once

#include <cstddef>
#include <cstdint>

// One fuzz input through every reader of a request: the first byte picks what the rest is.
// Bit 2 set: a whole HTTP request off the wire, through the server's strict parser with small
// limits (invariants: nothing read past a limit, one Content-Length at most, never beside
// Transfer-Encoding). Otherwise a body: bit 1 picks the content type it claims (set:
// application/json), and it is read as the handlers read it (Request::JsonBody, the report
// request parser, the dictionary parser); invariants: no parsed value nests deeper than the
// limit, no failure but the documented exceptions. Shared by the libFuzzer target and the ctest
// replay.
void fuzzRequestBodyOne(const std::uint8_t *data, std::size_t size);
