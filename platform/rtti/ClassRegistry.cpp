#include "platform/rtti/ClassRegistry.h"

#include <mutex>
#include <shared_mutex>

#include <QHash>

#include "platform/rtti/Persistent.h"

namespace platform::rtti {

namespace {

struct Registry
{
    std::shared_mutex lock;
    QHash<QString, const ClassInfo *> byName; // exact names
    QHash<QString, const ClassInfo *> byLowerName; // lower-case names

    Registry()
    {
        // The platform's own persistent classes that stored texts may name.
        for (const ClassInfo *c : {&TStringList::StaticClass()}) {
            byName.insert(c->name(), c);
            byLowerName.insert(c->name().toLower(), c);
        }
    }
};

Registry &registry()
{
    static Registry r;
    return r;
}

} // namespace

void RegisterClass(const ClassInfo &cls)
{
    Registry &r = registry();
    std::unique_lock guard(r.lock);
    if (const ClassInfo *old = r.byName.value(cls.name())) {
        if (old == &cls)
            return;
        throw ERttiError(QStringLiteral("A class named %1 already exists").arg(cls.name()));
    }
    r.byName.insert(cls.name(), &cls);
    r.byLowerName.insert(cls.name().toLower(), &cls);
}

void UnRegisterClass(const ClassInfo &cls)
{
    Registry &r = registry();
    std::unique_lock guard(r.lock);
    if (r.byName.value(cls.name()) == &cls) {
        r.byName.remove(cls.name());
        r.byLowerName.remove(cls.name().toLower());
    }
}

const ClassInfo *GetClass(QStringView name)
{
    Registry &r = registry();
    std::shared_lock guard(r.lock);
    const QString key = name.toString();
    if (const ClassInfo *c = r.byName.value(key))
        return c;
    return r.byLowerName.value(key.toLower());
}

const ClassInfo &FindClass(QStringView name)
{
    if (const ClassInfo *c = GetClass(name))
        return *c;
    throw EClassNotFound(QStringLiteral("Class %1 not found").arg(name));
}

std::vector<const ClassInfo *> RegisteredClasses()
{
    Registry &r = registry();
    std::shared_lock guard(r.lock);
    std::vector<const ClassInfo *> out;
    for (const ClassInfo *c : std::as_const(r.byName))
        out.push_back(c);
    return out;
}

} // namespace platform::rtti
