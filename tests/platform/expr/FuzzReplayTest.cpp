#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "CaseTable.h"
#include "fuzz/expr/FuzzExprCompile.h"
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
    const QDir dir(testsupport::sourcePath(QStringLiteral("fuzz/expr/corpus")));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        replay(f.readAll());
    }
}

TEST(ExprFuzzReplay, CaseTableSources)
{
    const QDir dir(testsupport::sourcePath(QStringLiteral("tests/platform/expr/cases")));
    for (const QString &name : dir.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
        for (const auto &tc : casetable::load(dir.filePath(name)))
            replay(tc.source.toUtf8());
    }
}
