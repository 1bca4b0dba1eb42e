// 1,000 chat bubbles (a rounded plate fitted to a wrapped text of one to five lines) in a scroll view,
// drawn by the headless SDL backend (software renderer, 540×960 window). One benchmark iteration is
// 600 frames, each moving the list by one screen (down to the end, then back up). Before timing, one
// pass through the whole list lets every text be rasterised once; the counters then show what scrolling
// costs: `rasterised` must stay 0 and `re-rasterised` counts looks drawn into a picture again.

#include <benchmark/benchmark.h>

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
    crt->placement = {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}};
    auto* list = content->AddComponent<VerticalLayoutGroup>();
    list->padding = {48, 48, 48, 48};
    list->spacing = 24;
    list->controlChildHeight = true;
    content->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
    std::mt19937 random(42);
    for (int i = 0; i < BUBBLES; ++i) {
        SceneObject* bubble = World::CreateObject("Bubble", content);
        bubble->AddComponent<RectTransform>()->SetSizeDelta({760, 10});
        auto* plate = bubble->AddComponent<Image>();
        plate->color = i % 3 == 0 ? Color{0.48f, 0.36f, 1, 1} : Color{0.95f, 0.93f, 0.97f, 1};
        plate->cornerRadius = 36;
        auto* group = bubble->AddComponent<VerticalLayoutGroup>();
        group->padding = {36, 36, 24, 24};
        group->controlChildWidth = true;
        group->controlChildHeight = true;
        group->childForceExpandWidth = true;
        bubble->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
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
    World::Reset();
    BackendOptions options;
    options.headless = true;
    options.audio = false;
    options.fontsDir = ORVANTA_FONTS_DIR;
    std::string error;
    auto backend = SdlBackend::Create(options, &error);
    if (!backend) {
        state.SkipWithError(error.c_str());
        return;
    }
    ScrollRect* scroll = BuildList();
    backend->Render();
    Scroller scroller{scroll};
    // Warm-up: one pass down the whole list rasterises every text once.
    while (scroll->Offset() < scroll->MaxOffset()) {
        scroller.Step();
        backend->Render();
    }
    uint64_t warmRasterised = backend->Stats().textRasterisations;
    backend->ResetStats();
    uint64_t frames = 0;
    for (auto _ : state) {
        for (int f = 0; f < FRAMES; ++f) {
            scroller.Step();
            backend->Render();
        }
        frames += FRAMES;
    }
    const RenderStats& stats = backend->Stats();
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.counters["rasterised"] = static_cast<double>(stats.textRasterisations);
    state.counters["re-rasterised"] = static_cast<double>(stats.textReRasterisations);
    state.counters["warm-up rasterised"] = static_cast<double>(warmRasterised);
    state.counters["content screens"] = scroll->MaxOffset() / scroll->GetComponent<RectTransform>()->Size().y;
    if (stats.textRasterisations != 0) {
        state.SkipWithError("texts were rasterised again while scrolling");
    }
    World::Reset();
    backend.reset();
}
BENCHMARK(BM_ScrollThousandBubbles)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
