// Classic presentation figures on the fixed-step clock, with the packaged game scene and classic layout under
// a story player, three characters on stage at every step (two ordinary ones and a dressable one in three
// layers) and a background:
//   - one step: the tap (the parser's step, the stage and the bubbles brought up to date) and the frame it
//     happens in;
//   - the same step followed by every frame until the view takes taps again, each with its draw list (what
//     the renderer is handed: the stage's sprites and the canvases);
// and, over the timed steps, how often the dressable character's layers were made again and how many previews
// were composed (the outfit never changes: both stay 0).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/render/DrawList.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "json/Json.h"
#include "story_views/StoryServices.h"
#include "story_views/StoryViewComponents.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/chat/ChatComponents.h"
#include "story_views/classic/ClassicComponents.h"
#include "story_views/classic/ClassicStoryView.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/wardrobe/WardrobeViews.h"

namespace {

using namespace Orvanta;
using Engine::World;

// Pictures already in memory (as they are once the chapter's download is done): one sprite per address.
class MemoryPictures final : public Story::BubblePictures {
public:
    void Fetch(const std::string& /*url*/, Done done) override { done(true); }
    void FetchAll(const std::vector<std::string>& /*urls*/, Done done) override { done(true); }
    bool LoadInto(Engine::Image& image, const std::string& url, bool /*changeAspectRatio*/) override {
        image.SetSprite(Load(url));
        return true;
    }
    std::shared_ptr<Engine::Sprite> Load(const std::string& url) override {
        std::shared_ptr<Engine::Sprite>& sprite = sprites_[url];
        if (!sprite) {
            sprite = std::make_shared<Engine::Sprite>(Engine::SpriteDef{.texture = LoadTexture(url)});
        }
        return sprite;
    }
    std::shared_ptr<Engine::Texture> LoadTexture(const std::string& url) override {
        return Engine::Texture::Solid(240, 480, {180, 120, 90, 255}, url);
    }

private:
    std::unordered_map<std::string, std::shared_ptr<Engine::Sprite>> sprites_;
};

// `steps` lines, each with Ilse and Pip (ordinary) and Rowan (dressable) listed, the speaker in turn.
std::string Chapter(int steps) {
    std::string dialogs;
    const char* speakers[] = {"Ilse", "Pip", "Rowan"};
    for (int i = 0; i < steps; ++i) {
        const std::string speaker = speakers[i % 3];
        auto actor = [&](const std::string& name, bool speaks) {
            std::string text =
                speaks ? R"(, "display": [{"text": "Line )" + std::to_string(i) + R"( by )" + name + R"(."}])"
                       : "";
            if (name == "Rowan") {
                return R"({"type": "actor", "id": 1, "name": "Rowan", "emotion": "smile", "is_customisable": true,
                           "options": {"appearence": "default"})" +
                       text + "},";
            }
            return R"({"type": "actor", "id": ")" + name + R"(", "name": ")" + name +
                   R"(", "emotion": "stay")" + text + "},";
        };
        for (const char* name : speakers) {
            if (name != speaker) {
                dialogs += actor(name, false);
            }
        }
        dialogs += actor(speaker, true);
    }
    dialogs.pop_back();
    return R"({"scenario": {"sequences": [{"title": "Market", "variant": "night", "plans": [{"dialogs": [)" +
           dialogs + R"(]}]}]},
      "infos": {"userData": {"game_id": 2, "chapters": [{"chapter_slug": "c", "sequence_num": 1, "plan_num": 1,
        "dialog_num": 0}], "choices": [], "inputs": {}}},
      "chapter": {"id": 201, "slug": "c", "mode": "classic"},
      "assets": {
        "backgrounds": [{"title": "Market", "asset": {"path_root": "bg/", "files": [{"key": "night", "url": "market.png"}]}}],
        "actors": [
          {"id": "Ilse", "title": "Ilse", "asset": {"path_root": "a/", "files": [{"key": "stay", "url": "ilse.png"}]}},
          {"id": "Pip", "title": "Pip", "asset": {"path_root": "a/", "files": [{"key": "stay", "url": "pip.png"}]}}],
        "boyfriends": [{"id": 1, "asset": {"path_root": "c/", "files": {"smile": "rowan_smile.png"},
          "appearences": {"default": ["c/rowan_body.png", "c/rowan_coat.png"]}}}]}})";
}

