#include "fuzz/request_body/RequestBodyFuzz.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

// Every input the request-body fuzzer kept or crashed on, run through the same invariants in
// ordinary ctest.
TEST(RequestBodyFuzzReplay, Corpus)
{
    const QDir dir(testsupport::sourcePath(QStringLiteral("fuzz/request_body/corpus")));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        fuzzRequestBodyOne(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                           std::size_t(bytes.size()));
    }
}
