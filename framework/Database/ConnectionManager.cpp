/*
 * Fills a named definition in the shared registry, parameters before options. Either callback may
 * be empty; with no options callback the definition keeps the options it has.
 */
#include "framework/Database/ConnectionManager.h"

namespace framework {

void TFDConnectionManager::ConnectionSetup(const QString &AConnectionName,
                                           const TFDDefinitionParamsProc &ADefParams,
                                           const TFDConnectionOptionsProc &AConnectionOptions)
{
    platform::sql::DefinitionRegistry::instance().setup(
        AConnectionName, [&](platform::sql::ConnectionDefinition &def) {
            if (ADefParams)
                ADefParams(def);
            if (AConnectionOptions) {
                // The callback works on scratch options, copied whole into the definition.
                platform::sql::ConnectionOptions scratch;
                // Scratch starts from defaults, so on an update any option the callback leaves
                // untouched returns to its default.
                AConnectionOptions(scratch);
                def.options = scratch;
            }
        });
}

} // namespace framework
