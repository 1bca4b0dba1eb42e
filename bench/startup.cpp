// Start-up figures of the desktop game (headless, embedded reference server): the time from starting the
// process to the line the game logs once its home page is up ("@@@ Game loaded"), with a fresh data folder
// (first start: new player, dictionary downloaded) and with a warm one (the same folder started before).
// Each repetition is a new process, as the game builds its configuration once per process.
//
//   startup_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

extern char** environ;

namespace {

constexpr const char* LOADED = "@@@ Game loaded";

std::filesystem::path MakeFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-startup-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("no temporary folder");
    }
    return pattern;
}

// Starts the game on `dataDir` and returns the seconds until it reports its home page; the game then quits
// through its script.
double StartToHome(const std::filesystem::path& dataDir, const std::filesystem::path& script) {
    int out[2];
    if (::pipe(out) != 0) {
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string data = dataDir.string();
    const std::string automation = script.string();
    const char* argv[] = {ORVANTA_BENCH_GAME, "--headless",       "--data-dir", data.c_str(),
                          "--automation",     automation.c_str(), nullptr};
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, ORVANTA_BENCH_GAME, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        throw std::runtime_error("the game did not start");
    }
    double seconds = -1;
    std::string pending;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        if (seconds >= 0) {
            continue;  // drain the rest of the output
        }
        pending.append(buffer, static_cast<size_t>(n));
        if (pending.find(LOADED) != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        } else if (pending.size() > 4096) {
            pending.erase(0, pending.size() - 64);
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (seconds < 0) {
        throw std::runtime_error("the game did not reach its home page");
    }
    return seconds;
}

std::filesystem::path Script(const std::filesystem::path& folder) {
    std::filesystem::path script = folder / "to_home.txt";
    std::ofstream(script) << "wait-for BookDisplay-Canvas\nquit\n";
    return script;
}

// Times one start per iteration; `warm` starts once beforehand on the folder every iteration then uses.
void ColdStart(benchmark::State& state, bool warm) {
    const std::filesystem::path folder = MakeFolder();
    const std::filesystem::path script = Script(folder);
    int run = 0;
    try {
        if (warm) {
            StartToHome(folder / "data-0", script);
        }
        while (state.KeepRunning()) {
            const std::filesystem::path data = folder / ("data-" + std::to_string(warm ? 0 : run++));
            state.SetIterationTime(StartToHome(data, script));
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    std::filesystem::remove_all(folder);
}

void BM_ColdStartFreshDataFolder(benchmark::State& state) {
    ColdStart(state, false);
}

void BM_ColdStartWarmDataFolder(benchmark::State& state) {
    ColdStart(state, true);
}

BENCHMARK(BM_ColdStartFreshDataFolder)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStartWarmDataFolder)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(7)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
