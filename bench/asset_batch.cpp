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

void AssetCacheBatch(benchmark::State& state) {
    Fixture& fixture = Shared();
    Log::SetConsoleOutput(false);
    Platform::Http::CurlClientOptions options;
    options.maxConnectionsPerHost = state.range(0);
    double frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Engine::World::Reset();
        fs::remove_all(fixture.root / "data");
        Platform::DataFolder data(fixture.root / "data");
        Platform::Http::CurlClient http(options);
        Helpers::Host() = Helpers::ContentHost{};
        Helpers::Host().dataFolder = &data;
        Helpers::Host().http = &http;
        Engine::World::AddPhaseHook(Engine::Phase::HttpCompletions, [&] { http.Poll(); });
        std::map<std::string, Helpers::Asset> files;
        for (const auto& url : fixture.urls) {
            files.emplace(url, Helpers::Asset::Create(url));
        }
        Helpers::AssetCache& cache = Helpers::AssetCache::Instance();
        state.ResumeTiming();

        std::optional<bool> done;
        cache.EnqueueResAndWait(files, [&](bool ok) { done = ok; });
        if (state.range(1) == 0) {
            // Frames back to back on the real clock (as the game would run without its frame cap).
            Engine::World::GetClock().UseRealTime();
            while (!done) {
                Engine::World::Tick();
            }
        } else {
            // The game's loop: 60 frames per second on the real clock, sleeping the rest of each frame.
            Engine::World::GetClock().UseRealTime();
            auto next = std::chrono::steady_clock::now();
            while (!done) {
                Engine::World::Tick();
                next += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(next);
            }
        }

        state.PauseTiming();
        frames += static_cast<double>(Engine::World::GetClock().FrameCount());
        if (!*done || cache.Items().size() != kFiles) {
            state.SkipWithError("the batch failed");
        }
        Engine::World::Reset();
        Helpers::Host() = Helpers::ContentHost{};
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

void CurlParallel(benchmark::State& state) {
    Fixture& fixture = Shared();
    const fs::path config = fixture.root / "curl.config";
    {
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
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(fixture.root / "curl");
        fs::create_directories(fixture.root / "curl");
        state.ResumeTiming();
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("curl cannot be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("curl failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFiles * kFileSize));
}

// Arguments: connections per host (8 as curl uses; 6 is the client's default) and the frame loop (0: frames
// back to back on the real clock, the best the client can do; 1: 60 frames per second, as the game runs).
BENCHMARK(AssetCacheBatch)
    ->ArgNames({"connections", "fps60"})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Args({6, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
BENCHMARK(CurlParallel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
