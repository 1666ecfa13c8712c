#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

namespace testsupport {

QString sourcePath(const QString &relative)
{
    const QString root = qEnvironmentVariable("OSTRIVO_SOURCE_DIR", QStringLiteral(OSTRIVO_SOURCE_DIR_DEFAULT));
    return QDir(root).filePath(relative);
}

void replayCorpus(const QString &relativeDir, void (*fuzzOne)(const std::uint8_t *, std::size_t))
{
    const QDir dir(sourcePath(relativeDir));
    const QStringList files = dir.entryList(QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << relativeDir.toStdString();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        fuzzOne(reinterpret_cast<const std::uint8_t *>(data.constData()), std::size_t(data.size()));
    }
}

Cluster requireCluster()
{
    Cluster c;
    c.host = qEnvironmentVariable("PGHOST");
    c.port = qEnvironmentVariableIntValue("PGPORT");
    c.user = qEnvironmentVariable("OSTRIVO_BI_USER", QStringLiteral("bi"));
    c.password = qEnvironmentVariable("OSTRIVO_BI_PASSWORD");
    c.database = QStringLiteral("bi");
    if (c.host.isEmpty() || c.port == 0)
        ADD_FAILURE() << "PGHOST/PGPORT are not set: start the cluster with scripts/pg start";
    return c;
}

}  // namespace testsupport
