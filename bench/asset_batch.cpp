// A batch of 300 pictures of 50 KB each from the reference server on loopback: the asset cache (every file
// written atomically, the index saved) against `curl --parallel --parallel-max 8` writing the same
// addresses into a folder. Both run in this one program, against the same server and files.
//
//   asset_batch_bench --benchmark_repetitions=5
//
// The figures to watch: CacheOverCurl's "ratio" (the cache's time over curl's, both in the same iteration),
// and at 60 frames per second "cpu_ms" against the wall time (the client's thread should sleep on its
// sockets between frames, not spin) and "frames" (a batch should not need a frame per download).
// "process_cpu_ms" adds the reference server's threads, which run in this process.
//
// On loopback the batch is bound by the work of moving 15 MB (receiving, writing 300 files), for curl as for
// the client: both keep a core busy for nearly the whole batch. The client does that work on its network
// thread, so at 60 frames per second its main thread mostly sleeps; back to back (frames without a wait,
// which the game never runs) the main thread spins on frames with nothing to do, and its figures show
// only how soon the cache takes each answer. FarServerCacheOverCurl makes the server
// answer each picture after a delay, as a distant server does, so that the batch waits on the network:
// there the client's CPU time against the wall time shows whether it sleeps on its sockets or spins.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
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
constexpr size_t kFileSize = size_t{50} * 1024;

struct Fixture {
    fs::path root;
    std::unique_ptr<DevServer::Server> server;
    std::vector<std::string> urls;

