/*
 * Passes story steps to the sub-views and the player's actions to the story player. UpdateSubViews
 * starts showing a step and sets whether it can be tapped; a tap, answer or pick then goes out
 * with Next() as completion, which asks the player to set up the following scene. The top bar
 * follows the account's balances on its own, through a currency listener.
 */
#include "story_views/classic/ClassicStoryView.h"

#include <utility>

#include "engine/World.h"
#include "json/Log.h"
#include "story_views/StoryServices.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/player/StoryPlayer.h"

namespace Orvanta::Story {

using BubbleType = StoryViewState::BubbleType;

// ---------------------------------------------------------------- the view

bool ClassicStoryView::WaitsForMoreThanATap(BubbleType bubbleType) {
    // A type not listed here counts as tapable, so a new step that must wait for an answer or an
    // effect has to be added.
    switch (bubbleType) {
        case BubbleType::InputDialog:
        case BubbleType::ChoicesNormal:
        case BubbleType::ChoicesDirections:
        case BubbleType::ChoicesInventory:
        case BubbleType::ChoicesWear:
        case BubbleType::Vibrations:
        case BubbleType::Shaking:
            return true;
        default:
            return false;
    }
}

void ClassicStoryView::Init() {
    CollectSubViews();
}

void ClassicStoryView::ShowStage(bool shown) {
    Engine::SceneObject* stage = Engine::World::Find(STAGE_PATH);
    if (stage == nullptr) {
        return;
    }
    // Each part is looked up by itself, so a missing one does not keep the other from switching.
    for (const char* part : STAGE_PARTS) {
        if (Engine::SceneObject* object = stage->Find(part)) {
            object->SetActive(shown);
        }
    }
}

void ClassicStoryView::UpdateSubViews(const StoryViewState& state) {
    StartUpdate(state,
                [this](const StoryViewState& shown) { isTapable = !WaitsForMoreThanATap(shown.bubbleType); });
}

void ClassicStoryView::HandleEndOfChapter() {
    Log::Info("Chapter Completed!!!");
}

std::function<void()> ClassicStoryView::Next() {
    // The completion holds a handle to the player and not this view, so it can run after the view
    // is gone, and does nothing once the player is.
    Engine::Handle<StoryPlayer> player = storyPlayer;
    return [player] {
        if (StoryPlayer* p = player.Get()) {
            p->SetupScene();
        }
    };
}

void ClassicStoryView::ProcessTap() {
    if (StoryPlayer* player = storyPlayer.Get()) {
        player->ProcessTap(Next());
    }
}

void ClassicStoryView::ProcessInput(const std::string& value) {
    if (StoryPlayer* player = storyPlayer.Get()) {
        player->ProcessInput(value, Taken(Next()));
    }
}

void ClassicStoryView::ProcessChoice(int64_t choice, int cost, const std::string& /*text*/) {
    if (StoryPlayer* player = storyPlayer.Get()) {
        // The cost is passed on without a check against the balance, and the option's text is
        // dropped because no answer message is shown.
        player->ProcessChoice(choice, cost, Next());
    }
}

void ClassicStoryView::ProcessInventory(int64_t choice) {
    if (StoryPlayer* player = storyPlayer.Get()) {
        player->ProcessInventory(choice, Next());
    }
}

void ClassicStoryView::ProcessWear(const std::string& assetJson) {
    if (StoryPlayer* player = storyPlayer.Get()) {
        player->ProcessWear(assetJson, Next());
    }
}

// ---------------------------------------------------------------- the top bar

ClassicTopBarView::ClassicTopBarView(const ClassicTopBarView& other)
    : Cloneable(other),
      softCurrencyContainer(other.softCurrencyContainer),
      hardCurrencyContainer(other.hardCurrencyContainer),
      txtSoftCurrency(other.txtSoftCurrency),
      txtHardCurrency(other.txtHardCurrency),
      btnBack(other.btnBack) {}

void ClassicTopBarView::Init() {
    // A second Init must not add another listener: its id would overwrite the first, which
    // OnDestroy could then no longer remove. The copy constructor leaves out bound_ and listener_,
    // so a copied bar binds for itself.
    if (!bound_) {
        bound_ = true;
        Bubble::BindClick(btnBack.Get(), *this, &ClassicTopBarView::OnBackClickEvent);
        Engine::Handle<ClassicTopBarView> self(this);
        listener_ = ActionEvents::OnCurrencyAmountUpdated.Add([self] {
            if (ClassicTopBarView* bar = self.Get()) {
                bar->RefreshBalances();
            }
        });
    }
    // Outside the guard, so every Init hides the bar until the next Show.
    GetSceneObject().SetActive(false);
}

void ClassicTopBarView::OnDestroy() {
    // Zero means no listener, as in a bar that was never initialised.
    if (listener_ != 0) {
        ActionEvents::OnCurrencyAmountUpdated.Remove(listener_);
        listener_ = 0;
    }
}

void ClassicTopBarView::RefreshBalances() {
    const StoryAccount* account = Services().account;
    auto write = [account](Engine::Text* text, CurrencyType type) {
        if (text != nullptr) {
            // Without an account both counters read "0".
            text->SetText(std::to_string(account != nullptr ? account->Balance(type) : 0));
        }
    };
    write(txtSoftCurrency.Get(), CurrencyType::SOFT);
    write(txtHardCurrency.Get(), CurrencyType::HARD);
}

Engine::Task<void> ClassicTopBarView::Show(const StoryViewState& /*state*/) {
    if (!GetSceneObject().ActiveSelf()) {
        GetSceneObject().SetActive(true);
    }
    // Written before the wait, so the bar does not spend its first frame with old amounts.
    RefreshBalances();
    co_await Engine::NextFrame();
}

Engine::Task<void> ClassicTopBarView::Hide(const StoryViewState& /*state*/) {
    // The bar stays active here, so it remains on screen between steps.
    co_await Engine::NextFrame();
}

void ClassicTopBarView::OnBackClickEvent() {
    Bubble::CloseChapterFrom(*this);
}

// ---------------------------------------------------------------- the SMS placeholder

void SmsStoryView::UpdateSubViews(const StoryViewState& /*state*/) {
    Engine::StartTask(this, OneFrame(), "SmsStoryView");
}

Engine::Task<void> SmsStoryView::OneFrame() {
    co_await Engine::NextFrame();
}

void SmsStoryView::HandleEndOfChapter() {
    Log::Info("Chapter Completed!!!");
}

void SmsStoryView::Unsupported(const char* what) {
    // Nothing reaches the story player from here, so the story stays on its step.
    Log::Warning("The SMS story view takes no {}", what);
}

}  // namespace Orvanta::Story
