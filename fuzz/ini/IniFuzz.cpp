// libFuzzer entry for the INI reader and writer.

#include "fuzz/ini/IniFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    inifuzz::fuzzOne(data, size);
    return 0;
}
