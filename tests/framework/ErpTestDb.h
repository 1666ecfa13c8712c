#pragma once

// Connection definitions on the test cluster for the ERP-schema stand-in, shared by the
// database tests of the framework folders.

#include "support/ClusterDb.h"

namespace erptest {

// Registers `name` (default "BI") on the cluster's database `bi`, pooled.
inline void registerDefinition(const QString &name = QStringLiteral("BI"),
                               const QString &database = QStringLiteral("bi"))
{
    testsupport::registerClusterDefinition(name, database, 20);
}

using testsupport::exec;
using testsupport::scalar;

}  // namespace erptest
