#pragma once

// Registry access of the connection definitions: creates or updates a named definition from a
// parameters callback and an options callback. Definitions exist in memory only.

#include "platform/sql/ConnectionDefinition.h"

#include <QString>

#include <functional>

namespace framework {

using TFDDefinitionParamsProc = std::function<void(platform::sql::ConnectionDefinition &)>;
using TFDConnectionOptionsProc = std::function<void(platform::sql::ConnectionOptions &)>;

class TFDConnectionManager
{
public:
    // Closes the open connections of the name, finds or adds the definition, lets the callbacks
    // write its parameters and its options.
    static void ConnectionSetup(const QString &AConnectionName,
                                const TFDDefinitionParamsProc &ADefParams,
                                const TFDConnectionOptionsProc &AConnectionOptions);
};

} // namespace framework