    // `far`: the server takes delays through its admin interface (which also logs every request, so the
    // loopback figures use a server without it).
    explicit Fixture(bool far = false) {
        root = fs::temp_directory_path() /
               ("orvanta-asset-bench-" + std::to_string(::getpid()) + (far ? "-far" : ""));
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
        options.admin = far;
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

Fixture& SharedFar() {
    static Fixture fixture(true);
    return fixture;
}

enum class Loop { BackToBack, Fps60 };

// Makes the server answer each of the next `times` pictures `delayMs` later; false when it refused.
bool DelayPictures(Fixture& fixture, int delayMs, int times) {
    Platform::Http::CurlClient http;
    Platform::Http::Request request;
    request.method = Platform::Http::Method::Post;
    request.url = fixture.server->RootUrl() + "admin/faults";
    request.headers.push_back({"Content-Type", "application/json"});
    request.body =
        "{\"path\": \"/content/bench/\", \"kind\": \"delay\", \"delay_ms\": " + std::to_string(delayMs) +
        ", \"times\": " + std::to_string(times) + "}";
    int status = 0;
    http.Send(std::move(request), [&](Platform::Http::Response&& response) { status = response.status; });
    return http.WaitAll(std::chrono::seconds(10)) && status == 200;
}

// CPU seconds of the calling thread (the client's main thread) and of the whole process.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
double CpuSeconds(const rusage& usage) {
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

struct BatchRun {
    double seconds = -1;  // wall time; negative when the batch failed
    double frames = 0;
    double cpu = 0;         // the main thread's CPU seconds
    double processCpu = 0;  // the process's, the reference server's threads included
};

// One batch through the asset cache into a fresh data folder.
BatchRun RunCache(Fixture& fixture, long connections, Loop loop) {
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

    const double cpuStart = ThreadCpuSeconds();
    const double processCpuStart = ProcessCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    std::optional<bool> done;
    cache.EnqueueResAndWait(files, [&](bool ok) { done = ok; });
    auto waitEnded = start;
    while (!done) {
        Engine::World::Tick();
        // The batch has ended once its finish callback ran: the wait after that frame is not its time.
        if (loop == Loop::Fps60 && !done) {
            // The game's loop: 60 frames per second, the rest of each frame given to the client, which
            // sleeps on its connections and drives them, and ends the wait once everything it was asked
            // for has arrived; the next frame is due a frame after the wait ended (as the desktop loop).
            http.DriveFrameWait(waitEnded + std::chrono::microseconds(16667));
            waitEnded = std::chrono::steady_clock::now();
        }
    }
    BatchRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = ThreadCpuSeconds() - cpuStart;
    run.processCpu = ProcessCpuSeconds() - processCpuStart;
    run.frames = static_cast<double>(Engine::World::GetClock().FrameCount());
    if (!*done || cache.Items().size() != kFiles) {
        run.seconds = -1;
    }
    Engine::World::Reset();
    Helpers::Host() = Helpers::ContentHost{};
    return run;
}

// Frames, CPU and wall time averaged over the iterations.
struct BatchTotals {
    double frames = 0;
    double cpu = 0;
    double processCpu = 0;
    double wall = 0;

    void Add(const BatchRun& run) {
        frames += run.frames;
        cpu += run.cpu;
        processCpu += run.processCpu;
        wall += run.seconds;
    }
    void Report(benchmark::State& state) const {
        state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
        state.counters["cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
        state.counters["process_cpu_ms"] =
            benchmark::Counter(processCpu * 1000, benchmark::Counter::kAvgIterations);
        state.counters["cpu_over_wall"] = wall > 0 ? cpu / wall : 0;
    }
};

Loop LoopArg(const benchmark::State& state, int index) {
    return state.range(index) == 0 ? Loop::BackToBack : Loop::Fps60;
}

// curl fetching every address into a fresh folder; the seconds it took, or a negative value when it failed.
// `cpu` receives the CPU seconds curl used.
double RunCurl(Fixture& fixture, double* cpu = nullptr) {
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
    argv.reserve(args.size() + 1);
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
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (cpu != nullptr) {
        *cpu = CpuSeconds(usage);
    }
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
        if (!http.WaitAll(std::chrono::seconds(60)) || left > 0) {
            state.SkipWithError("the downloads did not finish");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void AssetCacheBatch(benchmark::State& state) {
    Fixture& fixture = Shared();
    Log::SetConsoleOutput(false);
    BatchTotals totals;
    for (auto _ : state) {
        BatchRun run = RunCache(fixture, state.range(0), LoopArg(state, 1));
        if (run.seconds < 0) {
            state.SkipWithError("the batch failed");
            break;
        }
        state.SetIterationTime(run.seconds);
        totals.Add(run);
    }
    totals.Report(state);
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

// The cache (8 connections) and curl one after the other in every iteration, so that both meet the same
// load of the machine: the time is the cache's, "ratio" the cache's time over curl's. With `delayMs` above
// 0 the server answers each picture that much later, for both.
void CacheThenCurl(benchmark::State& state, Fixture& fixture, Loop loop, int delayMs) {
    Log::SetConsoleOutput(false);
    BatchTotals totals;
    double curlTotal = 0;
    double curlCpuTotal = 0;
    auto delayed = [&] { return delayMs <= 0 || DelayPictures(fixture, delayMs, kFiles); };
    for (auto _ : state) {
        BatchRun cache = delayed() ? RunCache(fixture, 8, loop) : BatchRun{};
        double curlCpu = 0;
        double curl = delayed() ? RunCurl(fixture, &curlCpu) : -1;
        if (cache.seconds < 0 || curl < 0) {
            state.SkipWithError("a download failed");
            break;
        }
        state.SetIterationTime(cache.seconds);
        totals.Add(cache);
        curlTotal += curl;
        curlCpuTotal += curlCpu;
    }
    totals.Report(state);
    state.counters["curl_ms"] = benchmark::Counter(curlTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["curl_cpu_ms"] =
        benchmark::Counter(curlCpuTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = curlTotal > 0 ? totals.wall / curlTotal : 0;
}

// Argument: the frame loop, as for AssetCacheBatch.
void CacheOverCurl(benchmark::State& state) {
    CacheThenCurl(state, Shared(), LoopArg(state, 0), 0);
}

// CacheOverCurl against a server that answers each picture `delay_ms` late (argument 0), at 60 frames per
// second: the batch waits on the network, and the client's main thread should sleep through it.
void FarServerCacheOverCurl(benchmark::State& state) {
    CacheThenCurl(state, SharedFar(), Loop::Fps60, static_cast<int>(state.range(0)));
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
BENCHMARK(CacheOverCurl)
    ->ArgNames({"fps60"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(FarServerCacheOverCurl)
    ->ArgNames({"delay_ms"})
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
