/*
 * Brings the stage in line with each story step by comparing the step's StoryViewState with what
 * is already on show. Init has to run first, because it finds the scene objects and hides what
 * must not be seen yet. After that, Hide takes away what the given step no longer wants and Show
 * adds or changes the rest, as tasks that end when the entrance has played. What carries over
 * between steps is the background's address, the call screen's active flag and the two lists of
 * characters. Scene objects are held through handles and looked up again after a wait, since they
 * can be destroyed meanwhile.
 */
#include "story_views/stage/StageSubViews.h"

#include <algorithm>
#include <optional>
#include <typeinfo>
#include <utility>

#include "content/ReadingComfort.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "engine/ui/RectTransform.h"
#include "json/Log.h"
#include "story_views/StoryConfig.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "story_views/wardrobe/WardrobeViews.h"
#include "ui/UiTweens.h"

namespace Orvanta::Story {
namespace {

using PlanMode = StoryViewState::PlanMode;
using BubbleType = StoryViewState::BubbleType;

// The interface element of a stage sub-view draws nothing of its own.
void HideOwnElement(Engine::Component& subView) {
    subView.GetSceneObject().SetActive(false);
}

// Logs whether the object or its component is missing and returns nullptr in both cases. The
// caller's handle then stays empty, and the sub-view skips the work that needs it.
template <class T>
T* FindInScene(const char* path) {
    Engine::SceneObject* object = Engine::World::Find(path);
    if (object == nullptr) {
        Log::Error("The stage has no '{}'", path);
        return nullptr;
    }
    T* component = object->GetComponent<T>();
    if (component == nullptr) {
        Log::Error("The stage's '{}' has no {}", path, typeid(T).name());
    }
    return component;
}

}  // namespace

// ---------------------------------------------------------------- background

float BackgroundSubView::CoverScale(int width, int height) {
    // Sizes below 1 are raised to 1 so that neither division can be by zero.
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    const float screenWidth = static_cast<float>(std::max(Engine::Screen::Width(), 1));
    const float screenHeight = static_cast<float>(std::max(Engine::Screen::Height(), 1));
    // The larger of two scales wins, so both the height and the width are covered. For a 1920 x
    // 1080 picture the height asks for 765 / 1080 = 0.71. On a 1920 x 1080 screen the width asks
    // for 990 * 1.78 / 1920 = 0.92, which is taken; on a 1080 x 1920 screen it asks for just 0.29,
    // so the height's 0.71 is taken.
    return std::max(765.0f / h, 1.1f * 900.0f * screenWidth / (screenHeight * w));
}

void BackgroundSubView::Init() {
    HideOwnElement(*this);
    if (spRenderer.Get() == nullptr) {
        spRenderer = FindInScene<Engine::SpriteRenderer>(BACKGROUND_PATH);
    }
    if (camera.Get() == nullptr) {
        camera = FindInScene<Engine::Camera2D>(CAMERA_PATH);
    }
}

void BackgroundSubView::SetAlpha(float alpha) {
    if (Engine::SpriteRenderer* renderer = spRenderer.Get()) {
        renderer->color.a = alpha;
    }
}

Engine::Task<void> BackgroundSubView::Show(const StoryViewState& state) {
    Engine::SpriteRenderer* renderer = spRenderer.Get();
    if (renderer == nullptr) {
        co_return;
    }
    // Black is opaque whatever alpha the renderer had, and imageUrl is left alone, so the next
    // step can tell that its picture is still loaded.
    if (state.mode == PlanMode::Black) {
        renderer->color = Engine::Color{0, 0, 0, 1};
        co_return;
    }
    // Takes the black tint off but keeps the alpha, so the fade-out below starts from what is on
    // screen instead of jumping.
    renderer->color = Engine::Color{1, 1, 1, renderer->color.a};
    if (!state.background || Bubble::TextOf(state.background->image) == imageUrl) {
        co_return;
    }
    const std::string url = Bubble::TextOf(state.background->image);
    const double fade = Helpers::ReadingComfort::MotionSeconds(BACKGROUND_FADE_DURATION);
    co_await UI::Tweens::FadeSprite(this, renderer, 0.0f, fade);
    // The renderer may have been destroyed during the fade, so the pointer from before the wait
    // must not be used again.
    renderer = spRenderer.Get();
    if (renderer == nullptr) {
        co_return;
    }
    std::shared_ptr<Engine::Sprite> picture = Pictures().Load(url);
    if (IsBlankPicture(picture.get())) {
        Log::Error("Background picture '{}' is missing; the stage shows none", url);
    }
    renderer->SetSprite(picture);
    // Pictures differ in size, so the scale is worked out anew for each one; a null picture counts
    // as 1 x 1 pixel.
    const float scale = CoverScale(picture ? picture->Width() : 1, picture ? picture->Height() : 1);
    if (auto* transform = renderer->GetComponent<Engine::Transform>()) {
        transform->localScale = {scale, scale, 1};
    }
    // Not awaited: the fade-in runs beside the camera's jump, and the delays below give it time to
    // finish. The address is recorded after the swap, so a task that stopped earlier leaves the
    // old one and the picture is tried again.
    UI::Tweens::FadeSprite(this, renderer, 1.0f, fade);
    imageUrl = url;

    Engine::Camera2D* view = camera.Get();
    // Without a camera, or with reduced motion, there is no zoom and the step waits for the
    // fade-in alone.
    if (view == nullptr || Helpers::ReadingComfort::ReducedMotion()) {
        co_await Engine::Delay(fade);
        co_return;
    }
    // A widening still running from the previous change ends at its resting size first, so the zoom always
    // starts from the resting view.
    zoom_.Kill(Engine::Complete::Yes);
    // An orthographic size of 5 jumps to 5 / 1.25 = 4 and later widens back to 5. Reading the size
    // in the middle of a widening, say at 4.5, would make 4.5 the new resting size, and the view
    // would shrink with each change.
    const float resting = view->OrthographicSize();
    view->SetOrthographicSize(resting / ZOOM_FACTOR);
    co_await Engine::Delay(BACKGROUND_FADE_DURATION);
    if ((view = camera.Get()) != nullptr) {
        // The widening is kept in zoom_ and not awaited, so the step goes on while the camera
        // still moves and the next change can end it.
        zoom_ = view->TweenSize(resting, BACKGROUND_FADE_DURATION);
    }
}

Engine::Task<void> BackgroundSubView::Hide(const StoryViewState& /*state*/) {
    co_return;
}

// ---------------------------------------------------------------- call screen

void CallModeSubView::Init() {
    if (canvasGroup.Get() == nullptr) {
        canvasGroup = GetComponent<Engine::CanvasGroup>();
        // A canvas group is added when the object has none, so that the fades have something to
        // work on.
        if (canvasGroup.Get() == nullptr) {
            canvasGroup = GetSceneObject().AddComponent<Engine::CanvasGroup>();
        }
    }
    // The active flag is also what IsShown reads, so the screen must start inactive or the first
    // call would be taken as already on show.
    GetSceneObject().SetActive(false);
}

Engine::Task<void> CallModeSubView::Show(const StoryViewState& state) {
    if (state.mode != PlanMode::Call || IsShown()) {
        co_return;
    }
    GetSceneObject().SetActive(true);
    Engine::CanvasGroup* group = canvasGroup.Get();
    // Made transparent before its contents are filled in, so the screen does not flash up whole
    // ahead of its fade.
    if (group != nullptr) {
        group->SetAlpha(0);
    }
    if (Engine::Image* picture = thumbnail.Get(); picture != nullptr && state.phoneThumbnail) {
        if (!Pictures().LoadInto(*picture, *state.phoneThumbnail, true)) {
            Log::Warning("Caller picture '{}' is missing", *state.phoneThumbnail);
        }
    }
    if (Engine::Text* title = txtTitle.Get()) {
        title->SetText(Bubble::TextOf(state.phoneTitle));
    }
    if (Engine::Text* phone = txtPhone.Get()) {
        phone->SetText(Bubble::TextOf(state.phoneNumber));
    }
    if (group != nullptr) {
        UI::Tweens::Fade(this, group, 1.0f, Helpers::ReadingComfort::MotionSeconds(PHONE_FADE_DURATION));
    }
    // A delay of the same length stands in for awaiting the tween, so the step keeps its timing
    // even without a canvas group.
    co_await Engine::Delay(Helpers::ReadingComfort::MotionSeconds(PHONE_FADE_DURATION));
}

Engine::Task<void> CallModeSubView::Hide(const StoryViewState& state) {
    if (state.mode != PlanMode::Call && IsShown()) {
        if (Engine::CanvasGroup* group = canvasGroup.Get()) {
            // A fade-in still running would raise the alpha again after it is set to 0, so this
            // view's tweens are ended first.
            Engine::Tween::KillAll(this);
            group->SetAlpha(0);
        }
        GetSceneObject().SetActive(false);
    }
    co_return;
}

// ---------------------------------------------------------------- characters

Engine::SpriteRenderer* ActorView::Renderer() {
    if (spRenderer.Get() == nullptr) {
        spRenderer = GetComponent<Engine::SpriteRenderer>();
    }
    return spRenderer.Get();
}

void ActorView::TakePicture(const std::string& url) {
    Engine::SpriteRenderer* renderer = Renderer();
    if (renderer == nullptr) {
        return;
    }
    const std::string name = Bubble::TextOf(actor.name);
    if (url.empty()) {
        Log::Error("Character '{}' has no picture; it stands on stage invisible", name);
    }
    // A picture that throws while loading is logged and the renderer keeps the sprite it had, so
    // the character's entrance and the step still go on. An empty address has been reported above
    // and is left out of the blank check, so it is not logged twice.
    try {
        std::shared_ptr<Engine::Sprite> picture = Pictures().Load(url);
        if (!url.empty() && IsBlankPicture(picture.get())) {
            Log::Error("Picture '{}' of character '{}' is missing", url, name);
        }
        renderer->SetSprite(std::move(picture));
    } catch (const std::exception& e) {
        Log::Error("Picture '{}' of character '{}' failed: {}", url, name, e.what());
    }
}

Engine::Task<void> ActorView::Show(const StoryViewState::Actor& shown) {
    // Stored before the picture is taken: TakePicture names the character in its log from here,
    // and the sub-view later finds this view by the same name.
    actor = shown;
    Engine::SpriteRenderer* renderer = Renderer();
    if (renderer == nullptr) {
        co_return;
    }
    renderer->color = Engine::Color{1, 1, 1, 0};
    TakePicture(Bubble::TextOf(actor.image));
    const double fade = Helpers::ReadingComfort::MotionSeconds(ACTOR_FADE_DURATION);
    // The fade and the slide start together and last equally long, so the one delay below covers
    // both.
    UI::Tweens::FadeSprite(this, renderer, 1.0f, fade);
    if (auto* transform = GetComponent<Engine::Transform>()) {
        UI::Tweens::MoveInWorld(this, transform, finalPostion, fade);
    }
    co_await Engine::Delay(fade);
}

void ActorView::Refresh(const StoryViewState::Actor& shown) {
    // The sub-view found this character by name, so the picture is what can differ; an equal
    // address saves loading it again.
    if (shown.image == actor.image) {
        return;
    }
    actor = shown;
    TakePicture(Bubble::TextOf(actor.image));
}

// Ends the whole object, so the view must not be used afterwards; KeepListed drops its handle in
// the same pass.
void ActorView::Hide() {
    if (Engine::SpriteRenderer* renderer = Renderer()) {
        renderer->color.a = 0;
    }
    // Out of the container at once, so a character that enters in the same frame counts alone.
    GetSceneObject().SetParent(nullptr, -1);
    Engine::World::Destroy(&GetSceneObject());
}

void ActorSubView::Init() {
    HideOwnElement(*this);
    auto find = [](Engine::Handle<Engine::SceneObject>& handle, const char* path) {
        if (handle.Get() == nullptr) {
            handle = Engine::World::Find(path);
            if (handle.Get() == nullptr) {
                Log::Error("The stage has no '{}'", path);
            }
        }
        // Compares pointers, not text, which works because the container is looked up with
        // CONTAINER_PATH itself. The container has to stay active, since characters are shown
        // beneath it. Templates are switched off even when their references were set beforehand.
        if (Engine::SceneObject* object = handle.Get(); object != nullptr && path != CONTAINER_PATH) {
            object->SetActive(false);  // a template never shows
        }
    };
    find(actorContainer, CONTAINER_PATH);
    find(actorTemplate, ACTOR_TEMPLATE_PATH);
    find(customActorTemplate, CUSTOM_ACTOR_TEMPLATE_PATH);
}

namespace {

template <class View, class Entry>
bool Lists(const std::vector<Entry>& entries, const View& view) {
    return std::any_of(entries.begin(), entries.end(),
                       [&view](const Entry& entry) { return entry.name == view.actor.name; });
}

// Keeps the views whose characters `entries` lists (in their old order) and removes the others.
template <class View, class Entry>
void KeepListed(std::vector<Engine::Handle<View>>& views, const std::vector<Entry>& entries) {
    // The list is rebuilt instead of erased from, which also drops handles whose view has already
    // been destroyed.
    std::vector<Engine::Handle<View>> kept;
    for (const Engine::Handle<View>& handle : views) {
        View* view = handle.Get();
        if (view == nullptr) {
            continue;
        }
        if (Lists(entries, *view)) {
            kept.push_back(handle);
        } else {
            view->Hide();
        }
    }
    views = std::move(kept);
}

// The name is the key to a character: two entries of one step with the same name share one view,
// and the later entry refreshes it.
template <class View>
View* OnStage(const std::vector<Engine::Handle<View>>& views, const std::optional<std::string>& name) {
    for (const Engine::Handle<View>& handle : views) {
        if (View* view = handle.Get(); view != nullptr && view->actor.name == name) {
            return view;
        }
    }
    return nullptr;
}

}  // namespace

Engine::Task<void> ActorSubView::Hide(const StoryViewState& state) {
    KeepListed(currentActors, state.actors);
    KeepListed(currenctCustomActors, state.customizableActors);
    co_return;
}

Engine::Task<void> ActorSubView::Show(const StoryViewState& state) {
    if (state.bubbleType == BubbleType::Narrative) {
        co_return;
    }
    // The state lives until this task ends; what the awaits below need is copied.
    const std::vector<StoryViewState::Actor> actors = state.actors;
    const std::vector<StoryViewState::CustomizableActor> customs = state.customizableActors;
    const std::string speaker = Bubble::TextOf(state.bubbleHeader);
    // Counts every listed character of both kinds, including those not yet on stage, so a place is
    // kept for whoever speaks later. With two ordinary characters and one dressable one the count
    // is 3, and the dressable one gets index 2 + 0, the rightmost place.
    const int count = static_cast<int>(actors.size() + customs.size());
    Engine::Handle<ActorSubView> self(this);
    for (size_t i = 0; i < actors.size(); ++i) {
        if (ActorView* present = OnStage(currentActors, actors[i].name)) {
            present->Refresh(actors[i]);
            continue;
        }
        // A listed character that is not on stage waits until a step has its name as the bubble's
        // header.
        if (Bubble::TextOf(actors[i].name) != speaker) {
            continue;
        }
        ActorView* view = GetActor(static_cast<int>(i), count);
        if (view == nullptr) {
            continue;
        }
        // The character can be removed while it is still entering, so a handle is kept across the
        // wait and it joins the list only if it is still alive. This sub-view is checked first,
        // because its members must not be touched once it is gone.
        Engine::Handle<ActorView> entering(view);
        co_await view->Show(actors[i]);
        if (!self.IsAlive()) {
            co_return;
        }
        if (entering.IsAlive()) {
            currentActors.push_back(entering);
        }
    }
    for (size_t j = 0; j < customs.size(); ++j) {
        if (CustomizableActorView* present = OnStage(currenctCustomActors, customs[j].name)) {
            present->Refresh(customs[j]);
            continue;
        }
        if (Bubble::TextOf(customs[j].name) != speaker) {
            continue;
        }
        CustomizableActorView* view = GetCustomActor(static_cast<int>(actors.size() + j), count);
        if (view == nullptr) {
            continue;
        }
        Engine::Handle<CustomizableActorView> entering(view);
        co_await view->Show(customs[j]);
        if (!self.IsAlive()) {
            co_return;
        }
        if (entering.IsAlive()) {
            currenctCustomActors.push_back(entering);
        }
    }
}

float ActorSubView::RestX(int index, int count) {
    if (count == 2) {
        return index == 0 ? -TWO_ACTORS_X : TWO_ACTORS_X;
    }
    // From three on the divisor is at least 2. Three characters stand at -1, 0 and 1; with four,
    // index 1 stands at -1 + 2 * 1 / 3 = -0.33.
    if (count >= 3) {
        return -SPREAD_HALF_WIDTH +
               2.0f * SPREAD_HALF_WIDTH * static_cast<float>(index) / static_cast<float>(count - 1);
    }
    return 0.0f;
}

Engine::SceneObject* ActorSubView::NewCharacter(Engine::SceneObject* templ, int count) {
    Engine::SceneObject* container = actorContainer.Get();
    if (templ == nullptr || container == nullptr) {
        Log::Error("The stage cannot show a character: no template or container");
        return nullptr;
    }
    Engine::SceneObject* object = Engine::World::Instantiate(*templ, container, -1);
    auto* transform = object->GetComponent<Engine::Transform>();
    if (transform == nullptr) {
        transform = object->AddComponent<Engine::Transform>();
    }
    // The start lies right of every rest position and moves further out with the count: two
    // characters start at x 3 and slide to -0.7 or 0.7. It is relative to the container, while
    // finalPostion is a world position.
    transform->localPosition = {static_cast<float>(count + 1), Config::ACTOR_POS_Y, 0};
    transform->localScale = {Config::ACTOR_SCALE_FACTOR, Config::ACTOR_SCALE_FACTOR,
                             Config::ACTOR_SCALE_FACTOR};
    // The template was switched off by Init, so the copy is switched on here, after it has been
    // placed and scaled.
    object->SetActive(true);
    return object;
}

// Shared by both kinds of character; each view type needs an Init that takes the rest position. A
// copy without the wanted view is destroyed again, so no character is left standing that no list
// knows about.
template <class View>
View* ActorSubView::NewView(Engine::SceneObject* templ, int index, int count) {
    Engine::SceneObject* object = NewCharacter(templ, count);
    View* view = object != nullptr ? object->GetComponent<View>() : nullptr;
    if (object != nullptr && view == nullptr) {
        Log::Error("A character template has no {}", typeid(View).name());
        Engine::World::Destroy(object);
        return nullptr;
    }
    if (view != nullptr) {
        view->Init({RestX(index, count), Config::ACTOR_POS_Y, 0});
    }
    return view;
}

// The new view is not yet in currentActors; Show adds it once its entrance has ended.
ActorView* ActorSubView::GetActor(int index, int count) {
    return NewView<ActorView>(actorTemplate.Get(), index, count);
}

CustomizableActorView* ActorSubView::GetCustomActor(int index, int count) {
    return NewView<CustomizableActorView>(customActorTemplate.Get(), index, count);
}

}  // namespace Orvanta::Story
