// Story parser figures on generated chapters (fixed content, no randomness):
//   - document load: JSON text of about 0.5, 5 and 50 MB to a document tree (also as a first load meets the
//     memory: the last tree's pages given back to the system before each parse), and to a running parser;
//   - one tap step on chapters of 1,000 and 10,000 dialogs with 200 variables and 1,000 choice records
//     (the chapter loops back to its start, so the step never runs out of script);
//   - the history replay of a 5,000-step chapter up to its last step.

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <optional>
#include <string>

#include "json/Log.h"
#include "story_engine/StoryDocument.h"
#include "story_engine/StoryParser.h"

namespace {

using Orvanta::Json::Ordered;
using Orvanta::Story::StoryParser;

constexpr int kDialogsPerPlan = 50;
constexpr int kPlansPerSequence = 10;

struct ChapterShape {
    int dialogs = 1000;
    int variables = 200;
    int choiceRecords = 1000;
    bool loop = false;  // the last dialog jumps back to the start
};

Ordered Action(const char* action, Ordered params) {
    Ordered a = Ordered::object();
    a["action"] = action;
    a["params"] = std::move(params);
    return a;
}

Ordered Dialog(int i, int variables, const std::string& slug) {
    Ordered d = Ordered::object();
    const std::string var = "var_" + std::to_string(i % variables);
    Ordered text = Ordered::object();
    switch (i % 10) {
        case 3: {
            d["type"] = "me";
            Ordered display = Ordered::array();
            for (int c = 1; c <= 3; ++c) {
                Ordered option = Ordered::object();
                option["text"] = "Option " + std::to_string(c) + " for [username]";
                option["choice"] = c;
                Ordered onclick = Ordered::array();
                onclick.push_back(
                    Action("store", Ordered{{"action", "increment"}, {"key", var}, {"value", c}}));
                if (c == 2) {
                    onclick.push_back(Action("purchase", Ordered{{"value", 3}}));
                }
                option["onclick"] = std::move(onclick);
                if (c == 3) {
                    option["condition"] =
                        Ordered{{"type", "compare"},
                                {"params", Ordered{{"key", var}, {"value", 1}, {"comparator", ">="}}}};
                }
                display.push_back(std::move(option));
            }
            d["display"] = std::move(display);
            return d;
        }
        case 5:
            d["type"] = "actor";
            d["name"] = "Actor " + std::to_string(i % 5);
            d["id"] = std::to_string(i % 5);
            d["emotion"] = "smile";
            text["text"] = "Hello [username], the value is [" + var + "].";
            break;
        case 7:
            d["type"] = "narrative";
            text["text"] = "A remembered choice in sequence " + std::to_string(i % 7 + 1);
            text["condition"] = Ordered{{"type", "choice"},
                                        {"params", Ordered{{"chapter", slug},
                                                           {"sequence", i % 7 + 1},
                                                           {"plan", i % 9 + 1},
                                                           {"choice", i % 3 + 1}}}};
            break;
        default:
            d["type"] = "narrative";
            text["text"] = "Line " + std::to_string(i) + " where [username] reads [" + var +
                           "] and the story goes on for a while longer.";
            text["onclick"] = Ordered::array(
                {Action("store", Ordered{{"action", "increment"}, {"key", var}, {"value", 1}})});
            break;
    }
    d["display"] = Ordered::array({std::move(text)});
    return d;
}

Ordered MakeChapter(const ChapterShape& shape) {
    const std::string slug = "bench-chapter";
    Ordered sequences = Ordered::array();
    int made = 0;
    while (made < shape.dialogs) {
        Ordered plans = Ordered::array();
        for (int p = 0; p < kPlansPerSequence && made < shape.dialogs; ++p) {
            Ordered dialogs = Ordered::array();
            for (int d = 0; d < kDialogsPerPlan && made < shape.dialogs; ++d, ++made) {
                dialogs.push_back(Dialog(made, shape.variables, slug));
            }
            plans.push_back(Ordered{{"dialogs", std::move(dialogs)}});
        }
        sequences.push_back(Ordered{{"title", "Background " + std::to_string(sequences.size() % 4)},
                                    {"variant", "night"},
                                    {"plans", std::move(plans)}});
    }
    if (shape.loop) {
        Ordered& last = sequences.back()["plans"].back()["dialogs"].back();
        last = Ordered{
            {"type", "narrative"},
            {"display",
             Ordered::array({Ordered{
                 {"text", "Back to the start"},
                 {"onclick",
                  Ordered::array({Action(
                      "goto",
                      Ordered{{"chapter", slug}, {"sequence", 1}, {"plan", 1}, {"actor", "none"}})})}}})}};
    }

    Ordered inputs = Ordered::object();
    inputs["username"] = "Reader";
    auto& members = inputs.get_ref<Ordered::object_t&>();
    for (int v = 0; v < shape.variables; ++v) {
        members.emplace_back("var_" + std::to_string(v), Ordered(v % 3));
    }
    Ordered choices = Ordered::array();
    for (int c = 0; c < shape.choiceRecords; ++c) {
        choices.push_back(
            Ordered{{"chapter", slug}, {"sequence", c % 7 + 1}, {"plan", c % 9 + 1}, {"choice", c % 3 + 1}});
    }
    Ordered catalogue = Ordered::object();
    Ordered backgrounds = Ordered::array();
    for (int b = 0; b < 4; ++b) {
        backgrounds.push_back(
            Ordered{{"id", b},
                    {"title", "Background " + std::to_string(b)},
                    {"asset",
                     Ordered{{"path_root", "https://cdn.example/bg/"},
                             {"files", Ordered::array({Ordered{{"key", "day"}, {"url", "day.png"}},
                                                       Ordered{{"key", "night"}, {"url", "night.png"}}})}}}});
    }
    Ordered actors = Ordered::array();
    for (int a = 0; a < 5; ++a) {
        actors.push_back(
            Ordered{{"id", std::to_string(a)},
                    {"title", "Actor " + std::to_string(a)},
                    {"asset",
                     Ordered{{"path_root", "https://cdn.example/actor/"},
                             {"files", Ordered::array({Ordered{{"key", "stay"}, {"url", "stay.png"}},
                                                       Ordered{{"key", "smile"}, {"url", "smile.png"}}})}}}});
    }
    catalogue["backgrounds"] = std::move(backgrounds);
    catalogue["actors"] = std::move(actors);

    Ordered progress =
        Ordered{{"chapter_slug", slug}, {"sequence_num", 1}, {"plan_num", 1}, {"dialog_num", 0}};
    Ordered document = Ordered::object();
    document["scenario"] = Ordered{{"sequences", std::move(sequences)}};
    document["infos"] = Ordered{{"userData", Ordered{{"game_id", 7},
                                                     {"chapters", Ordered::array({std::move(progress)})},
                                                     {"choices", std::move(choices)},
                                                     {"inputs", std::move(inputs)}}}};
    document["chapter"] = Ordered{{"id", 1}, {"slug", slug}, {"mode", "chat"}};
    document["assets"] = std::move(catalogue);
    return document;
}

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

void QuietLog() {
    static const bool quiet = [] {
        Orvanta::Log::SetConsoleOutput(false);
        return true;
    }();
    (void)quiet;
}

// Freeing the tree belongs to the end of the chapter, not to its load. The first load of a session meets
// memory the process never touched: with `pagesGivenBack`, the freed tree's pages go back to the system
// before each parse, so that every parse meets such memory.
void ParseDocument(benchmark::State& state, bool pagesGivenBack) {
    const std::string text = DocumentText(static_cast<size_t>(state.range(0)) * 1024);
    for (auto _ : state) {
        auto document = Orvanta::Story::ParseJsonText(text);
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
BENCHMARK(BM_ParseDocument)->Arg(512)->Arg(5120)->Arg(51200)->Unit(benchmark::kMillisecond);

void BM_ParseDocumentCold(benchmark::State& state) {
    ParseDocument(state, true);
}
BENCHMARK(BM_ParseDocumentCold)->Arg(512)->Arg(5120)->Arg(51200)->Unit(benchmark::kMillisecond);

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
