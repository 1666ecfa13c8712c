/*
 * Holds one program-wide, replaceable hook that finds an object's class map.
 */
#include "platform/rtti/ClassMapLookup.h"

#include <mutex>
#include <shared_mutex>

namespace platform::rtti {

namespace {
std::shared_mutex g_lock;
ClassMapLookup g_lookup;
} // namespace

void SetClassMapLookup(ClassMapLookup lookup)
{
    std::unique_lock guard(g_lock);
    g_lookup = std::move(lookup);
}

const IClassMap *FindClassMap(const TPersistent &obj)
{
    // Called from a copy after the lock is released, so the hook may itself call SetClassMapLookup
    // without deadlock.
    ClassMapLookup lookup;
    {
        std::shared_lock guard(g_lock);
        lookup = g_lookup;
    }
    // Null while no hook is set.
    return lookup ? lookup(obj) : nullptr;
}

} // namespace platform::rtti
