// libFuzzer entry for the "BZ" text reader.

#include "fuzz/bzform/BzFormFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    bzformfuzz::fuzzOne(data, size);
    return 0;
}
