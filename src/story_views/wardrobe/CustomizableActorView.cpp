/*
 * Builds a character on stage from a stack of pictures. Show and Refresh store the wanted list and
 * both go through FetchLayers; its callback only places the layers for Refresh, and for Show also
 * starts the fade and the slide to finalPostion. PlaceLayers makes and replaces the layer copies,
 * and placed_ remembers which list they were built from. Init has to come first, since it hides
 * the template and provides the canvas group and the target position.
 */
#include <utility>

#include "content/ReadingComfort.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "json/Log.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "story_views/wardrobe/WardrobeViews.h"
#include "ui/UiTweens.h"

namespace Orvanta::Story {

void CustomizableActorView::Init(Engine::Vec3 actorPosition) {
    finalPostion = actorPosition;
    if (Engine::SpriteRenderer* templ = spRenderer.Get()) {
        templ->GetSceneObject().SetActive(false);
    }
    // A character object without a canvas group gets one here, because the fades need something to
    // set the alpha on.
    if (canvasGroup.Get() == nullptr) {
        canvasGroup = GetComponent<Engine::CanvasGroup>();
        if (canvasGroup.Get() == nullptr) {
            canvasGroup = GetSceneObject().AddComponent<Engine::CanvasGroup>();
        }
    }
}

Engine::Task<void> CustomizableActorView::Show(const StoryViewState::CustomizableActor& shown) {
    actor = shown;
    if (Engine::CanvasGroup* group = canvasGroup.Get()) {
        // Set before the download starts, so the character stays unseen until OnImagesLoaded fades
        // it to 1.
        group->SetAlpha(0);
    }
    FetchLayers(false);
    co_await Engine::Delay(Helpers::ReadingComfort::MotionSeconds(ACTOR_FADE_DURATION));
}

void CustomizableActorView::Refresh(const StoryViewState::CustomizableActor& shown) {
    if (shown.images == actor.images) {
        return;
    }
    actor = shown;
    FetchLayers(true);
}

void CustomizableActorView::FetchLayers(bool arriveInPlace) {
    if (actor.images.empty()) {
        Log::Error("Dressable character '{}' has no layer pictures; it stands on stage invisible",
                   Bubble::TextOf(actor.name));
    }
    // Each fetch takes a new number, and the callback compares its own copy with the latest one.
    const uint64_t serial = ++fetchSerial_;
    Engine::Handle<CustomizableActorView> self(this);
    Pictures().FetchAll(actor.images, [self, serial, arriveInPlace](bool status) {
        CustomizableActorView* view = self.Get();
        // Only the newest list is laid: a slower download of an earlier expression never covers it.
        if (view == nullptr || serial != view->fetchSerial_) {
            return;
        }
        if (arriveInPlace) {
            view->PlaceLayers();
        } else {
            view->OnImagesLoaded(status);
        }
    });
}

void CustomizableActorView::OnImagesLoaded(bool /*status*/) {
    // The layers are placed first, so that the fade and the move carry the finished picture stack.
    PlaceLayers();
    if (Engine::CanvasGroup* group = canvasGroup.Get()) {
        UI::Tweens::Fade(this, group, 1.0f, Helpers::ReadingComfort::MotionSeconds(ACTOR_FADE_DURATION));
    }
    if (auto* transform = GetComponent<Engine::Transform>()) {
        UI::Tweens::MoveInWorld(this, transform, finalPostion,
                                Helpers::ReadingComfort::MotionSeconds(ACTOR_FADE_DURATION));
    }
}

void CustomizableActorView::PlaceLayers() {
    // The second test matters when an earlier build left no layers: the list may then match
    // placed_ although nothing stands on stage to be kept.
    if (placed_ == actor.images && !layers_.empty()) {
        return;  // the same outfit and expression: the layers on stage stay
    }
    for (const Engine::Handle<Engine::SpriteRenderer>& layer : layers_) {
        if (Engine::SpriteRenderer* renderer = layer.Get()) {
            Engine::World::Destroy(&renderer->GetSceneObject());
        }
    }
    layers_.clear();
    placed_ = actor.images;
    ++layerBuilds_;
    Engine::SpriteRenderer* templ = spRenderer.Get();
    if (templ == nullptr) {
        Log::Error("Dressable character '{}' has no layer template", Bubble::TextOf(actor.name));
        return;
    }
    Engine::SceneObject& templateObject = templ->GetSceneObject();
    Engine::SceneObject* parent = templateObject.Parent();
    const auto* own = GetComponent<Engine::Transform>();
    const float ownScale = own != nullptr ? own->localScale.x : 1.0f;
    for (size_t i = 0; i < actor.images.size(); ++i) {
        const std::string& url = actor.images[i];
        try {
            std::shared_ptr<Engine::Sprite> picture = Pictures().Load(url);
            Engine::SceneObject* copy = Engine::World::Instantiate(templateObject, parent, -1);
            auto* layer = copy->GetComponent<Engine::SpriteRenderer>();
            // Recorded before the sprite is set, so the next PlaceLayers can destroy this copy
            // even if a later call here throws.
            layers_.emplace_back(layer);
            layer->SetSprite(picture);
            // The position in the list is the drawing order: index 0 lies at the bottom.
            layer->sortingOrder = static_cast<int>(i);
            if (!IsBlankPicture(picture.get())) {
                // Dividing by the pixel width evens out the sizes. With an own scale of 1 the
                // dividend is 1536, so a picture 768 pixels wide is scaled by 2 and one 1536 wide
                // by 1, and both are drawn equally wide. The blank test above comes before the
                // width is read.
                const float scale = ownScale * LAYER_WIDTH_FACTOR / static_cast<float>(picture->Width());
                if (auto* transform = copy->GetComponent<Engine::Transform>()) {
                    transform->localScale = {scale, scale, 1};
                }
            } else {
                Log::Error("Layer '{}' of '{}' is missing", url, Bubble::TextOf(actor.name));
            }
            // Switched on last, when sprite, order and scale are set; the template it was copied
            // from is kept inactive.
            copy->SetActive(true);
        } catch (const std::exception& e) {
            Log::Error("Layer '{}' of '{}' failed: {}", url, Bubble::TextOf(actor.name), e.what());
            // An exception ends the build, but the layers made so far stay on stage.
            break;
        }
    }
}

void CustomizableActorView::Hide() {
    if (Engine::SpriteRenderer* templ = spRenderer.Get()) {
        templ->color.a = 0;
    }
    // Detached first, so the former parent no longer has this character among its children,
    // whenever the destruction takes effect.
    GetSceneObject().SetParent(nullptr, -1);
    Engine::World::Destroy(&GetSceneObject());
}

// Layers whose object is gone are left out, so the result can be shorter than layers_.
std::vector<Engine::SpriteRenderer*> CustomizableActorView::Layers() const {
    std::vector<Engine::SpriteRenderer*> out;
    for (const Engine::Handle<Engine::SpriteRenderer>& layer : layers_) {
        if (Engine::SpriteRenderer* renderer = layer.Get(); renderer != nullptr && layer.IsAlive()) {
            out.push_back(renderer);
        }
    }
    return out;
}

}  // namespace Orvanta::Story
