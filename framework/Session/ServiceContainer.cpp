/*
 * Creates the process's single container on first use, with thread-safe initialisation.
 */
#include "framework/Session/ServiceContainer.h"

namespace framework {

TServiceContainer &TServiceContainer::GlobalContainer()
{
    static TServiceContainer container;
    return container;
}

}  // namespace framework
