// History replay figures on generated chapters (fixed content, no randomness): a chapter of 1,000, 5,000 and
// 20,000 dialogs with 200 variables and 1,000 choice records, saved at its last step;
//   - the replay from scratch (a new parser for every round), reported per replayed step: the cost per step
//     stays the same whatever the length of the chapter;
//   - the replay again on the same parser after one more step was played (what the chat view asks at every
//     step of a call or black plan): it costs the new step, not the whole history.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "json/Log.h"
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

void QuietLog() {
    static const bool quiet = [] {
        Orvanta::Log::SetConsoleOutput(false);
        return true;
    }();
    (void)quiet;
}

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
