/*
 * Drives the offer pop-up from callback to removal. ShowPopup marks it open, builds the item grids
 * and either pushes it on the back stack at once or waits for the game-loaded event; PushModal
 * fills in the texts just before it is shown. OnScreenClose takes back the open mark, lets the
 * next callback through and destroys the object, so each copy is used once. loadedListener_ is
 * non-zero only while the event is awaited.
 */
#include "screens/rewards/StoreCallabcksScreen.h"

#include "engine/Timers.h"
#include "engine/World.h"
#include "json/Log.h"
#include "screens/rewards/RewardItemView.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "ui/BackStackManager.h"
#include "ui/UiServices.h"

namespace Orvanta::Screens {

// Copies the layout's references only. containers is built again by FillContainers, and a copied
// loadedListener_ would let the copy remove the original's listener.
StoreCallabcksScreen::StoreCallabcksScreen(const StoreCallabcksScreen& other)
    : Cloneable(other),
      containerParent(other.containerParent),
      giftTemplate(other.giftTemplate),
      rewardTemplate(other.rewardTemplate),
      txtTitle(other.txtTitle),
      btnSkip(other.btnSkip),
      txtSkip(other.txtSkip) {}

StoreCallabcksScreen::~StoreCallabcksScreen() {
    StopWaiting();
}

void StoreCallabcksScreen::VisitReferences(Engine::ReferenceVisitor& visit) {
    CustomCanvasSceneObject::VisitReferences(visit);
    visit(containerParent);
    visit(containers);
    visit(giftTemplate);
    visit(rewardTemplate);
    visit(txtTitle);
    visit(btnSkip);
    visit(txtSkip);
}

void StoreCallabcksScreen::ShowPopup(const std::vector<Content>& contents) {
    // Marked open even if the pop-up has to wait for the game to load.
    UI::BackStackManager::Instance().SetAsCallbackPopupOpened();
    if (Engine::Button* skip = btnSkip.Get()) {
        skip->onClick.RemoveAllListeners();
        Story::Bubble::BindClick(skip, *this, &StoreCallabcksScreen::OnSkipClickEvent);
    }
    FillContainers(contents);
    // The delayed call holds a handle to the grids' parent, so it does nothing if that is gone by
    // then.
    Engine::Handle<Engine::SceneObject> parent = containerParent;
    Engine::Invoke(this, RELAYOUT_DELAY, [parent] {
        if (Engine::SceneObject* grids = parent.Get()) {
            Engine::LayoutRebuilder::Rebuild(*grids);
        }
    });

    // An unset hook counts as start-up finished; the pop-up still waits if the stack has no scene
    // yet.
    const auto& startUp = OfferConnections().startUpRunning;
    const bool starting = startUp && startUp();
    if (!starting && UI::BackStackManager::Instance().PeekScene() != nullptr) {
        PushModal();
        return;
    }
    // Shown once the game has loaded: a pop-up pushed over the splash would leave with it.
    Engine::Handle<StoreCallabcksScreen> self(this);
    loadedListener_ = ActionEvents::OnGameLoadedCompletely.Add([self] {
        if (StoreCallabcksScreen* popup = self.Get(); popup != nullptr && self.IsAlive()) {
            // The listener goes first, so a repeated event cannot push the same pop-up twice.
            popup->StopWaiting();
            popup->PushModal();
        }
    });
}

// Hands the grids out in child order, one for each section with items. Gifts, a separator and
// videos use grids 0 and 1, as the separator takes none; with two grids, a third filled section is
// logged and ends the loop.
void StoreCallabcksScreen::FillContainers(const std::vector<Content>& contents) {
    containers.clear();
    if (Engine::SceneObject* parent = containerParent.Get()) {
        for (size_t i = 0; i < parent->ChildCount(); ++i) {
            if (auto* grid = parent->Child(i)->GetComponent<Engine::GridLayoutGroup>()) {
                containers.emplace_back(grid);
                grid->GetSceneObject().SetActive(false);  // shown when a section fills it
            }
        }
    }
    size_t next = 0;
    for (const Content& section : contents) {
        const bool hasGifts = section.gifts && !section.gifts->empty();
        // A section with both lists shows only its gifts.
        const bool hasVideos = !hasGifts && section.rewardsVideo && !section.rewardsVideo->empty();
        if (!hasGifts && !hasVideos) {
            continue;  // a separator, an empty list or nothing known: no container
        }
        Engine::GridLayoutGroup* grid = next < containers.size() ? containers[next].Get() : nullptr;
        if (grid == nullptr) {
            Log::Warning("Offer pop-up: no container left for section {} of the offer", next + 1);
            break;
        }
        ++next;
        if (hasGifts) {
            FillContainer<GiftItemView>(*grid, giftTemplate.Get(), section, *section.gifts);
        } else {
            FillContainer<RewardItemView>(*grid, rewardTemplate.Get(), section, *section.rewardsVideo);
        }
    }
}

template <class View, class Record>
void StoreCallabcksScreen::FillContainer(Engine::GridLayoutGroup& grid,
                                         const Engine::SceneObject* itemTemplate, const Content& section,
                                         const std::vector<Record>& records) {
    // Missing or zero columns leave the grid's own setting.
    if (section.ui && section.ui->cols > 0) {
        grid.SetColumns(section.ui->cols);
    }
    Engine::SceneObject& container = grid.GetSceneObject();
    container.SetActive(true);
    if (itemTemplate == nullptr) {
        Log::Error("Offer pop-up: no item template for a section");
        return;
    }
    for (const Record& record : records) {
        Engine::SceneObject* copy = Engine::World::Instantiate(*itemTemplate, &container);
        if (View* view = copy->GetComponent<View>()) {
            // Set up before it is activated, so an inactive template's copy appears with its data
            // in place. Both kinds of item get the SOFT icon.
            view->Init(record, CurrencyType::SOFT);
        }
        copy->SetActive(true);
    }
}

void StoreCallabcksScreen::PushModal() {
    LocalizeTexts();
    UI::BackStackManager::Instance().PushModal(this);
}

// When shown, not when made: an offer that comes with the sign-in is made before the dictionary has arrived.
void StoreCallabcksScreen::LocalizeTexts() {
    if (Engine::Text* title = txtTitle.Get()) {
        title->SetText(UI::Localize("FREE_REWARDS_TITLE"));
    }
    if (Engine::Text* skip = txtSkip.Get()) {
        skip->SetText(UI::Localize("SKIP"));
    }
    // Init has already set these texts, perhaps before the dictionary came, so they are looked up
    // again.
    for (GiftItemView* gift :
         GetSceneObject().GetComponentsInChildren<GiftItemView>(Engine::Inactive::Include)) {
        gift->LocalizeTexts();
    }
    for (RewardItemView* video :
         GetSceneObject().GetComponentsInChildren<RewardItemView>(Engine::Inactive::Include)) {
        video->LocalizeTexts();
    }
}

void StoreCallabcksScreen::StopWaiting() {
    if (loadedListener_ != 0) {
        // The id is zeroed before Remove runs, so a second call does nothing.
        ActionEvents::OnGameLoadedCompletely.Remove(std::exchange(loadedListener_, 0));
    }
}

void StoreCallabcksScreen::OnSkipClickEvent() {
    UI::PlayButtonSound();
    UI::BackStackManager::Instance().PopModal(false);
}

void StoreCallabcksScreen::OnScreenClose() {
    CustomCanvasSceneObject::OnScreenClose();
    StopWaiting();
    UI::BackStackManager& stack = UI::BackStackManager::Instance();
    // The mark is cleared before the next callback is taken; the other way round, it could wipe
    // the mark of a pop-up that callback opens. Destroy comes last, as it removes the object this
    // method runs on.
    stack.SetAsCallbackPopupClosed();
    stack.ConsumeOneCallback();
    Engine::World::Destroy(&GetSceneObject());
}

}  // namespace Orvanta::Screens
