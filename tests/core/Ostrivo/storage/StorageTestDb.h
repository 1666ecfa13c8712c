#pragma once

// The "BI" definition on the test cluster's database `bi`, and small SQL helpers.

#include "framework/Compression/KorvaneStringUtils.h"
#include "support/ClusterDb.h"

namespace storagetest {

// A larger pool than the other suites: the concurrent-savers test runs many threads at once.
inline void registerBI()
{
    testsupport::registerClusterDefinition(QStringLiteral("BI"), QStringLiteral("bi"), 40);
}

using testsupport::exec;
using testsupport::scalar;

inline QString newUid()
{
    return framework::TKrvStringUtils::GetNewGuid();
}

} // namespace storagetest
