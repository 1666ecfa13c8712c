#pragma once

// Simple functions: session facts that the stored default value of a filter or variable may name
// with a leading "." (".SYSDATE", ".FilialLocal"). The registry lives for the whole process; it is
// filled at start-up and read from any thread.

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "platform/rtl/Variant.h"

namespace ostrivo {

class TFuncaoSimples
{
public:
    virtual ~TFuncaoSimples() = default;
    // ATagFunc: the function's name without the dot, as written.
    virtual platform::rtl::Variant Execute(const QString &ATagFunc) = 0;
};

// The host session's functions; an unknown name gives Null.
class TFS_GenericFuncoesTessamo : public TFuncaoSimples
{
public:
    platform::rtl::Variant Execute(const QString &ATagFunc) override;
};

// The registered "class": makes a fresh object for each execution.
using TFuncaoSimplesClass = std::function<std::unique_ptr<TFuncaoSimples>()>;

// Adds "." + AName. A name registered again keeps its place and takes the new class.
void RegistraFuncaoSimples(const QString &AName, TFuncaoSimplesClass AClass);

// Every registered key, with its dot, in registration order.
QStringList GetListaFuncoesSimples();

// The registered function's value when ATagFunc is "." + a registered name (any case); otherwise
// ADefault. With AKeepDefaultOnNull a Null value also gives ADefault.
platform::rtl::Variant ExecFuncaoSimples(const QString &ATagFunc,
                                         const platform::rtl::Variant &ADefault,
                                         bool AKeepDefaultOnNull = false);

// Start-up registration, called by each host before reports load (static libraries drop
// self-registering initialisers): registers the session functions and installs ExecFuncaoSimples
// as the evaluator of stored default values. Calling it again changes nothing.
void RegistraFuncoesSimplesPadrao();

} // namespace ostrivo
