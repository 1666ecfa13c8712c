// libFuzzer entry for the script parser, checker, interpreter and declaration parser.

#include "fuzz/script/ScriptFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    scriptfuzz::fuzzOne(data, size);
    return 0;
}
