// What an unread request body costs: a large JSON body sent to a path no handler serves must not
// be turned into JSON values. Its own binary, so the process's peak memory is this test's alone.

#include "platform/http/Request.h"
#include "platform/http/Response.h"
#include "platform/http/Server.h"
#include "service/Server/Server.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

long PeakResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(UnreadBody, LargeJsonBodyToAnUnknownPathIsNotParsed)
{
    platform::http::Server server;
    service::InstallApi(server, true);

    // 32 MiB of small objects: as JSON values that is several hundred MiB.
    platform::http::Request req;
    req.method = "POST";
    req.path = "/no/such/route";
    req.headers.emplace("Content-Type", "application/json");
    const std::string item = R"({"a":1},)";
    req.body.reserve(32 * 1024 * 1024 + 2);
    req.body += '[';
    while (req.body.size() + item.size() < 32 * 1024 * 1024)
        req.body += item;
    req.body += "{}]";

    const long before = PeakResidentKiB();
    platform::http::Response res;
    server.Handle(req, res);
    const long grown = PeakResidentKiB() - before;

    EXPECT_EQ(res.status, 404);
    EXPECT_LT(grown, 64 * 1024) << "peak memory grew by " << grown / 1024 << " MiB";
}
