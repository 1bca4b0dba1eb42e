#pragma once
// The bubbles of a collectible medium: a lockable picture (CollectionImageView on the stage, ChatMessageImage
// in the chat history) and the panels of a video or sound line (CollectionVideoView, CollectionAudioView),
// which show nothing of their own.
//
// A locked picture (price above 0) shows its preview and a badge with the price; a tap on the badge asks the
// story player to unlock it, and once the server has accepted, the full picture replaces the preview and the
// badge goes. A second tap while an unlock is under way does nothing (the player keeps one unlock per
// medium in flight). A chat picture remembers its chapter, so it can be unlocked from the history later, and
// shows the step's text as its caption under the picture.

#include <memory>
#include <string>

#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "story_views/bubbles/BubbleSupport.h"

namespace Orvanta::Story {

class CollectionImageView : public Engine::Cloneable<CollectionImageView, AbstractBubbleView> {
public:
    Engine::Handle<Engine::Image> image;
    Engine::Handle<Engine::SceneObject> unlockMessage;
    Engine::Handle<Engine::Text> txtCost;
    std::string token;
    int price = 0;

    CollectionImageView() { bubbleType = StoryViewState::BubbleType::CollectionImage; }

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractBubbleView::VisitReferences(visit);
        visit(image);
        visit(unlockMessage);
        visit(txtCost);
    }

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;
    void OnUnlockClickEvent();

protected:
    // Sets the lock from the step and starts the picture's download.
    void ShowPicture(const StoryViewState& state);
    // The story and chapter the unlock is asked for.
    virtual std::pair<int, int> UnlockChapter(const StoryPlayer& player) const;
    void OnUnlocked(const std::string& filePath);
    // The badge's button (when it has one) unlocks the picture.
    void BindUnlockButton();
    void FetchIntoImage(const std::string& url);
};

class ChatMessageImage : public Engine::Cloneable<ChatMessageImage, CollectionImageView> {
public:
    // The pixelated placeholder shown until the picture arrives (set in the layout).
    std::shared_ptr<Engine::Sprite> spPixeled;
    std::string spPixeledName;  // the placeholder's texture name when set from a layout
    // The caption under the picture (may be unset): the step's text, hidden when the step has none.
    Engine::Handle<Engine::Text> txtCaption;
    int gameId = 0;
    int chapterId = 0;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        CollectionImageView::VisitReferences(visit);
        visit(txtCaption);
    }

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;

protected:
    std::pair<int, int> UnlockChapter(const StoryPlayer& player) const override;
};

// A panel for a video or sound line: fades in on a step of its own type, hides at once on another.
class CollectionPanelView : public AbstractBubbleView {
public:
    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;

protected:
    explicit CollectionPanelView(StoryViewState::BubbleType type) { bubbleType = type; }
    CollectionPanelView(const CollectionPanelView&) = default;
};

class CollectionVideoView : public Engine::Cloneable<CollectionVideoView, CollectionPanelView> {
public:
    CollectionVideoView() : Cloneable(StoryViewState::BubbleType::CollectionVideo) {}
};

class CollectionAudioView : public Engine::Cloneable<CollectionAudioView, CollectionPanelView> {
public:
    CollectionAudioView() : Cloneable(StoryViewState::BubbleType::CollectioAudio) {}
};

}  // namespace Orvanta::Story
