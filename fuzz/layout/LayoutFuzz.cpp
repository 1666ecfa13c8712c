// libFuzzer entry for the report engine's layout reader.

#include "fuzz/layout/LayoutFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    layoutfuzz::fuzzOne(data, size);
    return 0;
}
