// History replay figures on generated chapters (fixed content, no randomness): a chapter of 1,000, 5,000 and
// 20,000 dialogs with 200 variables and 1,000 choice records, saved at its last step;
//   - the replay from scratch (a new parser for every round), reported per replayed step: the cost per step
//     stays the same whatever the length of the chapter;
//   - the same per-step figures with the short and the long chapter replayed in turn within each round, the
//     same number of steps of each, so that the ratio of the two is measured under the same conditions (a
//     shared machine can run at half speed for seconds at a time);
//   - the replay again on the same parser after one more step was played (what the chat view asks at every
//     step of a call or black plan): it costs the new step, not the whole history.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "StoryChapters.h"
#include "json/Log.h"
#include "story_engine/StoryParser.h"

namespace {

using Orvanta::Json::Ordered;
using Orvanta::Story::StoryParser;

using namespace Orvanta::Bench;  // NOLINT(google-build-using-namespace): the generated chapters

// The chapter of `dialogs` dialogs saved at dialog `savedAt` (counted from 0 in playing order).
Ordered SavedChapter(int dialogs, int savedAt) {
    ChapterShape shape{.dialogs = dialogs};
    Ordered document = MakeChapter(shape);
    const int plan = savedAt / kDialogsPerPlan;
    Ordered& progress = document["infos"]["userData"]["chapters"][0];
    progress["sequence_num"] = plan / kPlansPerSequence + 1;
    progress["plan_num"] = plan % kPlansPerSequence + 1;
    progress["dialog_num"] = savedAt % kDialogsPerPlan;
    return document;
}

// The same chapter without "store" actions: playing on changes no variable, so the replay can go on.
void DropStores(Ordered& document) {
    for (Ordered& sequence : document["scenario"]["sequences"]) {
        for (Ordered& plan : sequence["plans"]) {
            for (Ordered& dialog : plan["dialogs"]) {
                for (Ordered& element : dialog["display"]) {
                    if (auto it = element.find("onclick"); it != element.end()) {
                        Ordered kept = Ordered::array();
                        for (Ordered& action : *it) {
                            if (action["action"] != "store") {
                                kept.push_back(std::move(action));
                            }
                        }
                        *it = std::move(kept);
                    }
                }
            }
        }
    }
}

void BM_HistoryReplayPerStep(benchmark::State& state) {
    QuietLog();
    const int dialogs = static_cast<int>(state.range(0));
    const Ordered document = SavedChapter(dialogs, dialogs - 1);
    size_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<StoryParser> parser;
        parser.emplace(document);
        state.ResumeTiming();
        steps = parser->ReplayHistory().size();
        state.PauseTiming();
        parser.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = static_cast<double>(steps);
    // Time per replayed step (the figure that must not grow with the chapter).
    state.counters["per_step"] =
        benchmark::Counter(static_cast<double>(steps) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HistoryReplayPerStep)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Seconds the replay of `document` takes on a new parser; `steps` gets the number of steps replayed.
double TimedReplay(const Ordered& document, size_t& steps) {
    std::optional<StoryParser> parser;
    parser.emplace(document);
    const auto start = std::chrono::steady_clock::now();
    steps = parser->ReplayHistory().size();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    benchmark::ClobberMemory();
    return took.count();
}

void BM_HistoryReplayShortAndLongInTurn(benchmark::State& state) {
    QuietLog();
    const int shortDialogs = 1000;
    const int longDialogs = static_cast<int>(state.range(0));
    const Ordered shortChapter = SavedChapter(shortDialogs, shortDialogs - 1);
    const Ordered longChapter = SavedChapter(longDialogs, longDialogs - 1);
    double shortSeconds = 0;
    double longSeconds = 0;
    size_t shortSteps = 0;
    size_t longSteps = 0;
    for (auto _ : state) {
        size_t steps = 0;
        double round = 0;
        for (int i = 0; i < longDialogs / shortDialogs; ++i) {
            const double seconds = TimedReplay(shortChapter, steps);
            shortSeconds += seconds;
            round += seconds;
            shortSteps += steps;
        }
        const double seconds = TimedReplay(longChapter, steps);
        longSeconds += seconds;
        round += seconds;
        longSteps += steps;
        state.SetIterationTime(round);
    }
    const double shortPerStep = shortSeconds / static_cast<double>(shortSteps);
    const double longPerStep = longSeconds / static_cast<double>(longSteps);
    state.counters["short_per_step_us"] = shortPerStep * 1e6;
    state.counters["long_per_step_us"] = longPerStep * 1e6;
    state.counters["long_to_short"] = longPerStep / shortPerStep;
}
BENCHMARK(BM_HistoryReplayShortAndLongInTurn)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2);

// One tap, then the history again: the replay of the chapter so far is already there. The chapter has no
// "store" actions: a step that changes a variable makes the next replay start again (its states may read
// the variable), which costs what BM_HistoryReplayPerStep does.
void BM_HistoryAfterOneStep(benchmark::State& state) {
    QuietLog();
    const int dialogs = static_cast<int>(state.range(0));
    Ordered document = SavedChapter(dialogs + 100, dialogs);
    DropStores(document);
    std::optional<StoryParser> parser;
    parser.emplace(document);
    (void)parser->ReplayHistory();
    int taps = 0;
    size_t steps = 0;
    for (auto _ : state) {
        parser->ProcessTap(nullptr);
        steps = parser->ReplayHistory().size();
        if (++taps == 90) {
            state.PauseTiming();
            parser.emplace(document);
            (void)parser->ReplayHistory();
            taps = 0;
            state.ResumeTiming();
        }
    }
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_HistoryAfterOneStep)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
