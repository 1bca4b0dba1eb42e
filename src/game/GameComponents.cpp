/*
 * Binds the type and field names used in layouts to the members of the game manager and the splash
 * screen. These strings must match the layouts, so renaming a member here leaves its string as it
 * is.
 */
#include "game/GameComponents.h"

#include "engine/layout/ComponentRegistry.h"
#include "game/GameManager.h"
#include "game/SplashCanvas.h"
#include "story_views/player/StoryPlayer.h"

namespace Orvanta::Game {

using Engine::ComponentRegistry;

void RegisterGameComponents() {
    ComponentRegistry::Define<GameManager>("GameManager").Ref("storyPlayer", &GameManager::storyPlayer);
    ComponentRegistry::Define<SplashCanvas>("SplashCanvas")
        .Ref("canvasGroup", &UI::CustomCanvasSceneObject::canvasGroup)
        .Ref("animatingTransform", &UI::CustomCanvasSceneObject::animatingTransform)
        .Ref("txtVersion", &SplashCanvas::txtVersion)
        .Ref("imgProgressBar", &SplashCanvas::imgProgressBar)
        .Field("showUpdatePopup", &SplashCanvas::showUpdatePopup);
}

}  // namespace Orvanta::Game
