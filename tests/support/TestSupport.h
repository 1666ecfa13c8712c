#pragma once

#include <QString>

namespace testsupport {

// Absolute path of a file in the source tree (fixtures), e.g. "tests/framework/fixtures/a.xml".
QString sourcePath(const QString &relative);

// Connection facts of the private PostgreSQL cluster started by scripts/pg.
// A test labelled db calls requireCluster() first: without the cluster it fails loudly,
// since a silently skipped database test hides a broken setup.
struct Cluster {
    QString host;      // socket folder or host name (PGHOST)
    int port = 0;      // PGPORT
    QString user;      // role of the metadata database (OSTRIVO_BI_USER)
    QString password;  // its password (OSTRIVO_BI_PASSWORD)
    QString database;  // "bi"
};
Cluster requireCluster();

// A TCP port on 0.0.0.0 the system picked and gave back at once (for a program the test starts).
int freeTcpPort();

}  // namespace testsupport
