#pragma once
// Classic presentation tests: the packaged game scene (camera, background, characters) and the packaged
// classic layout under a story player, with the player's doubles and the picture double of the chat tests.
// The chat view stays the framework's test view, so an SMS plan can be seen switching views.

#include <string>

#include "../chat/ChatFixture.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/scene2d/Scene2D.h"
#include "story_views/StoryViewComponents.h"
#include "story_views/chat/ChatComponents.h"
#include "story_views/classic/ClassicComponents.h"
#include "story_views/classic/ClassicStoryView.h"
#include "story_views/stage/StageSubViews.h"
#include "story_views/wardrobe/WardrobeViews.h"
#include "ui/UiComponents.h"

namespace Orvanta::Story::Testing {

// A classic chapter of one sequence and one plan of `dialogs` (a JSON array's inside), with `assets`.
inline std::string ClassicChapter(const std::string& dialogs, const std::string& assets = R"({})",
                                  const std::string& plans = "") {
    return R"({"scenario": {"sequences": [{"title": "Market", "variant": "night", "plans": [{"dialogs": [)" +
           dialogs + "]}" + plans + R"(]}]},
      "infos": {"userData": {"game_id": 7, "chapters": [{"chapter_slug": "ch", "sequence_num": 1,
        "plan_num": 1, "dialog_num": 0}], "choices": [], "inputs": {}}},
      "chapter": {"id": 70, "slug": "ch", "mode": "classic"}, "assets": )" +
           assets + "}";
}

class ClassicTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        Engine::Screen::Set(Engine::ScreenInfo{1080, 1920});
        Engine::ComponentRegistry::RegisterEngineComponents();
        UI::RegisterUiComponents();  // the layouts' texts follow the reading settings
        RegisterStoryViewComponents();
        RegisterChatComponents();
        RegisterClassicComponents();
        Engine::LayoutLoader::SetAssetsRoot(ORVANTA_TEST_ASSETS_DIR);
    }

    // The game scene and a story player whose classic view is the packaged one.
    ClassicStoryView* LoadClassicView() {
        Engine::LayoutLoadResult scene = Engine::LayoutLoader::LoadFile("layouts/story/game_scene.json");
        EXPECT_TRUE(scene) << scene.error;
        MakePlayer();
        World::DestroyImmediate(&classic->GetSceneObject());
        classic = nullptr;
        Engine::LayoutLoadResult loaded =
            Engine::LayoutLoader::LoadFile("layouts/story/classic_view.json", &player->GetSceneObject());
        EXPECT_TRUE(loaded) << loaded.error;
        view = loaded ? loaded.root->GetComponent<ClassicStoryView>() : nullptr;
        return view;
    }

    template <class T>
    T* Sub() const {
        for (AbstractSubView* sub : view->SubViews()) {
            if (auto* found = dynamic_cast<T*>(sub)) {
                return found;
            }
        }
        return nullptr;
    }
    Engine::SpriteRenderer* Background() const {
        return World::Find("GameSceneView/Backround")->GetComponent<Engine::SpriteRenderer>();
    }
    Engine::Camera2D* Camera() const {
        return World::Find("GameSceneView/Camera")->GetComponent<Engine::Camera2D>();
    }
    // The characters on stage, in the container's order.
    std::vector<SceneObject*> OnStage() const {
        std::vector<SceneObject*> out;
        SceneObject* container = World::Find("GameSceneView/ActorsContainer");
        for (size_t i = 0; i < container->ChildCount(); ++i) {
            if (!container->Child(i)->IsPendingDestroy()) {
                out.push_back(container->Child(i));
            }
        }
        return out;
    }
    // Taps the view and lets the next step show (pictures of dressable characters arrive at once).
    void Tap(double seconds = 1.5) {
        view->OnPointerClick(Engine::PointerEvent{});
        Settle(seconds);
    }
    void Settle(double seconds = 1.5) {
        World::RunFrames(2);
        pictures.ArriveBatches();
        World::RunFor(seconds);
    }

    ClassicStoryView* view = nullptr;
};

}  // namespace Orvanta::Story::Testing
