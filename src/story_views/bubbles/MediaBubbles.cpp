/*
 * Carries a picture from a story step to its unlocked state: Init wires the badge's button and
 * hides the bubble, Show copies the price and token and starts the download, and a tap sends both
 * to the story player, whose callback fetches the file it names. The price doubles as the lock, so
 * a tap counts only while it is above 0. Callbacks hold an Engine::Handle instead of a raw pointer
 * and do nothing once the bubble is gone. The video and sound panels just fade in and hide.
 */
#include "story_views/bubbles/MediaBubbles.h"

#include "engine/ui/Button.h"
#include "story_views/player/StoryPlayer.h"

namespace Orvanta::Story {

void CollectionImageView::BindUnlockButton() {
    Engine::SceneObject* badge = unlockMessage.Get();
    Engine::Button* button = badge != nullptr ? badge->GetComponent<Engine::Button>() : nullptr;
    if (button == nullptr) {
        return;
    }
    // A copy of a bubble starts without listeners; a bubble initialised again keeps exactly one.
    button->onClick.RemoveAllListeners();
    Engine::Handle<CollectionImageView> self(this);
    button->onClick.AddListener([self] {
        if (CollectionImageView* bubble = self.Get()) {
            bubble->OnUnlockClickEvent();
        }
    });
}

void CollectionImageView::Init() {
    if (Engine::Image* picture = image.Get()) {
        picture->SetSprite(nullptr);
    }
    BindUnlockButton();
    GetSceneObject().SetActive(false);
    Bubble::Group(*this);
}

void CollectionImageView::FetchIntoImage(const std::string& url) {
    Engine::Handle<CollectionImageView> self(this);
    // The url is captured by value, because the callback may run after the caller's string is
    // gone.
    Bubble::FetchFor(*this, url, [self, url] {
        CollectionImageView* bubble = self.Get();
        if (bubble != nullptr && bubble->image.Get() != nullptr) {
            Pictures().LoadInto(*bubble->image.Get(), url, true);
        }
    });
}

void CollectionImageView::ShowPicture(const StoryViewState& state) {
    // A price of 30 turns the badge on and writes "30"; a price of 0 turns it off, though the text
    // still becomes "0".
    price = state.collectionPrice;
    token = Bubble::TextOf(state.collectionToken);
    if (state.collectionFile && !state.collectionFile->empty()) {
        FetchIntoImage(*state.collectionFile);
    }
    if (Engine::SceneObject* badge = unlockMessage.Get()) {
        badge->SetActive(price > 0);
    }
    if (Engine::Text* cost = txtCost.Get()) {
        cost->SetText(std::to_string(price));
    }
}

Engine::Task<void> CollectionImageView::Show(const StoryViewState& state) {
    if (state.bubbleType != BubbleType()) {
        co_return;
    }
    ShowPicture(state);
    co_await Bubble::ShowWithFade(*this);
}

Engine::Task<void> CollectionImageView::Hide(const StoryViewState& state) {
    // The sprite is dropped only when HideNow returns true; a step of the bubble's own type leaves
    // the picture alone.
    if (state.bubbleType != BubbleType() && Bubble::HideNow(*this)) {
        if (Engine::Image* picture = image.Get()) {
            picture->SetSprite(nullptr);
        }
    }
    co_return;
}

std::pair<int, int> CollectionImageView::UnlockChapter(const StoryPlayer& player) const {
    return {player.GetGameId(), player.GetChapterId()};
}

void CollectionImageView::OnUnlockClickEvent() {
    if (price <= 0) {
        return;
    }
    StoryPlayer* player = Bubble::FindPlayer(*this);
    if (player == nullptr) {
        return;
    }
    // This call is virtual: the stage bubble reads the player's current ids, while a chat picture
    // answers with those it stored in Show.
    const auto [game, chapter] = UnlockChapter(*player);
    Engine::Handle<CollectionImageView> self(this);
    player->UnlockMedia(token, price, game, chapter, [self](const std::string& filePath) {
        if (CollectionImageView* bubble = self.Get(); bubble != nullptr && self.IsAlive()) {
            bubble->OnUnlocked(filePath);
        }
    });
}

void CollectionImageView::OnUnlocked(const std::string& filePath) {
    // With the price at 0, OnUnlockClickEvent returns early from now on, even if the path is empty
    // and the preview stays.
    price = 0;
    if (!filePath.empty()) {
        FetchIntoImage(filePath);
    }
    if (Engine::SceneObject* badge = unlockMessage.Get()) {
        badge->SetActive(false);
    }
}

void ChatMessageImage::Init() {
    if (Engine::Image* picture = image.Get()) {
        picture->SetSprite(spPixeled);
        // With no sprite object, the placeholder is handed over by name instead, after SetSprite
        // has run.
        if (!spPixeled && !spPixeledName.empty()) {
            picture->spriteName = spPixeledName;
        }
    }
    if (Engine::Text* caption = txtCaption.Get()) {
        caption->SetText("");
        caption->GetSceneObject().SetActive(false);
    }
    BindUnlockButton();
    GetSceneObject().SetActive(false);
    Bubble::Group(*this);
}

// Needs no type check of its own, since ChatStoryView picks the message template by the step's
// type before calling this.
Engine::Task<void> ChatMessageImage::Show(const StoryViewState& state) {
    ShowPicture(state);
    if (Engine::Text* caption = txtCaption.Get()) {
        const std::string text = Bubble::TextOf(state.bubbleText);
        caption->SetText(text);
        caption->GetSceneObject().SetActive(!text.empty());
    }
    // A free picture skips this, as a tap on it stops at the price check before the ids are read.
    if (price > 0) {
        if (const StoryPlayer* player = Bubble::FindPlayer(*this)) {
            gameId = player->GetGameId();
            chapterId = player->GetChapterId();
        }
    }
    co_await Bubble::ShowWithFade(*this);
}

// Does nothing, so the picture stays in the history when later steps arrive.
Engine::Task<void> ChatMessageImage::Hide(const StoryViewState& /*state*/) {
    co_return;
}

std::pair<int, int> ChatMessageImage::UnlockChapter(const StoryPlayer& /*player*/) const {
    return {gameId, chapterId};
}

void CollectionPanelView::Init() {
    GetSceneObject().SetActive(false);
    Bubble::Group(*this);
}

Engine::Task<void> CollectionPanelView::Show(const StoryViewState& state) {
    if (state.bubbleType == BubbleType()) {
        co_await Bubble::ShowWithFade(*this);
    }
}

Engine::Task<void> CollectionPanelView::Hide(const StoryViewState& state) {
    if (state.bubbleType != BubbleType()) {
        Bubble::HideNow(*this);
    }
    co_return;
}

}  // namespace Orvanta::Story
