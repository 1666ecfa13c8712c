#include "core/oauth/AuthHttpClient.h"

#include <QtGlobal>

#include <httplib.h>

#include <cstdlib>

namespace oauth {

namespace {

constexpr time_t kConnectTimeoutSeconds = 10;
constexpr time_t kTransferTimeoutSeconds = 30;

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

} // namespace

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

    m_client = std::make_unique<httplib::Client>(m_origin);
    if (!m_client->is_valid()) {
        m_addressError = "the address is not valid";
        m_client.reset();
        return;
    }
    m_client->set_default_headers({{"Accept", "application/json"}});
    m_client->set_connection_timeout(kConnectTimeoutSeconds);
    m_client->set_read_timeout(kTransferTimeoutSeconds);
    m_client->set_write_timeout(kTransferTimeoutSeconds);
    m_client->set_follow_location(false);
    if (https) {
        m_client->enable_server_certificate_verification(true);
        if (const char *caFile = std::getenv("OSTRIVO_AUTH_CA_FILE"); caFile && *caFile)
            m_client->set_ca_cert_path(caFile);
    }
}

TAuthHttpClient::~TAuthHttpClient() = default;

std::string TAuthHttpClient::fullPath(const std::string &path) const
{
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
    if (error == httplib::Error::SSLServerVerification) {
        const long verify = client.get_openssl_verify_result();
        if (verify != 0)
            text += std::string(" (") + X509_verify_cert_error_string(verify) + ")";
    }
    return text;
}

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
    if (!m_client)
        fail(m_addressError);
    httplib::Headers h(headers.begin(), headers.end());
    auto result = m_client->Get(fullPath(path), h);
    if (!result)
        fail(DescribeError(*m_client, result.error()));
    return ToAnswer(result);
}

THttpAnswer TAuthHttpClient::PostJson(const std::string &path, const std::string &json,
                                      const THttpHeaders &headers)
{
    if (!m_client)
        fail(m_addressError);
    httplib::Headers h(headers.begin(), headers.end());
    auto result = m_client->Post(fullPath(path), h, json, "application/json");
    if (!result)
        fail(DescribeError(*m_client, result.error()));
    return ToAnswer(result);
}

} // namespace oauth
