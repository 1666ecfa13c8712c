// Replays the report XML fuzz corpus through the fuzz entry point, so the fuzzer's invariants
// (refusals are ERttiError, what loads reloads to the same text) hold in every ordinary run.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "fuzz/report_xml/ReportXmlFuzzTarget.h"
#include "support/TestSupport.h"

TEST(ReportXmlFuzzReplay, SeedCorpus)
{
    const QDir dir(testsupport::sourcePath(QStringLiteral("fuzz/report_xml/corpus")));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        reportxmlfuzz::fuzzOne(reinterpret_cast<const std::uint8_t *>(data.constData()),
                               std::size_t(data.size()));
    }
}
