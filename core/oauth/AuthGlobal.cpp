/*
 * Keeps one process-wide pointer to the account data module without owning it; null until set.
 */
#include "core/oauth/AuthGlobal.h"

#include <atomic>

namespace oauth {

namespace {
std::atomic<TAuthDataModule *> gModule {nullptr};
}

TAuthDataModule *AuthDataModule()
{
    return gModule.load();
}

void SetAuthDataModule(TAuthDataModule *module)
{
    gModule.store(module);
}

} // namespace oauth
