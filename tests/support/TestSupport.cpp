#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcessEnvironment>

namespace testsupport {

QString sourcePath(const QString &relative)
{
    const QString root = qEnvironmentVariable("OSTRIVO_SOURCE_DIR", QStringLiteral(OSTRIVO_SOURCE_DIR_DEFAULT));
    return QDir(root).filePath(relative);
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
