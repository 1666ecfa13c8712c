#include "fuzz/request_body/RequestBodyFuzz.h"
#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

// Every input the request-body fuzzer kept or crashed on, run through the same invariants in
// ordinary ctest.
TEST(RequestBodyFuzzReplay, Corpus)
{
    testsupport::replayCorpus(QStringLiteral("fuzz/request_body/corpus"), fuzzRequestBodyOne);
}
