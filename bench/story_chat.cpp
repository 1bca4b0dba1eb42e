// Chat presentation figures on the fixed-step clock, with the real chat layout under a story player (each
// frame ends with the layout pass, as in the game's window):
//   - resuming a chat chapter saved after 100, 1,000 and 5,000 lines: the parser's replay, the history
//     messages (the latest page of them) and the saved step, up to the end of the first frame;
//   - one tap inside a call plan reached after 100, 1,000 and 5,000 messages, all of them made (the player
//     scrolled up through the whole history): the parser's step, the plan's
//     set-up of the view (the history, which keeps the messages already on screen) and the new step, up to
//     the end of the frame;
//   - one frame of that screen in which nothing happens (the floor under the call-plan step);
//   - a layout pass over all of that screen.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "json/Json.h"
#include "story_views/StoryServices.h"
#include "story_views/StoryViewComponents.h"
#include "story_views/chat/ChatComponents.h"
#include "story_views/chat/ChatStoryView.h"
#include "story_views/player/StoryPlayer.h"

namespace {

using namespace Orvanta;
using Engine::World;

// `lines` lines in a default plan, then a call plan of three lines; saved at `plan`, `dialog`.
std::string Chapter(int lines, int plan, int dialog) {
    std::string dialogs;
    for (int i = 0; i < lines; ++i) {
        dialogs += i % 2 == 0 ? R"({"type": "narrative", "display": [{"text": "Line )" + std::to_string(i) +
                                    R"("}]},)"
                              : R"({"type": "actor", "name": "Max", "display": [{"text": "Reply )" +
                                    std::to_string(i) + R"("}]},)";
    }
    dialogs.pop_back();
    return R"({"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [)" + dialogs +
           R"(]}, {"mode": "call", "dialogs": [
             {"type": "actor", "name": "Max", "display": [{"text": "Call 1"}]},
             {"type": "actor", "name": "Max", "display": [{"text": "Call 2"}]},
             {"type": "actor", "name": "Max", "display": [{"text": "Call 3"}]}]}]}]},
           "infos": {"userData": {"game_id": 1, "chapters": [{"chapter_slug": "c", "sequence_num": 1,
             "plan_num": )" +
           std::to_string(plan) + R"(, "dialog_num": )" + std::to_string(dialog) +
           R"(}], "choices": [], "inputs": {}}},
           "chapter": {"id": 2, "slug": "c", "mode": "chat"}, "assets": {"backgrounds": []}})";
}

struct Screen {
    Story::StoryPlayer* player = nullptr;
    Story::ChatStoryView* view = nullptr;
};

Screen MakeScreen() {
    World::Reset();
    Story::Services() = Story::StoryServicesSet{};
    Engine::ComponentRegistry::RegisterEngineComponents();
    Story::RegisterStoryViewComponents();
    Story::RegisterChatComponents();
    Engine::LayoutLoader::SetAssetsRoot(ORVANTA_BENCH_ASSETS_DIR);
    // Each frame ends with the layout pass, as the game's window runs it before drawing.
    World::AddPhaseHook(Engine::Phase::Render, [] { Engine::LayoutRebuilder::Rebuild(); });
    // As in the game, the story player is a root canvas.
    Engine::SceneObject* root = World::CreateObject("StoryPlayer");
    root->AddComponent<Engine::RectTransform>()->Stretch();
    root->AddComponent<Engine::Canvas>();
    Screen screen;
    screen.player = root->AddComponent<Story::StoryPlayer>();
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile("layouts/story/chat_view.json", root);
    screen.view = loaded ? loaded.root->GetComponent<Story::ChatStoryView>() : nullptr;
    return screen;
}

// Out of line, like TapAndFrame, so a profiler can count it alone.
[[gnu::noinline]] void Open(const Screen& screen, Json::Ordered document) {
    screen.player->Init(
        std::move(document), [] {}, nullptr);
    screen.player->GetSceneObject().SetActive(true);
    screen.player->SetupScene();
    World::Tick();
}

void BM_ResumeChat(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const Json::Ordered document = *Json::Parse<Json::Ordered>(Chapter(lines + 1, 1, lines));
    size_t messages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Screen screen = MakeScreen();
        Json::Ordered copy = document;
        state.ResumeTiming();
        Open(screen, std::move(copy));
        state.PauseTiming();
        messages = screen.view->Messages().size();
        World::Reset();
        state.ResumeTiming();
    }
    state.counters["messages"] = static_cast<double>(messages);
}
BENCHMARK(BM_ResumeChat)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Scrolls up until every message of the history is made (a chapter opens on its latest messages only):
// the frames below measure a screen that holds them all.
void MakeEveryMessage(const Screen& screen) {
    Engine::ScrollRect* scroll = screen.view->messagesScroll.Get();
    while (scroll != nullptr && screen.view->UnmadeMessageCount() > 0) {
        scroll->SetOffset(0);
        World::Tick();
    }
    World::RunFrames(60);
}

// The chapter with `lines` lines before its call plan, opened at the first line of the call and settled,
// with every message made.
Screen OpenAtCall(const Json::Ordered& document) {
    Screen screen = MakeScreen();
    Open(screen, document);
    World::RunFrames(60);
    MakeEveryMessage(screen);
    return screen;
}

// The timed part of a call-plan step, kept out of line so a profiler can count it alone.
[[gnu::noinline]] void TapAndFrame(const Screen& screen) {
    screen.view->ProcessTap();
    World::Tick();
}

Json::Ordered CallChapter(const benchmark::State& state) {
    return *Json::Parse<Json::Ordered>(Chapter(static_cast<int>(state.range(0)), 2, 0));
}

void BM_CallPlanStep(benchmark::State& state) {
    const Json::Ordered document = CallChapter(state);
    Screen screen = OpenAtCall(document);
    size_t messages = 0;
    for (auto _ : state) {
        TapAndFrame(screen);
        state.PauseTiming();
        messages = screen.view->Messages().size();
        // Back to the first line of the call for the next round.
        Open(screen, document);
        World::RunFrames(60);
        MakeEveryMessage(screen);
        state.ResumeTiming();
    }
    state.counters["messages"] = static_cast<double>(messages);
    World::Reset();
}
// A fixed number of rounds: each one opens the chapter again, which costs far more than the step measured.
BENCHMARK(BM_CallPlanStep)->Arg(100)->Arg(1000)->Arg(5000)->Iterations(60)->Unit(benchmark::kMillisecond);

// The floor under the call-plan step: one frame of the same screen in which nothing happens.
void BM_IdleFrame(benchmark::State& state) {
    Screen screen = OpenAtCall(CallChapter(state));
    for (auto _ : state) {
        World::Tick();
    }
    state.counters["messages"] = static_cast<double>(screen.view->Messages().size());
    World::Reset();
}
BENCHMARK(BM_IdleFrame)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The frame's layout pass after a change of the screen's size, which lays out and measures everything
// again: what the pass costs when nothing it learnt before holds.
void BM_FullLayoutPass(benchmark::State& state) {
    Screen screen = OpenAtCall(CallChapter(state));
    int frame = 0;
    for (auto _ : state) {
        Engine::Screen::Set(Engine::ScreenInfo{++frame % 2 == 0 ? 1080 : 1084, 1920});
        Engine::LayoutRebuilder::Rebuild();
    }
    state.counters["messages"] = static_cast<double>(screen.view->Messages().size());
    World::Reset();
}
BENCHMARK(BM_FullLayoutPass)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
