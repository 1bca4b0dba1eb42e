/*
 * Shared groundwork of the story bubbles: where pictures come from, how a bubble fades in or
 * disappears, how controls reach the player, and how an avatar is built from layers. Visibility is
 * the scene object's active flag, with the canvas group's alpha animated on top of it. An avatar
 * goes from LoadAvatar through a batch fetch to PlaceLayers, which clones a template image for
 * each picture. Work that finishes later holds handles instead of pointers, because the bubble may
 * be gone by then.
 */
#include "story_views/bubbles/BubbleSupport.h"

#include <map>
#include <utility>

#include "content/AssetCache.h"
#include "content/ReadingComfort.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "engine/ui/InputField.h"
#include "story_views/framework/AbstractStoryView.h"
#include "story_views/player/StoryPlayer.h"
#include "ui/UiServices.h"

namespace Orvanta::Story {
namespace {

class CachePictures final : public BubblePictures {
public:
    void Fetch(const std::string& url, Done done) override {
        Helpers::AssetCache::Instance().EnqueueOneResAndWait(url, url, std::move(done),
                                                             Helpers::EXPIRATION_DEFAULT, "M");
    }
    void FetchAll(const std::vector<std::string>& urls, Done done) override {
        // Keyed by address, so a repeated address is requested once.
        std::map<std::string, Helpers::Asset> files;
        for (const std::string& url : urls) {
            files.emplace(url, Helpers::Asset::Create(url));
        }
        Helpers::AssetCache::Instance().EnqueueResAndWait(files, std::move(done));
    }
    bool LoadInto(Engine::Image& image, const std::string& url, bool changeAspectRatio) override {
        return Helpers::AssetCache::Instance().LoadSpriteIntoImage(&image, url, nullptr, changeAspectRatio) !=
               nullptr;
    }
    std::shared_ptr<Engine::Sprite> Load(const std::string& url) override {
        return Helpers::AssetCache::Instance().LoadSprite(url);
    }
    std::shared_ptr<Engine::Texture> LoadTexture(const std::string& url) override {
        return Helpers::AssetCache::Instance().LoadImage(url);
    }
};

// Null selects the built-in cache source. The pointer isn't owned: a source passed to SetPictures
// must stay alive until another, or null, replaces it.
BubblePictures* currentPictures = nullptr;

}  // namespace

BubblePictures& Pictures() {
    static CachePictures cache;
    return currentPictures != nullptr ? *currentPictures : cache;
}

void SetPictures(BubblePictures* pictures) {
    currentPictures = pictures;
}

// Treats a missing sprite or texture as blank, and also a texture of at most 1x1 whose pixel is
// absent or fully transparent. An opaque 1x1 picture is not blank, nor is a transparent 2x1 one,
// as its width exceeds 1.
bool IsBlankPicture(const Engine::Sprite* sprite) {
    if (sprite == nullptr || !sprite->GetTexture()) {
        return true;
    }
    const Engine::Texture& texture = *sprite->GetTexture();
    return texture.Width() <= 1 && texture.Height() <= 1 &&
           (texture.Pixels().empty() || texture.Pixels().front().a == 0);
}

namespace Bubble {

// Tries the bubble's own handle, then a group already on its object, and adds one as the last
// resort. The result is stored in the handle, so later calls stop at the first test.
Engine::CanvasGroup* Group(AbstractBubbleView& bubble) {
    if (Engine::CanvasGroup* group = bubble.canvasGroup.Get()) {
        return group;
    }
    Engine::CanvasGroup* group = bubble.GetComponent<Engine::CanvasGroup>();
    if (group == nullptr) {
        group = bubble.GetSceneObject().AddComponent<Engine::CanvasGroup>();
    }
    bubble.canvasGroup = group;
    return group;
}

bool IsVisible(const Engine::Component& bubble) {
    return bubble.GetSceneObject().ActiveSelf();
}

// Returns whether a fade was started, which ShowWithFade uses to decide whether to wait. The
// active flag alone decides, so a second call during the fade returns false and doesn't restart
// it.
bool FadeInIfHidden(AbstractBubbleView& bubble) {
    if (IsVisible(bubble)) {
        return false;
    }
    bubble.GetSceneObject().SetActive(true);
    Engine::CanvasGroup* group = Group(bubble);
    // Starts from 0 whatever alpha the layout left, otherwise the bubble would flash at that value
    // first.
    group->SetAlpha(0);
    // The tween may run after the group is destroyed; the getter then reports 1, the end value,
    // and the setter does nothing.
    Engine::Handle<Engine::CanvasGroup> target(group);
    Engine::Tween::To<float>(
        &bubble, [target] { return target.Get() ? target->Alpha() : 1.0f; },
        [target](float alpha) {
            if (Engine::CanvasGroup* g = target.Get()) {
                g->SetAlpha(alpha);
            }
        },
        1.0f, Helpers::ReadingComfort::MotionSeconds(AbstractBubbleView::BUBBLE_FADE_DURATION));
    return true;
}

// Waits for the same MotionSeconds span the tween was given, so the task ends about when the fade
// does. A bubble already visible causes no wait.
Engine::Task<void> ShowWithFade(AbstractBubbleView& bubble) {
    if (FadeInIfHidden(bubble)) {
        co_await Engine::Delay(
            Helpers::ReadingComfort::MotionSeconds(AbstractBubbleView::BUBBLE_FADE_DURATION));
    }
}

bool HideNow(AbstractBubbleView& bubble) {
    if (!IsVisible(bubble)) {
        return false;
    }
    Group(bubble)->SetAlpha(0);
    bubble.GetSceneObject().SetActive(false);
    return true;
}

// Inactive objects are included so that a hidden bubble finds its player too.
StoryPlayer* FindPlayer(const Engine::Component& component) {
    return component.GetSceneObject().GetComponentInParent<StoryPlayer>(Engine::Inactive::Include);
}

// Submitting the field presses the button, so both ways of answering run the button's own handler;
// the submitted text is ignored here.
void BindSubmit(Engine::InputField* field, Engine::Button* ok) {
    if (field == nullptr || ok == nullptr) {
        return;
    }
    Engine::Handle<Engine::Button> button(ok);
    field->onSubmit.AddListener([button](const std::string&) {
        if (Engine::Button* pressed = button.Get()) {
            pressed->Press();
        }
    });
}

bool SubmitAnswer(AbstractStoryView& view, const std::string& text) {
    view.ProcessInput(text);
    return view.LastAnswerTaken();
}

void CloseChapterFrom(const Engine::Component& control) {
    UI::PlayButtonSound();
    // The click sounds even when no player stands above the control; nothing is closed then.
    if (StoryPlayer* player = FindPlayer(control)) {
        player->OnGamePlayClosed();
    }
}

// Runs `arrived` only if the fetch succeeded and the owner is still alive, so it may use the owner
// without checking. A failure is not reported to the caller.
void FetchFor(Engine::Component& owner, const std::string& url, std::function<void()> arrived) {
    Engine::Handle<Engine::Component> alive(&owner);
    Pictures().Fetch(url, [alive, done = std::move(arrived)](bool success) {
        if (success && alive.IsAlive() && done) {
            done();
        }
    });
}

}  // namespace Bubble

// Leaves out layers_ and avatarSerial_: with the original's layer handles, the copy's next
// PlaceLayers would destroy layers belonging to the other bubble.
AvatarBubbleView::AvatarBubbleView(const AvatarBubbleView& other)
    : AbstractBubbleView(other), imgAvatar(other.imgAvatar), avatarImages(other.avatarImages) {}

void AvatarBubbleView::HideAvatarTemplate() {
    if (Engine::Image* templ = imgAvatar.Get()) {
        templ->GetSceneObject().SetActive(false);
    }
}

void AvatarBubbleView::LoadAvatar(const StoryViewState& state) {
    StoryPlayer* player = Bubble::FindPlayer(*this);
    if (player == nullptr) {
        return;
    }
    // Replaced before the early return on purpose of order: with no list, a batch still under way
    // finds nothing to place when it ends.
    avatarImages = player->GetAvatarImage(Bubble::TextOf(state.emotion), Bubble::TextOf(state.appearance));
    if (!avatarImages) {
        return;
    }
    // Marks this load as the newest. If load 1 finishes after load 2 began, 1 no longer equals
    // avatarSerial_ and its callback is dropped.
    const uint64_t serial = ++avatarSerial_;
    Engine::Handle<AvatarBubbleView> self(this);
    Pictures().FetchAll(*avatarImages, [self, serial](bool status) {
        AvatarBubbleView* bubble = self.Get();
        if (bubble != nullptr && self.IsAlive() && serial == bubble->avatarSerial_) {
            bubble->OnAvatarImagesLoaded(status);
        }
    });
}

// The status is ignored, so layers are placed even when part of the batch failed.
void AvatarBubbleView::OnAvatarImagesLoaded(bool /*status*/) {
    if (avatarImages) {
        PlaceLayers(*avatarImages);
    }
}

// Rebuilds the avatar from scratch: earlier copies are destroyed, then the template is cloned once
// per address in list order. An empty list just removes the old layers and leaves the template
// hidden.
void AvatarBubbleView::PlaceLayers(const std::vector<std::string>& images) {
    Engine::Image* templ = imgAvatar.Get();
    if (templ == nullptr) {
        return;
    }
    for (const Engine::Handle<Engine::SceneObject>& layer : layers_) {
        if (Engine::SceneObject* object = layer.Get()) {
            Engine::World::Destroy(object);
        }
    }
    layers_.clear();
    Engine::SceneObject& templateObject = templ->GetSceneObject();
    // Emptied and switched off before cloning, so every copy starts hidden and without a picture,
    // and is shown only after its own sprite is set.
    templ->SetSprite(nullptr);
    templateObject.SetActive(false);
    Engine::SceneObject* parent = templateObject.Parent();
    for (const std::string& url : images) {
        Engine::SceneObject* copy = Engine::World::Instantiate(templateObject, parent, -1);
        if (copy == nullptr) {
            break;
        }
        layers_.emplace_back(copy);
        if (Engine::Image* image = copy->GetComponent<Engine::Image>()) {
            image->SetSprite(Pictures().Load(url));
        }
        copy->SetActive(true);
    }
}

// Skips layers destroyed in the meantime, so the result can be shorter than the last address list.
std::vector<Engine::SceneObject*> AvatarBubbleView::AvatarLayers() const {
    std::vector<Engine::SceneObject*> out;
    for (const Engine::Handle<Engine::SceneObject>& layer : layers_) {
        if (layer.IsAlive()) {
            out.push_back(layer.Get());
        }
    }
    return out;
}

}  // namespace Orvanta::Story
