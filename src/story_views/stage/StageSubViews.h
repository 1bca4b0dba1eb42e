#pragma once
// The stage of the classic view, behind its bubbles: the background picture with the scene camera's short
// zoom (BackgroundSubView, sort order 10), the incoming-call screen of call plans (CallModeSubView, 15) and
// the characters standing on the stage (ActorSubView, 20).
//
// The background, the camera and the characters live in the game scene, outside the view's interface: the
// sub-views find them at Init by the fixed scene paths below, so the stage is one scene that any story view
// can bring up (a test may also set the references before Init).
//
// Background: the picture changes, with a fade out and in over BACKGROUND_FADE_DURATION and the camera
// jumping to a closer view and widening back, only when the step's address differs from the one on show.
// A black plan tints the picture black (it stays loaded underneath) and the next other step untints it,
// without a fade when the address has not changed. A missing picture is drawn as the blank stand-in and
// logged; the step goes on.
//
// Characters: one enters on its first line while the step lists it (a listed character that never speaks
// is never shown), slides in from the right while it fades in, and stays on stage while later steps list it
// by name; the first step that does not list it removes it at once (a narration too). Its rest position is
// set when it enters: with two listed characters the first stands at -0.7 and any other at +0.7, a lone
// speaker at 0; with three or more they are spread evenly from -SPREAD_HALF_WIDTH to +SPREAD_HALF_WIDTH by
// their place in the step's list, so that no two stand on the same spot. A character that stays on stage
// shows the expression of each step that lists it (an ordinary one swaps its picture, a dressable one lays
// its layers again only when its picture list changes).

#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "story_views/framework/AbstractSubView.h"

namespace Orvanta::Story {

class CustomizableActorView;

class BackgroundSubView : public Engine::Cloneable<BackgroundSubView, AbstractSubView> {
public:
    static constexpr float BACKGROUND_FADE_DURATION = 0.35f;  // seconds
    static constexpr int BACKGROUND_SORT_ORDER = 10;
    static constexpr float ZOOM_FACTOR = 1.25f;  // the closer view is the camera's size divided by this
    static constexpr const char* BACKGROUND_PATH = "GameSceneView/Backround";
    static constexpr const char* CAMERA_PATH = "GameSceneView/Camera";

    Engine::Handle<Engine::SpriteRenderer> spRenderer;
    Engine::Handle<Engine::Camera2D> camera;
    std::string imageUrl;  // the address on show; empty at start

    BackgroundSubView() { sortOrder = BACKGROUND_SORT_ORDER; }
    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractSubView::VisitReferences(visit);
        visit(spRenderer);
        visit(camera);
    }
    int SortOrder() const override { return BACKGROUND_SORT_ORDER; }
    void SetSortOrder(int /*value*/) override {}

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;

    // The uniform scale that makes a picture of `width` x `height` pixels cover the screen with room to
    // spare: at least 7.65 units tall and 10 % wider than a view 9 units tall at the screen's aspect ratio.
    static float CoverScale(int width, int height);

private:
    void SetAlpha(float alpha);
    Engine::Tween zoom_;  // the camera widening back after a change
};

// The incoming-call screen: the caller's picture, title and number of the first step of a call plan, kept
// until the plan mode leaves Call.
class CallModeSubView : public Engine::Cloneable<CallModeSubView, AbstractSubView> {
public:
    static constexpr float PHONE_FADE_DURATION = 0.35f;  // seconds
    static constexpr int CALL_SORT_ORDER = 15;

    Engine::Handle<Engine::Image> thumbnail;
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Text> txtPhone;
    Engine::Handle<Engine::CanvasGroup> canvasGroup;  // the one on the call screen when not set

    CallModeSubView() { sortOrder = CALL_SORT_ORDER; }
    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractSubView::VisitReferences(visit);
        visit(thumbnail);
        visit(txtTitle);
        visit(txtPhone);
        visit(canvasGroup);
    }
    int SortOrder() const override { return CALL_SORT_ORDER; }
    void SetSortOrder(int /*value*/) override {}

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;
    bool IsShown() const { return GetSceneObject().ActiveSelf(); }
};

// An ordinary character on the stage: one sprite.
class ActorView : public Engine::Cloneable<ActorView> {
public:
    static constexpr float ACTOR_FADE_DURATION = 0.35f;  // seconds

    Engine::Handle<Engine::SpriteRenderer> spRenderer;  // the one on this object when not set
    StoryViewState::Actor actor;
    Engine::Vec3 finalPostion{};  // world position where it comes to rest

    void VisitReferences(Engine::ReferenceVisitor& visit) override { visit(spRenderer); }

    void Init(Engine::Vec3 actorPosition) { finalPostion = actorPosition; }
    // Takes the picture of `shown`, fades in and slides to its rest position; completes after the fade.
    Engine::Task<void> Show(const StoryViewState::Actor& shown);
    // Takes the picture of `shown` at once when it differs from the one on show (a new expression).
    void Refresh(const StoryViewState::Actor& shown);
    // Gone at once, without animation.
    void Hide();

private:
    Engine::SpriteRenderer* Renderer();
    void TakePicture(const std::string& url);
};

class ActorSubView : public Engine::Cloneable<ActorSubView, AbstractSubView> {
public:
    static constexpr float ACTOR_FADE_DURATION = ActorView::ACTOR_FADE_DURATION;
    static constexpr int ACTOR_SORT_ORDER = 20;
    static constexpr float TWO_ACTORS_X = 0.7f;
    static constexpr float SPREAD_HALF_WIDTH = 1.0f;  // three or more characters
    static constexpr const char* CONTAINER_PATH = "GameSceneView/ActorsContainer";
    static constexpr const char* ACTOR_TEMPLATE_PATH = "GameSceneView/Templates/Actor";
    static constexpr const char* CUSTOM_ACTOR_TEMPLATE_PATH = "GameSceneView/Templates/CustomActor";

    Engine::Handle<Engine::SceneObject> actorTemplate;        // carries an ActorView
    Engine::Handle<Engine::SceneObject> customActorTemplate;  // carries a CustomizableActorView
    Engine::Handle<Engine::SceneObject> actorContainer;
    std::vector<Engine::Handle<ActorView>> currentActors;
    std::vector<Engine::Handle<CustomizableActorView>> currenctCustomActors;

    ActorSubView() { sortOrder = ACTOR_SORT_ORDER; }
    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractSubView::VisitReferences(visit);
        visit(actorTemplate);
        visit(customActorTemplate);
        visit(actorContainer);
        visit(currentActors);
        visit(currenctCustomActors);
    }
    int SortOrder() const override { return ACTOR_SORT_ORDER; }
    void SetSortOrder(int /*value*/) override {}

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;

    // A new character object off stage to the right, with its rest position set (index among the step's
    // characters, ordinary ones first, of `count`). nullptr without a template or a container.
    ActorView* GetActor(int index, int count);
    CustomizableActorView* GetCustomActor(int index, int count);
    // Where the character at `index` of `count` comes to rest (x; y is ACTOR_POS_Y).
    static float RestX(int index, int count);

private:
    Engine::SceneObject* NewCharacter(Engine::SceneObject* templ, int count);
    template <class View>
    View* NewView(Engine::SceneObject* templ, int index, int count);
};

}  // namespace Orvanta::Story
