// History replay figures on generated chapters (fixed content, no randomness): a chapter of 1,000, 5,000 and
// 20,000 dialogs with 200 variables and 1,000 choice records, saved at its last step;
//   - the replay from scratch (a new parser for every round), reported per replayed step: the cost per step
//     stays the same whatever the length of the chapter;
//   - the replay again on the same parser after one more step was played (what the chat view asks at every
//     step of a call or black plan): it costs the new step, not the whole history.

#include <benchmark/benchmark.h>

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
