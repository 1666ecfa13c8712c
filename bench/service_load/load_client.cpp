// Load on the report service from a second process: one request alone, then N at once, each
// polled to a final state and its file downloaded, all bounded in time.
//   service_load_client PORT TOKEN BODY_JSON [N=200] [DEADLINE_SECONDS=600]
// Prints, last: single_seconds, p50_seconds, p99_seconds, throughput_ratio, lost_jobs,
// stuck_jobs (one "name: value" per line).

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

// How often a waiting caller asks for its job.
constexpr int pollMilliseconds = 100;

enum class Outcome { Done, Lost, Stuck };

struct Result
{
    Outcome outcome = Outcome::Lost;
    double seconds = 0;
};

struct Target
{
    int port;
    std::string token;
    std::string body;
    Clock::time_point deadline;
};

// One request: accepted, polled to a final state, its file downloaded. A request that was not
// accepted, ended in another state or whose file did not come is lost; one still "processing"
// at the deadline is stuck.
Result runOne(const Target &target)
{
    const auto start = Clock::now();
    httplib::Client client("127.0.0.1", target.port);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(120, 0);
    const httplib::Headers headers {{"X-Session-Token", target.token}};
    Result result;
    auto accepted = client.Post("/v1/reports/", headers, target.body, "application/json");
    if (!accepted || accepted->status != 202)
        return result;
    const std::string id = json::parse(accepted->body).value("report_request_id", "");
    if (id.empty())
        return result;
    std::string status = "processing";
    while (Clock::now() < target.deadline) {
        auto answer = client.Get("/v1/reports/" + id, headers);
        if (answer && answer->status == 200) {
            status = json::parse(answer->body).value("status", "");
            if (status != "processing")
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMilliseconds));
    }
    if (status == "processing") {
        result.outcome = Outcome::Stuck;
        return result;
    }
    if (status != "completed")
        return result;
    auto file = client.Get("/v1/reports/download/" + id, headers);
    if (!file || file->status != 200 || file->body.empty())
        return result;
    result.outcome = Outcome::Done;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: service_load_client PORT TOKEN BODY_JSON [N] [DEADLINE_SECONDS]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int n = argc > 4 ? std::atoi(argv[4]) : 200;
    const int deadlineSeconds = argc > 5 ? std::atoi(argv[5]) : 600;
    Target target {port, argv[2], argv[3], Clock::now() + std::chrono::seconds(deadlineSeconds)};

    // One request alone, same report: the time a caller waits on an idle service.
    const Result single = runOne(target);
    if (single.outcome != Outcome::Done) {
        std::fprintf(stderr, "the single request did not complete\n");
        return 1;
    }

    std::vector<Result> results(size_t(std::max(n, 0)));
    const auto start = Clock::now();
    target.deadline = start + std::chrono::seconds(deadlineSeconds);
    std::vector<std::thread> threads;
    threads.reserve(results.size());
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = runOne(target); });
    for (auto &thread : threads)
        thread.join();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();

    std::vector<double> seconds;
    int lost = 0, stuck = 0;
    for (const Result &r : results) {
        if (r.outcome == Outcome::Done)
            seconds.push_back(r.seconds);
        else if (r.outcome == Outcome::Stuck)
            ++stuck;
        else
            ++lost;
    }
    std::printf("requests: %d\n", n);
    std::printf("wall_seconds: %.3f\n", wall);
    std::printf("single_seconds: %.3f\n", single.seconds);
    std::printf("p50_seconds: %.3f\n", percentile(seconds, 0.50));
    std::printf("p99_seconds: %.3f\n", percentile(seconds, 0.99));
    std::printf("throughput_ratio: %.2f\n", wall > 0 ? double(n) * single.seconds / wall : 0.0);
    std::printf("lost_jobs: %d\n", lost);
    std::printf("stuck_jobs: %d\n", stuck);
    return 0;
}
