#pragma once

// A persistent base whose published properties are copied by name.

#include "platform/rtti/Persistent.h"

#include <QString>

#include <stdexcept>

namespace framework {

class TRttiUtilObjects : public platform::rtti::TPersistent
{
    OSTRIVO_RTTI(TRttiUtilObjects)
public:
    // Copies every published property of the source that has a setter, in alphabetical order
    // of the names, to the property of the same name of this object (enumerations and sets by
    // member name; object-typed properties share the source's object, so they are not copied).
    // A property this object lacks raises "Property %s does not exist"; those before it stay.
    void AssignFromSource(const platform::rtti::TPersistent &source);
    // The same, writing only where this object's property is empty (unassigned, "" or 0).
    void AssignEx(const platform::rtti::TPersistent &source);

private:
    void copyFrom(const platform::rtti::TPersistent &source, bool onlyEmpty);
};

}  // namespace framework
