/*
 * Delivers each event inside a try block and routes what escapes to one process-wide handler.
 * notify catches, HandleException drops silent aborts and calls the bound handler, and
 * ShowException displays the message when no handler is bound or the handler itself throws a
 * std::exception. Class names come from the demangled dynamic type, which also decides what counts
 * as an abort. The handler is static state behind a mutex.
 */
#include "framework/HostForm/KvApplication.h"

#include "framework/Session/KvPresenter.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace framework {

namespace {

std::mutex gHandlerMutex;
TExceptionEvent gOnException;

std::string demangledName(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, so the buffer is released with free; on failure the
    // raw type name is returned.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

// "a::b::C" -> "C" (template arguments never occur in our exception classes).
std::string unqualified(const std::string &name)
{
    const auto pos = name.rfind("::");
    return pos == std::string::npos ? name : name.substr(pos + 2);
}

// Stands for a thrown value that is not a std::exception, so handlers can take one reference type.
class TUnknownException : public std::runtime_error
{
public:
    TUnknownException() : std::runtime_error("Exception of unknown type") { }
};

} // namespace

QString ExceptionClassName(const std::exception &error)
{
    // Must precede the std:: test below, which would report bad_alloc as plain "Exception".
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return QStringLiteral("EOutOfMemory");
    if (dynamic_cast<const TUnknownException *>(&error))
        return QStringLiteral("Exception");
    const std::string full = demangledName(typeid(error));
    if (full.rfind("std::", 0) == 0)
        return QStringLiteral("Exception");
    return QString::fromStdString(unqualified(full));
}

bool IsSilentAbort(const std::exception &error)
{
    // Compares the exact dynamic type: x::EAbort matches, a class derived from it under another
    // name does not.
    return unqualified(demangledName(typeid(error))) == "EAbort";
}

QString ExceptionMessage(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

TKvApplication::TKvApplication(int &argc, char **argv) : QApplication(argc, argv) { }

TKvApplication::~TKvApplication()
{
    // The handler is static and would otherwise outlive the application, along with whatever it
    // captured.
    SetOnException({});
}

bool TKvApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        HandleException(receiver, error);
    } catch (...) {
        HandleException(receiver, TUnknownException());
    }
    return false;
}

void TKvApplication::SetOnException(TExceptionEvent handler)
{
    std::lock_guard lock(gHandlerMutex);
    gOnException = std::move(handler);
}

TExceptionEvent TKvApplication::OnException()
{
    std::lock_guard lock(gHandlerMutex);
    return gOnException;
}

void TKvApplication::HandleException(QObject *sender, const std::exception &error)
{
    if (IsSilentAbort(error))
        return;
    TExceptionEvent handler;
    {
        // The lock covers only the copy, so a handler may rebind the event without deadlock.
        std::lock_guard lock(gHandlerMutex);
        handler = gOnException;
    }
    // A failing handler must not take the event loop down with it.
    try {
        if (handler)
            handler(sender, error);
        else
            ShowException(error);
    } catch (const std::exception &inner) {
        ShowException(inner);
    } catch (...) {
    }
}

void TKvApplication::ShowException(const std::exception &error)
{
    if (auto presenter = KvPresenter())
        presenter->MessageBox(QCoreApplication::applicationName(), ExceptionMessage(error),
                              TKvMsgIcon::Error, TKvMsgButtons::Ok, false);
}

} // namespace framework
