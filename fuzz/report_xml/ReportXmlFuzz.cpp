// libFuzzer entry for the report XML reader (".bir" bytes and user configuration texts).

#include "fuzz/report_xml/ReportXmlFuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    reportxmlfuzz::fuzzOne(data, size);
    return 0;
}
