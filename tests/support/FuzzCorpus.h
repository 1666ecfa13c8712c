#pragma once

// Replays a fuzz target's corpus (a folder of the source tree) through its entry point, so the
// fuzzer's invariants hold in every ordinary test run.

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace testsupport {

template<typename FuzzOne> void replayCorpus(const QString &folder, FuzzOne &&fuzzOne)
{
    const QDir dir(sourcePath(folder));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << dir.path().toStdString();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        fuzzOne(reinterpret_cast<const std::uint8_t *>(data.constData()), std::size_t(data.size()));
    }
}

} // namespace testsupport
