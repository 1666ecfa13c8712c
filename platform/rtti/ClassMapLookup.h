#pragma once

// The entity class maps (display names of classes and properties for generic forms) live in the
// application framework, above this layer. The accessor reaches them through this hook, which the
// framework installs when its map registry is first used.

#include <functional>

#include <QString>

namespace platform::rtti {

class TPersistent;

// What the accessor reads of one property map.
class IPropertyMap
{
public:
    virtual ~IPropertyMap() = default;
    virtual QString PropertyMapDisplay() const = 0;
};

// What the accessor reads of one entity class map.
class IClassMap
{
public:
    virtual ~IClassMap() = default;
    virtual QString ClassMapDisplay() const = 0;
    // The property map of that name (compared without regard to case), or null.
    virtual const IPropertyMap *FindPropertyMap(const QString &name) const = 0;
};

// Answers the class map registered for the object's class, or null.
using ClassMapLookup = std::function<const IClassMap *(const TPersistent &obj)>;

// Installs (or, with an empty function, removes) the lookup. Meant for start-up.
void SetClassMapLookup(ClassMapLookup lookup);
// The class map of the object through the installed lookup; null without one.
const IClassMap *FindClassMap(const TPersistent &obj);

} // namespace platform::rtti
