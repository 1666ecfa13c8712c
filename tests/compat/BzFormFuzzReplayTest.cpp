/*
 * Replays the stored corpus files through the fuzz target's fuzzOne.
 */
#include "fuzz/bzform/BzFormFuzzTarget.h"
#include "support/FuzzCorpus.h"

TEST(BzFormFuzzReplay, Corpus)
{
    testsupport::replayCorpus(QStringLiteral("fuzz/bzform/corpus"), bzformfuzz::fuzzOne);
}
