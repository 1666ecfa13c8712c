/*
 * Passes each libFuzzer input to the shared check and returns 0.
 */
#include "FuzzExprCompile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzzExprCompileOne(data, size);
    return 0;
}
