// 1,000 chat bubbles (a rounded plate fitted to a wrapped text of one to five lines) in a scroll view,
// drawn by the headless SDL backend (software renderer, 540×960 window), each frame a full World::Tick
// with the backend's input and render hooks installed.
//   - Scrolling: one benchmark iteration is 600 frames, each moving the list by one screen (down to the
//     end, then back up). Before timing, one pass through the whole list lets every text be rasterised
//     once; the counters then show what scrolling costs: `rasterised` must stay 0 and `re-rasterised`
//     counts looks drawn into a picture again; `fps` and `cpu ms/frame` are per frame.
//   - Idle: the same screen with nothing changing; one iteration is one frame.
//   - Typing: a line at the bottom of the screen grows by one character per frame (the rest still).

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <random>
#include <string>

#include "engine/World.h"
#include "engine/backend_sdl/SdlBackend.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace {

using namespace Orvanta::Engine;

constexpr int BUBBLES = 1000;
constexpr int FRAMES = 600;

std::string Sentence(std::mt19937& random) {
    static const char* WORDS[] = {
        "the",    "train",    "lights",       "river",    "<b>night</b>",
        "window", "carriage", "<i>quiet</i>", "ticket",   "<color=#E4572E>red</color>",
        "follow", "station",  "whisper",      "door",     "close",
        "early",  "minutes",  "someone",      "watching", "us"};
    std::uniform_int_distribution<int> count(4, 40);
    std::uniform_int_distribution<int> pick(0, 19);
    std::string s;
    int n = count(random);
    for (int i = 0; i < n; ++i) {
        s += (i ? " " : "") + std::string(WORDS[pick(random)]);
    }
    return s + ".";
}

