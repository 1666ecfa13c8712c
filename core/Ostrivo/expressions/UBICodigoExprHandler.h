#pragma once

// What a host adds to the script engine so that scripts and script-engine expressions reach its
// own objects (the filter parser offers the filters and the global f). Compile-time members add
// Libraries to the list a program is compiled with; run-time members bind the instance.

#include <memory>
#include <vector>

namespace script {
class Instance;
class Library;
} // namespace script

namespace ostrivo {

using TBIScriptLibraries = std::vector<std::shared_ptr<const script::Library>>;

class ICodigoExprHandler
{
public:
    virtual ~ICodigoExprHandler() = default;
    // On compile: the script-level variables the handler offers (declared in a Library).
    virtual void RegisterMethods(TBIScriptLibraries &AScript) = 0;
    // On execute: bind those variables to objects.
    virtual void RegisterInstances(script::Instance &AScript) = 0;
    // On compile-import: the classes the compiler may see.
    virtual void RegisterCompImport(TBIScriptLibraries &ACompiler) = 0;
    // On execute-import: whatever the classes' callbacks need at run time (host data).
    virtual void RegisterExecImport(script::Instance &AExec) = 0;
};

} // namespace ostrivo
