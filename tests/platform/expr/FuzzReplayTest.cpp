#include <gtest/gtest.h>

#include <QDir>

#include "CaseTable.h"
#include "fuzz/expr/FuzzExprCompile.h"
#include "support/FuzzCorpus.h"
#include "support/TestSupport.h"

namespace {

void replay(const QByteArray &bytes)
{
    fuzzExprCompileOne(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                       std::size_t(bytes.size()));
}

} // namespace

// Every input the fuzzer kept or crashed on, run through the same invariants in ordinary ctest.
TEST(ExprFuzzReplay, Corpus)
{
    testsupport::replayCorpus(QStringLiteral("fuzz/expr/corpus"), fuzzExprCompileOne);
}

TEST(ExprFuzzReplay, CaseTableSources)
{
    const QDir dir(testsupport::sourcePath(QStringLiteral("tests/platform/expr/cases")));
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        for (const auto &tc : casetable::load(dir.filePath(name)))
            replay(tc.source.toUtf8());
    }
}
