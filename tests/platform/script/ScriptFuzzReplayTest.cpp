// Replays the fuzz seed corpus (written from the case tables) through the fuzz entry point, so the
// fuzzer's invariants hold in every ordinary test run.

#include "fuzz/script/ScriptFuzzTarget.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

TEST(ScriptFuzzReplay, SeedCorpus)
{
    QDir dir(testsupport::sourcePath(QStringLiteral("fuzz/script/corpus")));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray data = f.readAll();
        scriptfuzz::fuzzOne(reinterpret_cast<const std::uint8_t *>(data.constData()), std::size_t(data.size()));
    }
}