ScrollRect* BuildList() {
    SceneObject* canvasObject = World::CreateObject("Canvas");
    canvasObject->AddComponent<RectTransform>();
    canvasObject->AddComponent<Canvas>();
    SceneObject* view = World::CreateObject("Scroll", canvasObject);
    view->AddComponent<RectTransform>()->Stretch();
    view->AddComponent<Image>()->color = {0.98f, 0.98f, 1, 1};
    view->AddComponent<RectMask>();
    SceneObject* content = World::CreateObject("Content", view);
    auto* crt = content->AddComponent<RectTransform>();
    crt->SetPlacement({{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    auto* list = content->AddComponent<VerticalLayoutGroup>();
    list->SetPadding({48, 48, 48, 48});
    list->SetSpacing(24);
    list->SetControlChildHeight(true);
    content->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
    std::mt19937 random(42);
    for (int i = 0; i < BUBBLES; ++i) {
        SceneObject* bubble = World::CreateObject("Bubble", content);
        bubble->AddComponent<RectTransform>()->SetSizeDelta({760, 10});
        auto* plate = bubble->AddComponent<Image>();
        plate->color = i % 3 == 0 ? Color{0.48f, 0.36f, 1, 1} : Color{0.95f, 0.93f, 0.97f, 1};
        plate->cornerRadius = 36;
        auto* group = bubble->AddComponent<VerticalLayoutGroup>();
        group->SetPadding({36, 36, 24, 24});
        group->SetControlChildWidth(true);
        group->SetControlChildHeight(true);
        group->SetChildForceExpandWidth(true);
        bubble->AddComponent<ContentSizeFitter>()->SetVerticalFit(FitMode::PreferredSize);
        SceneObject* label = World::CreateObject("Text", bubble);
        label->AddComponent<RectTransform>();
        auto* text = label->AddComponent<Text>();
        text->SetFontSize(44);
        text->SetLineSpacing(1.2f);
        text->color = i % 3 == 0 ? Color{1, 1, 1, 1} : Color{0.16f, 0.13f, 0.25f, 1};
        text->SetText(Sentence(random));
    }
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->content = crt;
    return scroll;
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The headless backend hooked into the world, with the chat list on screen and every text rasterised.
struct ChatScreen {
    std::unique_ptr<SdlBackend> backend;
    ScrollRect* scroll = nullptr;

    bool Open(benchmark::State& state) {
        World::Reset();
        BackendOptions options;
        options.headless = true;
        options.audio = false;
        options.fontsDir = ORVANTA_FONTS_DIR;
        std::string error;
        backend = SdlBackend::Create(options, &error);
        if (!backend) {
            state.SkipWithError(error.c_str());
            return false;
        }
        backend->InstallHooks();
        scroll = BuildList();
        World::Tick();
        return true;
    }
    ~ChatScreen() {
        World::Reset();
        backend.reset();
    }
    ChatScreen() = default;
    ChatScreen(const ChatScreen&) = delete;
    ChatScreen& operator=(const ChatScreen&) = delete;
};

// One screen per frame, bouncing between the ends.
struct Scroller {
    ScrollRect* scroll;
    float direction = 1;
    void Step() {
        float screen = scroll->GetComponent<RectTransform>()->Size().y;
        float next = scroll->Offset() + direction * screen;
        if (next >= scroll->MaxOffset()) {
            next = scroll->MaxOffset();
            direction = -1;
        } else if (next <= 0) {
            next = 0;
            direction = 1;
        }
        scroll->SetOffset(next);
    }
};

void BM_ScrollThousandBubbles(benchmark::State& state) {
    ChatScreen screen;
    if (!screen.Open(state)) {
        return;
    }
    SdlBackend& backend = *screen.backend;
    Scroller scroller{screen.scroll};
    // Warm-up: one pass down the whole list rasterises every text once.
    while (screen.scroll->Offset() < screen.scroll->MaxOffset()) {
        scroller.Step();
        World::Tick();
    }
    uint64_t warmRasterised = backend.Stats().textRasterisations;
    backend.ResetStats();
    uint64_t frames = 0;
    double cpu = 0;
    for (auto _ : state) {
        double start = CpuSeconds();
        for (int f = 0; f < FRAMES; ++f) {
            scroller.Step();
            World::Tick();
        }
        cpu += CpuSeconds() - start;
        frames += FRAMES;
    }
    const RenderStats& stats = backend.Stats();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["cpu ms/frame"] = cpu * 1000 / static_cast<double>(frames);
    state.counters["presented"] = static_cast<double>(stats.frames);
    state.counters["rasterised"] = static_cast<double>(stats.textRasterisations);
    state.counters["re-rasterised"] = static_cast<double>(stats.textReRasterisations);
    state.counters["warm-up rasterised"] = static_cast<double>(warmRasterised);
    state.counters["content screens"] =
        screen.scroll->MaxOffset() / screen.scroll->GetComponent<RectTransform>()->Size().y;
    if (stats.textRasterisations != 0) {
        state.SkipWithError("texts were rasterised again while scrolling");
    }
}
BENCHMARK(BM_ScrollThousandBubbles)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Nothing moves: one iteration is one frame of the chat screen scrolled half way down.
void BM_ChatIdleFrame(benchmark::State& state) {
    ChatScreen screen;
    if (!screen.Open(state)) {
        return;
    }
    screen.scroll->SetOffset(screen.scroll->MaxOffset() / 2);
    World::RunFrames(3);
    screen.backend->ResetStats();
    for (auto _ : state) {
        World::Tick();
    }
    state.counters["presented/frame"] =
        static_cast<double>(screen.backend->Stats().frames) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ChatIdleFrame)->Unit(benchmark::kMillisecond);

// A line at the bottom of the screen (over the list) grows by one character per frame.
void BM_ChatTypingFrame(benchmark::State& state) {
    ChatScreen screen;
    if (!screen.Open(state)) {
        return;
    }
    screen.scroll->SetOffset(screen.scroll->MaxOffset());
    SceneObject* bar = World::CreateObject("Typing", World::Find("Canvas"));
    auto* brt = bar->AddComponent<RectTransform>();
    brt->SetPlacement({{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 160}});
    bar->AddComponent<Image>()->color = {0.93f, 0.92f, 0.95f, 1};
    SceneObject* label = World::CreateObject("Line", bar);
    label->AddComponent<RectTransform>()->Stretch();
    auto* line = label->AddComponent<Text>();
    line->SetFontSize(44);
    World::RunFrames(3);
    std::string typed;
    for (auto _ : state) {
        typed += static_cast<char>('a' + typed.size() % 26);
        if (typed.size() > 40) {
            typed.clear();
        }
        line->SetText(typed);
        World::Tick();
    }
}
BENCHMARK(BM_ChatTypingFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