struct Stage {
    Story::StoryPlayer* player = nullptr;
    Story::ClassicStoryView* view = nullptr;
};

MemoryPictures& BenchPictures() {
    static MemoryPictures pictures;
    return pictures;
}

Stage Open(int steps) {
    World::Reset();
    Engine::Screen::Set(Engine::ScreenInfo{1080, 1920});
    Story::Services() = Story::StoryServicesSet{};
    Story::SetPictures(&BenchPictures());
    Engine::ComponentRegistry::RegisterEngineComponents();
    Story::RegisterStoryViewComponents();
    Story::RegisterChatComponents();
    Story::RegisterClassicComponents();
    Engine::LayoutLoader::SetAssetsRoot(ORVANTA_BENCH_ASSETS_DIR);
    Engine::LayoutLoader::LoadFile("layouts/story/game_scene.json");
    // The story screen as the game builds it: a canvas of its own, over the stage.
    Engine::SceneObject* root = World::CreateObject("StoryPlayer");
    root->AddComponent<Engine::RectTransform>()->Stretch();
    root->AddComponent<Engine::Canvas>()->sortOrder = 5;
    Stage stage;
    stage.player = root->AddComponent<Story::StoryPlayer>();
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile("layouts/story/classic_view.json", root);
    stage.view = loaded ? loaded.root->GetComponent<Story::ClassicStoryView>() : nullptr;
    stage.player->Init(
        *Json::Parse<Json::Ordered>(Chapter(steps)), [] {}, nullptr);
    root->SetActive(true);
    stage.player->SetupScene();
    // The first lines bring all three on stage.
    for (int i = 0; i < 3; ++i) {
        World::RunFor(3);
        stage.view->ProcessTap();
    }
    World::RunFor(3);
    return stage;
}

int LayerBuilds() {
    int builds = 0;
    for (Story::CustomizableActorView* actor :
         World::Find("GameSceneView/ActorsContainer")
             ->GetComponentsInChildren<Story::CustomizableActorView>()) {
        builds += actor->LayerBuilds();
    }
    return builds;
}

int Compositions(const Stage& stage) {
    auto* wardrobe =
        stage.view->GetSceneObject().GetComponentInChildren<Story::WearBubbleView>(Engine::Inactive::Include);
    return wardrobe != nullptr ? wardrobe->Compositions() : 0;
}

void BM_ClassicStepWithThreeCharacters(benchmark::State& state) {
    Stage stage = Open(2000);
    const int buildsBefore = LayerBuilds();
    const int composedBefore = Compositions(stage);
    size_t onStage = 0;
    for (auto _ : state) {
        stage.view->ProcessTap();
        World::Tick();
        state.PauseTiming();
        World::RunFor(3);  // the line types and the bubble fades in: the next tap moves on
        onStage = World::Find("GameSceneView/ActorsContainer")->ChildCount();
        state.ResumeTiming();
    }
    state.counters["characters"] = static_cast<double>(onStage);
    state.counters["layer_builds"] = LayerBuilds() - buildsBefore;
    state.counters["compositions"] = Compositions(stage) - composedBefore;
    World::Reset();
    Story::SetPictures(nullptr);
}
BENCHMARK(BM_ClassicStepWithThreeCharacters)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(5);

void BM_ClassicStepUntilTapableWithDrawLists(benchmark::State& state) {
    Stage stage = Open(2000);
    int frames = 0;
    size_t commands = 0;
    Engine::DrawList list;
    for (auto _ : state) {
        stage.view->ProcessTap();
        World::Tick();
        Engine::BuildFrame(list);
        frames = 1;
        while (!stage.view->isTapable && frames < 600) {
            World::Tick();
            Engine::BuildFrame(list);
            ++frames;
        }
        commands = list.commands.size();
        state.PauseTiming();
        World::RunFor(3);
        state.ResumeTiming();
    }
    state.counters["frames"] = frames;
    state.counters["draw_commands"] = static_cast<double>(commands);
    World::Reset();
    Story::SetPictures(nullptr);
}
BENCHMARK(BM_ClassicStepUntilTapableWithDrawLists)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50)
    ->Repetitions(3);

}  // namespace

BENCHMARK_MAIN();
