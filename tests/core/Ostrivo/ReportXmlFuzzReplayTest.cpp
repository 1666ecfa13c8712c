// Replays the report XML fuzz corpus through the fuzz entry point, so the fuzzer's invariants
// (refusals are ERttiError, what loads reloads to the same text) hold in every ordinary run.

#include <gtest/gtest.h>

#include "fuzz/report_xml/ReportXmlFuzzTarget.h"
#include "support/FuzzCorpus.h"

TEST(ReportXmlFuzzReplay, SeedCorpus)
{
    testsupport::replayCorpus(QStringLiteral("fuzz/report_xml/corpus"), reportxmlfuzz::fuzzOne);
}
