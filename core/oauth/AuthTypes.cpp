/*
 * Makes a Google provider with only its Id filled in.
 */
#include "core/oauth/AuthTypes.h"

namespace oauth {

TProvider TProvider::CreateGoogle()
{
    TProvider provider;
    provider.Id = QStringLiteral("google");
    return provider;
}

} // namespace oauth
