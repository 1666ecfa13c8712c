/*
 * Sends GET and JSON POST requests to the account service over pooled keep-alive connections. The
 * constructor splits the base address once, then either takes the shared pool of that origin or
 * keeps an error text, which a later request throws. A request borrows a connection through a
 * lease, waits while all are lent, and hands it back when the lease goes out of scope. If no
 * answer came, the connection is dropped instead of being pooled again. Pools stay in a static
 * map, so they outlive the clients that use them.
 */
#include "core/oauth/AuthHttpClient.h"

#include "framework/Utils/ConfigManager.h"
#include "framework/Utils/IniFile.h"

#include <QtGlobal>

#include <httplib.h>

#include <QUrl>

#include <arpa/inet.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace oauth {

namespace {

constexpr time_t kConnectTimeoutSeconds = 10;
constexpr time_t kTransferTimeoutSeconds = 30;
constexpr int kDefaultPoolSize = 8;

bool StartsWithNoCase(const std::string &text, const std::string &prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

int AuthSetting(const char *key, int def)
{
    const framework::IniFile ini(framework::TConfigManager::GetConfigFilePath());
    return ini.readInteger(QStringLiteral("AUTH"), QString::fromLatin1(key), def);
}

// Only the exact value 1 opts in; a missing key reads as 0, and another number such as 2 also
// refuses.
bool InsecureAllowed()
{
    return AuthSetting("AllowInsecureUrl", 0) == 1;
}

// localhost, 127.0.0.0/8 and ::1: traffic that never leaves the machine.
bool IsLoopbackHost(const QString &url)
{
    const QString host = QUrl(url.trimmed()).host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Apart from localhost, only literal addresses count. No name is looked up, so a host name
    // that merely resolves to loopback is treated as remote.
    const std::string text = host.toStdString();
    in_addr v4 {};
    // The address is in network order; after ntohl the first octet is on top, so 0x7F000001 >> 24
    // gives 127.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    return inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

} // namespace

// The kept-alive connections of one address, shared by every client of the process. A client of
// the library holds one connection and serves one request at a time; the pool lends them out.
class TAuthConnectionPool
{
public:
    // The size is raised to at least 1, since with 0 the wait in Take could never end.
    TAuthConnectionPool(std::string origin, bool https, std::size_t size)
        : m_origin(std::move(origin)), m_https(https), m_size(std::max<std::size_t>(size, 1))
    {
    }

    // The pool of the address, made on first use.
    static std::shared_ptr<TAuthConnectionPool> For(const std::string &origin, bool https)
    {
        static std::mutex mutex;
        static std::map<std::string, std::shared_ptr<TAuthConnectionPool>> pools;
        const char *caFile = std::getenv("OSTRIVO_AUTH_CA_FILE");
        // The CA file is part of the key, so clients that verify against different authorities
        // never share connections. Unset and empty give the same key.
        const std::string key = origin + '\n' + (caFile ? caFile : "");
        // Held through both lookup and creation, so two threads asking for a new address at once
        // get the same pool.
        std::lock_guard lock(mutex);
        auto &pool = pools[key];
        if (!pool) {
            // Read only when the pool is made; a later change of the setting does not resize it.
            // Zero or a negative number falls back to 8.
            const int size = AuthSetting("ConnectionPoolSize", kDefaultPoolSize);
            pool = std::make_shared<TAuthConnectionPool>(
                origin, https, static_cast<std::size_t>(size > 0 ? size : kDefaultPoolSize));
        }
        return pool;
    }

    // Lends a client until the lease ends; waits while all of them are lent.
    class Lease
    {
    public:
        explicit Lease(TAuthConnectionPool &pool) : m_pool(pool), m_client(pool.Take()) { }
        // Also runs while an exception unwinds, so a failed request still frees its slot for a
        // waiting thread.
        ~Lease() { m_pool.Give(std::move(m_client), m_broken); }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;

        httplib::Client *operator->() const { return m_client.get(); }
        httplib::Client &operator*() const { return *m_client; }
        // The request failed without an answer: the connection is not trusted again.
        void MarkBroken() { m_broken = true; }

    private:
        TAuthConnectionPool &m_pool;
        std::unique_ptr<httplib::Client> m_client;
        bool m_broken = false;
    };

    // Checks the address once, before any client is lent.
    bool IsValid() { return Lease(*this)->is_valid(); }

private:
    std::unique_ptr<httplib::Client> Take()
    {
        std::unique_lock lock(m_mutex);
        // A new client is made only when none is idle and fewer than m_size are lent, so idle and
        // lent together never exceed m_size. With size 8 and 8 lent, the ninth caller waits here.
        m_returned.wait(lock, [this] { return !m_idle.empty() || m_lent < m_size; });
        ++m_lent;
        if (!m_idle.empty()) {
            auto client = std::move(m_idle.back());
            m_idle.pop_back();
            return client;
        }
        // The slot is already counted in m_lent, so the client can be built without the lock while
        // other threads lend and return theirs.
        lock.unlock();
        return Make();
    }

    void Give(std::unique_ptr<httplib::Client> client, bool broken)
    {
        {
            std::lock_guard lock(m_mutex);
            --m_lent;
            // A broken client is destroyed instead of kept, but its slot is freed all the same;
            // the thread woken below can then build a fresh one.
            if (!broken)
                m_idle.push_back(std::move(client));
        }
        m_returned.notify_one();
    }

    std::unique_ptr<httplib::Client> Make() const
    {
        auto client = std::make_unique<httplib::Client>(m_origin);
        // An unusable address gets no further setup; the client goes back as it is, for IsValid to
        // report.
        if (!client->is_valid())
            return client;
        client->set_default_headers({{"Accept", "application/json"}});
        client->set_connection_timeout(kConnectTimeoutSeconds);
        client->set_read_timeout(kTransferTimeoutSeconds);
        client->set_write_timeout(kTransferTimeoutSeconds);
        // Redirects are not followed: a 3xx reaches the caller as an ordinary answer, and
        // passwords or tokens are not sent on to another address.
        client->set_follow_location(false);
        client->set_keep_alive(true);
        if (m_https) {
            client->enable_server_certificate_verification(true);
            if (const char *caFile = std::getenv("OSTRIVO_AUTH_CA_FILE"); caFile && *caFile)
                client->set_ca_cert_path(caFile);
        }
        return client;
    }

    const std::string m_origin;
    const bool m_https;
    const std::size_t m_size;
    std::mutex m_mutex;
    std::condition_variable m_returned;
    // Used as a stack, so the connection returned last, the one most likely to be still open, is
    // lent first.
    std::vector<std::unique_ptr<httplib::Client>> m_idle;
    std::size_t m_lent = 0;
};

TAuthHttpClient::TAuthHttpClient(const QString &baseUrl) : m_baseUrl(baseUrl)
{
    const std::string url = baseUrl.trimmed().toStdString();
    const bool https = StartsWithNoCase(url, "https://");
    if (!https && !StartsWithNoCase(url, "http://")) {
        m_addressError = "the address must start with http:// or https://";
        return;
    }
    const size_t authorityStart = url.find("://") + 3;
    const size_t pathStart = url.find('/', authorityStart);
    m_origin = url.substr(0, pathStart);
    m_basePath = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    if (m_origin.size() == authorityStart) {
        m_addressError = "the address names no host";
        return;
    }
    if (!https && !IsLoopbackHost(baseUrl) && !InsecureAllowed()) {
        m_addressError = "plain http:// would send passwords and session tokens unencrypted; it "
                         "is accepted only for loopback addresses (use https://, or set "
                         "AllowInsecureUrl=1 in the [AUTH] section of config.ini)";
        return;
    }

    m_pool = TAuthConnectionPool::For(m_origin, https);
    // Borrows one client for the check, which may wait if the pool is busy. Dropping m_pool on
    // failure is what makes Get and PostJson refuse later.
    if (!m_pool->IsValid()) {
        m_addressError = "the address is not valid";
        m_pool.reset();
    }
}

TAuthHttpClient::~TAuthHttpClient() = default;

QString TAuthHttpClient::InsecureAddressWarning(const QString &baseUrl)
{
    const std::string url = baseUrl.trimmed().toStdString();
    // Uses the same three conditions as the constructor, so the warning appears just for those
    // plain addresses that are let through by the setting.
    if (!StartsWithNoCase(url, "http://") || IsLoopbackHost(baseUrl) || !InsecureAllowed())
        return {};
    return QStringLiteral("Warning: the account service at %1 is reached over plain http://; "
                          "passwords and session tokens cross the network unencrypted "
                          "(AllowInsecureUrl=1 in config.ini)")
        .arg(baseUrl);
}

std::string TAuthHttpClient::fullPath(const std::string &path) const
{
    // No separator is added: a base path "/api/" gives "/api/_allauth/...", so a base address with
    // a path has to end in a slash.
    return m_basePath + path;
}

void TAuthHttpClient::fail(const std::string &what) const
{
    // The address goes to the log only: the text reaches API answers, which must not show an
    // internal address. The request body (passwords) never goes into either.
    qWarning("Could not reach the account service at %s: %s", qUtf8Printable(m_baseUrl),
             what.c_str());
    throw EAuthCommunication("Could not reach the account service: " + what);
}

namespace {

std::string DescribeError(httplib::Client &client, httplib::Error error)
{
    std::string text = httplib::to_string(error);
    // The general TLS error hides the cause, so OpenSSL's own reason, such as an expired
    // certificate, is appended when there is one.
    if (error == httplib::Error::SSLServerVerification) {
        const long verify = client.get_openssl_verify_result();
        if (verify != 0)
            text += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
    }
    return text;
}

// The result must hold a response; callers test it first, because an empty one has nothing to
// dereference.
THttpAnswer ToAnswer(const httplib::Result &result)
{
    THttpAnswer answer;
    answer.Status = result->status;
    answer.Body = result->body;
    return answer;
}

} // namespace

THttpAnswer TAuthHttpClient::Get(const std::string &path, const THttpHeaders &headers)
{
    if (!m_pool)
        fail(m_addressError);
    const httplib::Headers h(headers.begin(), headers.end());
    TAuthConnectionPool::Lease client(*m_pool);
    auto result = client->Get(fullPath(path), h);
    if (!result) {
        // Marked before fail throws, as the lease's destructor reads the flag during unwinding.
        // The client itself is still alive here for DescribeError.
        client.MarkBroken();
        fail(DescribeError(*client, result.error()));
    }
    return ToAnswer(result);
}

THttpAnswer TAuthHttpClient::PostJson(const std::string &path, const std::string &json,
                                      const THttpHeaders &headers)
{
    if (!m_pool)
        fail(m_addressError);
    const httplib::Headers h(headers.begin(), headers.end());
    TAuthConnectionPool::Lease client(*m_pool);
    auto result = client->Post(fullPath(path), h, json, "application/json");
    // Only a missing answer counts as failure; a 401 or 500 is returned with its body. The request
    // is not repeated here, since the service may already have acted on it.
    if (!result) {
        client.MarkBroken();
        fail(DescribeError(*client, result.error()));
    }
    return ToAnswer(result);
}

} // namespace oauth
