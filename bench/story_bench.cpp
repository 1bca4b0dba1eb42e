// Story parser figures on generated chapters (fixed content, no randomness):
//   - document load: JSON text of about 0.5, 5 and 50 MB to a document tree (also as a first load meets the
//     memory: the last tree's pages given back to the system before each parse, and so on one thread), and
//     to a running parser;
//   - one tap step on chapters of 1,000 and 10,000 dialogs with 200 variables and 1,000 choice records
//     (the chapter loops back to its start, so the step never runs out of script);
//   - the history replay of a 5,000-step chapter up to its last step.

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <optional>
#include <string>

#include "StoryChapters.h"
#include "json/Json.h"
#include "json/Log.h"
#include "story_engine/StoryDocument.h"
#include "story_engine/StoryParser.h"

namespace {

using Orvanta::Json::Ordered;
using Orvanta::Story::StoryParser;

using namespace Orvanta::Bench;  // NOLINT(google-build-using-namespace): the generated chapters

// The text of a chapter of about `bytes` bytes.
std::string DocumentText(size_t bytes) {
    ChapterShape shape;
    std::string text = MakeChapter(shape).dump();
    for (int pass = 0; pass < 3; ++pass) {  // the fixed part (variables, choice records) makes it not linear
        shape.dialogs = static_cast<int>(static_cast<double>(shape.dialogs) * static_cast<double>(bytes) /
                                         static_cast<double>(text.size()));
        text = MakeChapter(shape).dump();
    }
    return text;
}

// Freeing the tree belongs to the end of the chapter, not to its load. The first load of a session meets
// memory the process never touched: with `pagesGivenBack`, the freed tree's pages go back to the system
// before each parse, so that every parse meets such memory. A large document is read on several threads, so
// the figures are of wall-clock time; with `oneThread` it is read on the calling thread alone, as on a
// machine of one core.
void ParseDocument(benchmark::State& state, bool pagesGivenBack, bool oneThread = false) {
    const std::string text = DocumentText(static_cast<size_t>(state.range(0)) * 1024);
#if defined(__GLIBC__)
    // The generator's own tree of the chapter was built and freed on this thread just now; the allocator
    // merges the million small blocks it left at the next large request, which would land in the first
    // timed parse (and in every one when a repetition runs a single iteration) though it is the set-up's.
    malloc_trim(0);
#endif
    for (auto _ : state) {
        auto document = oneThread ? Orvanta::Json::ParseOrdered(text, nullptr, {.threads = 1})
                                  : Orvanta::Story::ParseJsonText(text);
        benchmark::DoNotOptimize(document);
        state.PauseTiming();
        document.reset();
#if defined(__GLIBC__)
        if (pagesGivenBack) {
            malloc_trim(0);
        }
#endif
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}

void BM_ParseDocument(benchmark::State& state) {
    ParseDocument(state, false);
}
BENCHMARK(BM_ParseDocument)->Arg(512)->Arg(5120)->Arg(51200)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseDocumentCold(benchmark::State& state) {
    ParseDocument(state, true);
}
BENCHMARK(BM_ParseDocumentCold)
    ->Arg(512)
    ->Arg(5120)
    ->Arg(51200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ParseDocumentColdOneThread(benchmark::State& state) {
    ParseDocument(state, true, true);
}
BENCHMARK(BM_ParseDocumentColdOneThread)
    ->Arg(512)
    ->Arg(5120)
    ->Arg(51200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LoadChapter(benchmark::State& state) {
    QuietLog();
    const std::string text = DocumentText(static_cast<size_t>(state.range(0)) * 1024);
    for (auto _ : state) {
        std::optional<StoryParser> parser;
        parser.emplace(*Orvanta::Story::ParseJsonText(text));
        benchmark::DoNotOptimize(parser->GetCurrentState());
        state.PauseTiming();
        parser.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LoadChapter)->Arg(512)->Arg(5120)->Unit(benchmark::kMillisecond);

void BM_TapStep(benchmark::State& state) {
    QuietLog();
    StoryParser parser(MakeChapter({.dialogs = static_cast<int>(state.range(0)), .loop = true}));
    int completed = 0;
    for (auto _ : state) {
        parser.ProcessTap([&] { ++completed; });
    }
    benchmark::DoNotOptimize(completed);
    if (parser.IsChapterCompleted()) {
        state.SkipWithError("the looping chapter ran out of script");
    }
}
BENCHMARK(BM_TapStep)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

void BM_HistoryReplay(benchmark::State& state) {
    QuietLog();
    ChapterShape shape{.dialogs = 5000};
    Ordered document = MakeChapter(shape);
    const int lastPlan = (shape.dialogs - 1) / kDialogsPerPlan;
    document["infos"]["userData"]["chapters"][0]["sequence_num"] = lastPlan / kPlansPerSequence + 1;
    document["infos"]["userData"]["chapters"][0]["plan_num"] = lastPlan % kPlansPerSequence + 1;
    document["infos"]["userData"]["chapters"][0]["dialog_num"] = (shape.dialogs - 1) % kDialogsPerPlan;
    StoryParser parser(std::move(document));
    size_t steps = 0;
    for (auto _ : state) {
        steps = parser.FetchHistory().size();
    }
    state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_HistoryReplay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
