/*
 * Replays the stored INI corpus through fuzzOne as an ordinary test.
 */
#include "fuzz/ini/IniFuzzTarget.h"
#include "support/FuzzCorpus.h"

TEST(IniFuzzReplay, Corpus)
{
    testsupport::replayCorpus(QStringLiteral("fuzz/ini/corpus"), inifuzz::fuzzOne);
}
