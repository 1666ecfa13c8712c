// Replays the layout fuzz corpus through the fuzz entry point, so the fuzzer's invariants
// (refusals are LayoutError, what loads saves a text that reloads to the same bytes) hold in
// every ordinary run.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "fuzz/layout/LayoutFuzzTarget.h"
#include "support/TestSupport.h"

TEST(LayoutFuzzReplay, SeedCorpus)
{
    const QDir dir(testsupport::sourcePath(QStringLiteral("fuzz/layout/corpus")));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        layoutfuzz::fuzzOne(reinterpret_cast<const std::uint8_t *>(data.constData()),
                            std::size_t(data.size()));
    }
}
