// The branch explorer on a generated chapter (fixed content, no randomness): 2,000 dialogs in plans of 50
// and sequences of 10 plans, every tenth dialog a pick of two options (200 picks: 2^200 paths), both going
// on to the next dialog, the first also counting a variable; the last dialog ends the chapter. Positions
// not reached before are searched first, so every dialog is reached within the first few thousand states;
// the search stops at 5,000 states. Reported: states per second and the dialogs reached.

#include <benchmark/benchmark.h>

#include <string>

#include "json/Json.h"
#include "json/Log.h"
#include "story_engine/StoryExplore.h"

namespace {

using Orvanta::Json::Ordered;

constexpr int kDialogs = 2000;
constexpr int kDialogsPerPlan = 50;
constexpr int kPlansPerSequence = 10;

Ordered Line(const std::string& text) {
    return Ordered{{"type", "narrative"}, {"display", Ordered::array({Ordered{{"text", text}}})}};
}

Ordered Pick(int i) {
    Ordered count{
        {"action", "store"},
        {"params", {{"action", "increment"}, {"key", "var_" + std::to_string(i % 20)}, {"value", 1}}}};
    Ordered first{{"text", "Yes " + std::to_string(i)}, {"choice", 1}, {"onclick", Ordered::array({count})}};
    Ordered second{{"text", "No " + std::to_string(i)}, {"choice", 2}};
    return Ordered{{"type", "me"}, {"display", Ordered::array({first, second})}};
}

Ordered Chapter() {
    Ordered sequences = Ordered::array();
    for (int i = 0; i < kDialogs; ++i) {
        if (i % (kDialogsPerPlan * kPlansPerSequence) == 0) {
            sequences.push_back(Ordered{{"title", "Bg"}, {"plans", Ordered::array()}});
        }
        Ordered& plans = sequences.back()["plans"];
        if (i % kDialogsPerPlan == 0) {
            plans.push_back(Ordered{{"dialogs", Ordered::array()}});
        }
        Ordered dialog = i % 10 == 5 ? Pick(i) : Line("Line " + std::to_string(i));
        if (i == kDialogs - 1) {
            dialog["display"][0]["onclick"] =
                Ordered::array({Ordered{{"action", "end"}, {"params", {{"value", "chapter"}}}}});
        }
        plans.back()["dialogs"].push_back(std::move(dialog));
    }
    Ordered record{{"chapter_slug", "bench"}, {"sequence_num", 1}, {"plan_num", 1}, {"dialog_num", 0}};
    return Ordered{{"scenario", {{"sequences", std::move(sequences)}}},
                   {"infos",
                    {{"userData",
                      {{"game_id", 1},
                       {"chapters", Ordered::array({record})},
                       {"choices", Ordered::array()},
                       {"inputs", Ordered::object()}}}}},
                   {"chapter", {{"id", 1}, {"slug", "bench"}}}};
}

void ExploreLargeChapter(benchmark::State& state) {
    Orvanta::Log::SetConsoleOutput(false);
    const Ordered chapter = Chapter();
    const Orvanta::Story::ExploreSettings settings{.maxStates = 5000, .maxSeconds = 0};
    int64_t states = 0;
    int64_t reached = 0;
    int64_t total = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
        const auto report = Orvanta::Story::ExploreStory(chapter, settings);
        states += report.states;
        reached = report.dialogsReached;
        total = report.dialogsTotal;
    }
    if (reached != total) {
        state.SkipWithError("not every dialog was reached");
    }
    state.counters["states_per_second"] =
        benchmark::Counter(static_cast<double>(states), benchmark::Counter::kIsRate);
    state.counters["dialogs_reached"] = static_cast<double>(reached);
}
BENCHMARK(ExploreLargeChapter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
