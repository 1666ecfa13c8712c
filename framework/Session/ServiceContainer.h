#pragma once

// The process-wide service container: service interfaces are registered at start-up with a
// factory that takes the connection object to work on, then the container is built; a
// resolution makes a new service for the given connection. An interface type declares its
// name as `static constexpr const char *InterfaceName`.

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeindex>
#include <utility>

namespace framework {

class TKvConnection;

// A service that is not registered (or not under that name).
class EResolveException : public std::runtime_error
{
public:
    explicit EResolveException(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class TServiceContainer
{
public:
    static TServiceContainer &GlobalContainer();

    template<class I>
    using Factory = std::function<std::shared_ptr<I>(TKvConnection &)>;

    // Registers (or replaces) the factory of interface I under a service name (empty: default).
    template<class I>
    void RegisterType(Factory<I> factory, const QString &serviceName = QString())
    {
        std::lock_guard lock(m_mutex);
        m_entries[{std::type_index(typeid(I)), serviceName.toLower()}] =
            [f = std::move(factory)](TKvConnection &c) -> std::shared_ptr<void> { return f(c); };
    }
    template<class I>
    void Unregister(const QString &serviceName = QString())
    {
        std::lock_guard lock(m_mutex);
        m_entries.erase({std::type_index(typeid(I)), serviceName.toLower()});
    }
    template<class I>
    bool IsRegistered(const QString &serviceName = QString()) const
    {
        std::lock_guard lock(m_mutex);
        return m_entries.count({std::type_index(typeid(I)), serviceName.toLower()}) != 0;
    }

    // Ends the registration phase; resolving works before it too, as start-up order varies.
    void Build() { m_built = true; }
    bool Built() const { return m_built; }

    // A new service for the connection; "Cannot resolve type: I" (with the service name when
    // one was asked) when nothing is registered.
    template<class I>
    std::shared_ptr<I> Resolve(TKvConnection &connection, const QString &serviceName = QString())
    {
        std::function<std::shared_ptr<void>(TKvConnection &)> factory;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_entries.find({std::type_index(typeid(I)), serviceName.toLower()});
            if (it != m_entries.end())
                factory = it->second;
        }
        if (!factory) {
            QString what = QString::fromLatin1(I::InterfaceName);
            if (!serviceName.isEmpty())
                what += QStringLiteral(" (service name '%1')").arg(serviceName);
            throw EResolveException(QStringLiteral("Cannot resolve type: %1").arg(what));
        }
        return std::static_pointer_cast<I>(factory(connection));
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::pair<std::type_index, QString>,
             std::function<std::shared_ptr<void>(TKvConnection &)>>
        m_entries;
    bool m_built = false;
};

inline TServiceContainer &GlobalContainer()
{
    return TServiceContainer::GlobalContainer();
}

}  // namespace framework
