#include "service/Controllers/StatusController.h"

#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/rtl/DateTimeUtils.h"
#include "platform/rtl/FormatSettings.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <chrono>
#include <ctime>
#include <limits>

namespace service {

namespace {
// Taken when the program starts, so the uptime counts from start-up rather than from listening.
const auto gStartTime = std::chrono::steady_clock::now();
} // namespace

int TStatusController::Uptime()
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::steady_clock::now() - gStartTime)
                             .count();
    return static_cast<int>(std::min<long long>(seconds, std::numeric_limits<int>::max()));
}

std::string TStatusController::Timestamp()
{
    // Local-time conversion serialises on a process-wide lock (~5 us a call); the text changes
    // once a second, so each thread keeps the one of the current second.
    thread_local std::time_t cachedSecond = -1;
    thread_local std::string cachedText;
    const std::time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        using namespace platform::rtl;
        const auto local = fromQDateTime(QDateTime::fromSecsSinceEpoch(now));
        cachedText = DateTimeToStr(local, FormatSettings::defaults()).toStdString();
        cachedSecond = now;
    }
    return cachedText;
}

void TStatusController::GetStatus(platform::http::Request &, platform::http::Response &res)
{
    nlohmann::ordered_json body;
    body["status"] = "ok";
    body["uptime"] = Uptime();
    body["timestamp"] = Timestamp();
    res.Status(200).ContentType("application/json");
    res.Send(body.dump());
}

} // namespace service
