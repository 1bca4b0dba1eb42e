// A batch of 300 pictures of 50 KB each from the reference server on loopback: the asset cache (every file
// written atomically, the index saved) against `curl --parallel --parallel-max 8` writing the same
// addresses into a folder. Both run in this one program, against the same server and files.
//
//   asset_batch_bench --benchmark_repetitions=5
//
// The ratio of the two mean times is the figure to watch (the cache should stay within 1.3x of curl).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "content/AssetCache.h"
#include "content/ContentHost.h"
#include "devserver/DevServer.h"
#include "engine/World.h"
#include "json/Log.h"
#include "platform/DataFolder.h"
#include "platform/http/CurlClient.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace Orvanta;

constexpr int kFiles = 300;
constexpr size_t kFileSize = 50 * 1024;

struct Fixture {
    fs::path root;
    std::unique_ptr<DevServer::Server> server;
    std::vector<std::string> urls;

    Fixture() {
        root = fs::temp_directory_path() / ("orvanta-asset-bench-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "content" / "bench");
        fs::copy(fs::path(ORVANTA_BENCH_STORIES_DIR) / "01-signal-at-midnight", root / "content" / "story",
                 fs::copy_options::recursive);
        std::mt19937 random(7);
        std::string bytes(kFileSize, '\0');
        for (int i = 0; i < kFiles; ++i) {
            for (char& c : bytes) {
                c = static_cast<char>(random());
            }
            std::ofstream(root / "content" / "bench" / ("p" + std::to_string(i) + ".png"), std::ios::binary)
                << bytes;
        }
        DevServer::Options options;
        options.content = root / "content";
        server = std::make_unique<DevServer::Server>(options);
        std::string error;
        if (!server->Start(&error)) {
            throw std::runtime_error("reference server: " + error);
        }
        for (int i = 0; i < kFiles; ++i) {
            urls.push_back(server->RootUrl() + "content/bench/p" + std::to_string(i) + ".png");
        }
    }
    ~Fixture() {
        server.reset();
        fs::remove_all(root);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

enum class Loop { BackToBack, Fps60 };

// One batch through the asset cache into a fresh data folder; the seconds it took, or a negative value when
// it failed. `frames` receives the frames it needed.
double RunCache(Fixture& fixture, long connections, Loop loop, double& frames) {
    Engine::World::Reset();
    fs::remove_all(fixture.root / "data");
    Platform::DataFolder data(fixture.root / "data");
    Platform::Http::CurlClientOptions options;
    options.maxConnectionsPerHost = connections;
    Platform::Http::CurlClient http(options);
    Helpers::Host() = Helpers::ContentHost{};
    Helpers::Host().dataFolder = &data;
    Helpers::Host().http = &http;
    Engine::World::AddPhaseHook(Engine::Phase::HttpCompletions, [&] { http.Poll(); });
    Engine::World::GetClock().UseRealTime();
    std::map<std::string, Helpers::Asset> files;
    for (const auto& url : fixture.urls) {
        files.emplace(url, Helpers::Asset::Create(url));
    }
    Helpers::AssetCache& cache = Helpers::AssetCache::Instance();

    auto start = std::chrono::steady_clock::now();
    std::optional<bool> done;
    cache.EnqueueResAndWait(files, [&](bool ok) { done = ok; });
    auto next = start;
    while (!done) {
        Engine::World::Tick();
        if (loop == Loop::Fps60) {
            // The game's loop: 60 frames per second, sleeping the rest of each frame.
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    frames = static_cast<double>(Engine::World::GetClock().FrameCount());
    bool ok = *done && cache.Items().size() == kFiles;
    Engine::World::Reset();
    Helpers::Host() = Helpers::ContentHost{};
    return ok ? seconds : -1;
}

// curl fetching every address into a fresh folder; the seconds it took, or a negative value when it failed.
double RunCurl(Fixture& fixture) {
    const fs::path config = fixture.root / "curl.config";
    if (!fs::exists(config)) {
        std::ofstream out(config);
        for (int i = 0; i < kFiles; ++i) {
            out << "url = \"" << fixture.urls[static_cast<size_t>(i)] << "\"\n";
            out << "output = \"" << (fixture.root / "curl" / ("p" + std::to_string(i))).string() << "\"\n";
        }
    }
    std::vector<std::string> args{"curl",   "--silent",   "--no-progress-meter",
                                  "--fail", "--parallel", "--parallel-max",
                                  "8",      "--config",   config.string()};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    fs::remove_all(fixture.root / "curl");
    fs::create_directories(fixture.root / "curl");
    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

// The same addresses through the client's HTTP client alone (bodies kept in memory, nothing written): what
// the transport costs before the cache adds anything.
void HttpClientOnly(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        Platform::Http::CurlClientOptions options;
        options.maxConnectionsPerHost = 8;
        Platform::Http::CurlClient http(options);
        auto start = std::chrono::steady_clock::now();
        int left = kFiles;
        for (const auto& url : fixture.urls) {
            Platform::Http::Request request;
            request.url = url;
            http.Send(std::move(request), [&](Platform::Http::Response&& r) {
                left -= 1;
                benchmark::DoNotOptimize(r.body.data());
            });
        }
        while (left > 0) {
            http.Poll();
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void AssetCacheBatch(benchmark::State& state) {
    Fixture& fixture = Shared();
    Log::SetConsoleOutput(false);
    double frames = 0;
    for (auto _ : state) {
        double counted = 0;
        double seconds =
            RunCache(fixture, state.range(0), state.range(1) == 0 ? Loop::BackToBack : Loop::Fps60, counted);
        if (seconds < 0) {
            state.SkipWithError("the batch failed");
            break;
        }
        state.SetIterationTime(seconds);
        frames += counted;
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

void CurlParallel(benchmark::State& state) {
    Fixture& fixture = Shared();
    for (auto _ : state) {
        double seconds = RunCurl(fixture);
        if (seconds < 0) {
            state.SkipWithError("curl failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

// The cache (8 connections, frames back to back) and curl one after the other in every iteration, so that
// both meet the same load of the machine: the time is the cache's, "ratio" the cache's time over curl's.
void CacheOverCurl(benchmark::State& state) {
    Fixture& fixture = Shared();
    Log::SetConsoleOutput(false);
    double cacheTotal = 0;
    double curlTotal = 0;
    for (auto _ : state) {
        double frames = 0;
        double cache = RunCache(fixture, 8, Loop::BackToBack, frames);
        double curl = RunCurl(fixture);
        if (cache < 0 || curl < 0) {
            state.SkipWithError("a download failed");
            break;
        }
        state.SetIterationTime(cache);
        cacheTotal += cache;
        curlTotal += curl;
    }
    state.counters["curl_ms"] = benchmark::Counter(curlTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = curlTotal > 0 ? cacheTotal / curlTotal : 0;
}

// Arguments: connections per host (8 as curl uses; 6 is the client's default) and the frame loop (0: frames
// back to back on the real clock, the best the client can do; 1: 60 frames per second, as the game runs).
BENCHMARK(AssetCacheBatch)
    ->ArgNames({"connections", "fps60"})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({6, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(HttpClientOnly)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(CurlParallel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(CacheOverCurl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
