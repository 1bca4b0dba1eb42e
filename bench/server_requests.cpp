// Requests to the reference server, which runs in this process, over loopback: the rewarded-video backfill
// of a signed-in player (a bearer token looked up, a small JSON answer), the way the game asks it.
//
//   server_requests_bench --benchmark_repetitions=5
//
// SequentialOnOneConnection sends 1,000 requests one after another through one kept-alive client;
// ConcurrentClients has 20 clients send 200 each at the same time. Counters: "requests_per_s", the median
// and 99th percentile of one request's time ("p50_ms", "p99_ms"), the slowest one ("max_ms": a connection
// that had to be tried again shows here) and the connections the clients opened ("connections"; one per
// client when every request reuses its connection).

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "devserver/DevServer.h"
#include "json/Json.h"

namespace {

using namespace Orvanta;
using Clock = std::chrono::steady_clock;

constexpr int kSequential = 1000;
constexpr int kClients = 20;
constexpr int kPerClient = 200;
const char* const kPath = "/api/v1/ad/rewarded/backfill?os=android";

struct Fixture {
    std::unique_ptr<DevServer::Server> server;
    httplib::Headers auth;

    Fixture() {
        DevServer::Options options;
        // Every client here is 127.0.0.1: room for all of them at once.
        options.connections.perPeer = 2 * kClients;
        server = std::make_unique<DevServer::Server>(options);
        std::string error;
        if (!server->Start(&error)) {
            throw std::runtime_error("reference server: " + error);
        }
        httplib::Client client("127.0.0.1", server->Port());
        const std::string join =
            R"({"udid":"bench-device","language_id":1,"platform":"android","gameId":"","adjust_id":"",)"
            R"("app_version":"1.0.0"})";
        auto answer = client.Post("/api/v1/auth/join", join, "application/json; charset=UTF-8");
        auto parsed = answer ? Json::Parse<Json::Ordered>(answer->body) : std::nullopt;
        const auto* payload = parsed ? Json::Find(*parsed, "payload") : nullptr;
        const std::string token = payload ? Json::ReadTextOr(*payload, "token") : std::string();
        if (token.empty()) {
            throw std::runtime_error("reference server: no token from auth/join");
        }
        auth.emplace("Authorization", "Bearer " + token);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

// One client's requests in a row; each one's time in milliseconds, or false when one failed.
struct Client {
    explicit Client(const Fixture& fixture) : http("127.0.0.1", fixture.server->Port()), auth(fixture.auth) {
        http.set_keep_alive(true);
        http.set_read_timeout(10, 0);
        http.set_socket_options([this](socket_t) { ++connections; });
    }
    bool Run(int count) {
        times.reserve(times.size() + static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const auto start = Clock::now();
            auto answer = http.Get(kPath, auth);
            if (!answer || answer->status != 200) {
                return false;
            }
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        return true;
    }

    httplib::Client http;
    httplib::Headers auth;
    int connections = 0;
    std::vector<double> times;
};

double Percentile(std::vector<double>& times, double fraction) {
    if (times.empty()) {
        return 0;
    }
    const auto at = static_cast<size_t>(fraction * static_cast<double>(times.size() - 1));
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(at), times.end());
    return times[at];
}

// The figures of one iteration's requests, averaged over the iterations.
void Report(benchmark::State& state, std::vector<double> times, double wallSeconds, int connections) {
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(times.size()) / wallSeconds, avg);
    state.counters["p50_ms"] = benchmark::Counter(Percentile(times, 0.50), avg);
    state.counters["p99_ms"] = benchmark::Counter(Percentile(times, 0.99), avg);
    state.counters["max_ms"] = benchmark::Counter(Percentile(times, 1.0), avg);
    state.counters["connections"] = benchmark::Counter(connections, avg);
}

void SequentialOnOneConnection(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        (void)_;  // every iteration is timed whole
        Client client(fixture);
        const auto start = Clock::now();
        if (!client.Run(kSequential)) {
            state.SkipWithError("a request failed");
            return;
        }
        Report(state, std::move(client.times), std::chrono::duration<double>(Clock::now() - start).count(),
               client.connections);
    }
}
BENCHMARK(SequentialOnOneConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void ConcurrentClients(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        (void)_;  // every iteration is timed whole
        std::vector<std::unique_ptr<Client>> clients;
        clients.reserve(kClients);
        for (int i = 0; i < kClients; ++i) {
            clients.push_back(std::make_unique<Client>(fixture));
        }
        std::atomic<bool> failed{false};
        std::barrier ready(kClients + 1);
        std::vector<std::thread> threads;
        threads.reserve(kClients);
        for (auto& client : clients) {
            threads.emplace_back([&ready, &failed, &client] {
                ready.arrive_and_wait();
                if (!client->Run(kPerClient)) {
                    failed = true;
                }
            });
        }
        ready.arrive_and_wait();
        const auto start = Clock::now();
        for (auto& thread : threads) {
            thread.join();
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (failed) {
            state.SkipWithError("a request failed");
            return;
        }
        std::vector<double> times;
        int connections = 0;
        for (const auto& client : clients) {
            times.insert(times.end(), client->times.begin(), client->times.end());
            connections += client->connections;
        }
        Report(state, std::move(times), seconds, connections);
    }
}
BENCHMARK(ConcurrentClients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
