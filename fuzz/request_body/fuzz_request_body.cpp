/*
 * Passes the fuzzer's bytes on unchanged and returns zero after each run.
 */
#include "fuzz/request_body/RequestBodyFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzRequestBodyOne(data, size);
    return 0;
}
