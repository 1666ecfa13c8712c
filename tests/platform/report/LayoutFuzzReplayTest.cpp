// Replays the layout fuzz corpus through the fuzz entry point, so the fuzzer's invariants
// (refusals are LayoutError, what loads saves a text that reloads to the same bytes) hold in
// every ordinary run.

#include <gtest/gtest.h>

#include "fuzz/layout/LayoutFuzzTarget.h"
#include "support/FuzzCorpus.h"

TEST(LayoutFuzzReplay, SeedCorpus)
{
    testsupport::replayCorpus(QStringLiteral("fuzz/layout/corpus"), layoutfuzz::fuzzOne);
}
