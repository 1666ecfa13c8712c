#pragma once

// The HTTP client of the account-service client: one base address, JSON bodies, "Accept:
// application/json" on every request. Answers with any status come back as they are (4xx and 5xx
// included), so callers look at the status and the body themselves; only a request that gets no
// answer at all (no connection, TLS refused, timeout, bad address) throws EAuthCommunication.
//
// https addresses verify the server's certificate and host name against the system's trusted
// authorities, or against the authorities in the file named by OSTRIVO_AUTH_CA_FILE when set.
// Plain http:// carries passwords and session tokens in the clear: it is accepted for loopback
// addresses only, unless [AUTH] AllowInsecureUrl=1 in config.ini allows it for any host.
//
// Connections are kept alive and shared by every client of one address across threads, at most
// [AUTH] ConnectionPoolSize (default 8) at once; a request finding them all busy waits for one.

#include <QString>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace oauth {

class TAuthConnectionPool;

// The account service could not be reached (or its address is not usable).
class EAuthCommunication : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct THttpAnswer
{
    int Status = 0;
    std::string Body;

    bool IsSuccess() const { return Status >= 200 && Status <= 299; }
};

using THttpHeaders = std::map<std::string, std::string>;

class TAuthHttpClient
{
public:
    // Paths given to Get/Post are appended directly to the base address, as the account
    // service's paths are relative to it.
    explicit TAuthHttpClient(const QString &baseUrl);
    ~TAuthHttpClient();
    TAuthHttpClient(const TAuthHttpClient &) = delete;
    TAuthHttpClient &operator=(const TAuthHttpClient &) = delete;

    const QString &BaseUrl() const { return m_baseUrl; }

    // The line to show at start-up when the address is plain http:// to a host that is not
    // loopback and the setting allows it; empty otherwise.
    static QString InsecureAddressWarning(const QString &baseUrl);

    THttpAnswer Get(const std::string &path, const THttpHeaders &headers = {});
    // Sends the JSON text (UTF-8) as the body.
    THttpAnswer PostJson(const std::string &path, const std::string &json,
                         const THttpHeaders &headers = {});

private:
    std::string fullPath(const std::string &path) const;
    [[noreturn]] void fail(const std::string &what) const;

    QString m_baseUrl;
    std::string m_origin; // scheme://host[:port]
    std::string m_basePath; // path part of the base address, at least "/"
    std::string m_addressError; // set when the base address is not usable
    std::shared_ptr<TAuthConnectionPool> m_pool;
};

} // namespace oauth
