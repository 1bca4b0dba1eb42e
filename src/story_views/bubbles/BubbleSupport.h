#pragma once
// What the bubbles share: the picture seam (the asset cache in the application, a double in tests), the
// fade-in from hidden and the hide at once, and the avatar layers of the player's character.
//
// Pictures: every fetch is answered through the bubble that asked; a picture that arrives after its bubble
// (or row, or cell) was destroyed is dropped, so a late download never disturbs a later step.
//
// Avatar layers: every show with avatar data first removes the copies made by earlier shows and then adds
// one copy of the (always hidden) template per layer, in order, so the newest set is the only one and the
// emotion is drawn last, on top. When a second download starts before the first has finished, only the
// newest show's handler places layers: the later line's layers always end on top.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Task.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "story_views/framework/AbstractBubbleView.h"

namespace Orvanta::Story {

class StoryPlayer;

class BubblePictures {
public:
    using Done = std::function<void(bool success)>;
    virtual ~BubblePictures() = default;
    // Fetches one picture (key and address the same, default expiry, digest file name).
    virtual void Fetch(const std::string& url, Done done) = 0;
    // Fetches every address of `urls` as one batch; `done` runs once.
    virtual void FetchAll(const std::vector<std::string>& urls, Done done) = 0;
    // Puts the picture of `url` into `image`; with `changeAspectRatio` an aspect-ratio keeper on the image's
    // object takes its width / height. False when there is no picture.
    virtual bool LoadInto(Engine::Image& image, const std::string& url, bool changeAspectRatio) = 0;
    // The picture of `url`, or the blank one-pixel picture when it is missing.
    virtual std::shared_ptr<Engine::Sprite> Load(const std::string& url) = 0;
    // The decoded picture of `url` on its own (the caller's copy, to layer or to release), or nullptr when it
    // is missing or does not decode.
    virtual std::shared_ptr<Engine::Texture> LoadTexture(const std::string& url) = 0;
};

// Whether `sprite` is the blank stand-in that Load gives for a missing picture (or no sprite at all).
bool IsBlankPicture(const Engine::Sprite* sprite);

// The pictures of this process: the asset cache unless a test put its own in place (nullptr restores it).
BubblePictures& Pictures();
void SetPictures(BubblePictures* pictures);

namespace Bubble {

// The bubble's own opacity group: the one set on the layout, else the one on its object (made if missing).
Engine::CanvasGroup* Group(AbstractBubbleView& bubble);
// Hidden bubble: show it at opacity 0 and fade it to 1 over BUBBLE_FADE_DURATION; true when it faded.
bool FadeInIfHidden(AbstractBubbleView& bubble);
// Shows `bubble` as FadeInIfHidden does and completes when the fade is over (at once when it was visible).
Engine::Task<void> ShowWithFade(AbstractBubbleView& bubble);
// Visible bubble: opacity 0 and hidden at once; true when it was visible.
bool HideNow(AbstractBubbleView& bubble);
bool IsVisible(const Engine::Component& bubble);
// The story player among the ancestors (also an inactive one).
StoryPlayer* FindPlayer(const Engine::Component& component);
// Fetches `url` and, when the fetch succeeds and `owner` still lives, calls `arrived`.
void FetchFor(Engine::Component& owner, const std::string& url, std::function<void()> arrived);
// The text of an optional (empty when absent).
inline std::string TextOf(const std::optional<std::string>& text) {
    return text.value_or(std::string());
}
// Calls `handler` of `target` on every click of `button` while `target` lives (nothing without a button).
template <class T>
void BindClick(Engine::Button* button, T& target, void (T::*handler)()) {
    if (button == nullptr) {
        return;
    }
    Engine::Handle<T> self(&target);
    button->onClick.AddListener([self, handler] {
        if (T* bound = self.Get()) {
            (bound->*handler)();
        }
    });
}
// Enter in `field` presses `ok`, as its click would (nothing when either is missing or `ok` is disabled).
void BindSubmit(Engine::InputField* field, Engine::Button* ok);
// A prompt's answer handed to `view`; whether the story player took it (a prompt keeps its one-shot guard
// only then, so a refused answer can be given again).
bool SubmitAnswer(AbstractStoryView& view, const std::string& text);
// What a back or exit control of the story screen does: the button sound, then the story player above
// `control` closes the chapter.
void CloseChapterFrom(const Engine::Component& control);

}  // namespace Bubble

// A bubble that draws the player's character beside it in layers.
class AvatarBubbleView : public AbstractBubbleView {
public:
    // The layer template (kept hidden; copies are made beside it).
    Engine::Handle<Engine::Image> imgAvatar;
    // The layer image addresses of the latest show (appearance layers first, the emotion last).
    std::optional<std::vector<std::string>> avatarImages;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractBubbleView::VisitReferences(visit);
        visit(imgAvatar);
        visit(layers_);
    }

    // Handler of the latest avatar download (the flag is not used).
    void OnAvatarImagesLoaded(bool status);
    // The layer copies on screen, bottom first.
    std::vector<Engine::SceneObject*> AvatarLayers() const;

protected:
    AvatarBubbleView() = default;
    AvatarBubbleView(const AvatarBubbleView& other);

    void HideAvatarTemplate();
    // Asks the story player for the layers of `state` and downloads them (without waiting).
    void LoadAvatar(const StoryViewState& state);

private:
    void PlaceLayers(const std::vector<std::string>& images);
    std::vector<Engine::Handle<Engine::SceneObject>> layers_;
    uint64_t avatarSerial_ = 0;
};

}  // namespace Orvanta::Story
