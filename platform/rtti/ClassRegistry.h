#pragma once

// The process-wide registry of classes by name, from which the XML reader makes objects.
// Filled at start-up; reads may come from any thread.

#include <vector>

#include <QString>

#include "platform/rtti/TypeInfo.h"

namespace platform::rtti {

// Registers a class under its name; registering the same class twice is harmless, another
// class under a taken name replaces nothing and throws ERttiError.
void RegisterClass(const ClassInfo &cls);
void UnRegisterClass(const ClassInfo &cls);
// The registered class of that name (exact name first, then without regard to case), or null.
const ClassInfo *GetClass(QStringView name);
// As GetClass, but "Class X not found" (EClassNotFound) when absent.
const ClassInfo &FindClass(QStringView name);
std::vector<const ClassInfo *> RegisteredClasses();

} // namespace platform::rtti
