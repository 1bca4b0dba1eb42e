/*
 * Keeps the navigation stack: the last entry is the current scene, and modals live in the
 * arrModalScreens of the scene they were opened on. Scene changes usually record the old and new
 * Index and raise the input blocker before the screens are told to init, pause, resume or close.
 * The methods here only raise the blocker; lowering it takes a separate SetBlockUI(false). Entries
 * are handles that may be empty, so each screen is checked before use.
 */
#include "ui/BackStackManager.h"

#include "engine/Singleton.h"
#include "engine/ui/EventSystem.h"
#include "json/Log.h"
#include "ui/MessageBoxScreen.h"
#include "ui/UiServices.h"

namespace Orvanta::UI {

BackStackManager& BackStackManager::Instance() {
    return Engine::Singleton<BackStackManager>::Instance();
}

BackStackManager* BackStackManager::Existing() {
    return Engine::Singleton<BackStackManager>::Existing();
}

void BackStackManager::Awake() {
    menuStack_.clear();
    uiBlocker_ = nullptr;
    // Resolves the blocker early: IsUIBlocked reads the cached handle and does no lookup itself,
    // so an unresolved blocker reads as not blocked.
    Blocker();
}

Engine::SceneObject* BackStackManager::Blocker() {
    if (!uiBlocker_.IsAlive()) {
        // The main scene may be loaded after the manager was first used, and may hold the blocker below
        // its own root.
        uiBlocker_ = Engine::World::Find(BLOCKER_PATH);
        if (!uiBlocker_.IsAlive()) {
            uiBlocker_ = Engine::World::FindByName(BLOCKER_NAME);
        }
    }
    return uiBlocker_.IsAlive() ? uiBlocker_.Get() : nullptr;
}

void BackStackManager::SetBlockUI(bool value) {
    if (Engine::SceneObject* blocker = Blocker()) {
        blocker->SetActive(value);
    } else if (!warnedNoBlocker_) {
        warnedNoBlocker_ = true;
        Log::Warning("The screen transition blocker {} is missing", BLOCKER_PATH);
    }
}

bool BackStackManager::IsUIBlocked() const {
    return uiBlocker_.IsAlive() && uiBlocker_->ActiveSelf();
}

// Puts the incoming screen (1) above the outgoing one (0) while both are visible. With one side
// missing nothing changes, so the first scene keeps its canvas order.
void BackStackManager::SortTwoScreens(Screen* fromScreen, Screen* toScreen) {
    if (!fromScreen || !toScreen) {
        return;
    }
    if (Engine::Canvas* canvas = fromScreen->GetCanvas()) {
        canvas->sortOrder = 0;
    }
    if (Engine::Canvas* canvas = toScreen->GetCanvas()) {
        canvas->sortOrder = 1;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Scenes

BackStackManager::Screen* BackStackManager::PeekScene() const {
    return menuStack_.empty() ? nullptr : menuStack_.back().Get();
}

BackStackManager::Screen* BackStackManager::PeekScene_1() const {
    return menuStack_.size() < 2 ? nullptr : menuStack_[menuStack_.size() - 2].Get();
}

bool BackStackManager::ContainsScene(const Screen* screen) const {
    for (const auto& s : menuStack_) {
        if (s.Get() == screen) {
            return true;
        }
    }
    return false;
}

void BackStackManager::CloseModalsWithoutAnimation(Screen& scene) {
    while (!scene.arrModalScreens.empty()) {
        Screen* modal = scene.arrModalScreens.back().Get();
        // Removed from the list before it is closed, so a close that calls back into the manager
        // no longer finds it there.
        scene.arrModalScreens.pop_back();
        if (modal) {
            modal->CloseWithoutAnimation();
        }
    }
}

void BackStackManager::PushScene(Screen* newScene, bool hidePrevious, const Params& customInitParams) {
    Screen* fromScreen = PeekScene();
    if (fromScreen && fromScreen == newScene) {
        return;
    }
    if (newScene) {
        newSceneIndex = newScene->Index();
    }
    if (fromScreen) {
        oldSceneIndex = fromScreen->Index();
    }
    SetBlockUI(true);
    SortTwoScreens(fromScreen, newScene);
    menuStack_.emplace_back(newScene);
    if (newScene) {
        newScene->OnScreenInit(customInitParams);
    }
    if (fromScreen && hidePrevious) {
        fromScreen->OnScreenPause();
        // Iterates over a copy, topmost modal first, so a change to the list during OnScreenPause
        // cannot invalidate the iterators.
        auto modals = fromScreen->arrModalScreens;
        for (auto it = modals.rbegin(); it != modals.rend(); ++it) {
            if (Screen* modal = it->Get()) {
                modal->OnScreenPause();
            }
        }
    }
}

void BackStackManager::PopScene() {
    if (menuStack_.empty()) {
        return;
    }
    // The last scene is not popped: the user is asked about leaving instead, and the stack stays
    // as it is while the question is open.
    if (menuStack_.size() == 1) {
        MessageBoxScreen::ShowDialogYesNo(
            Localize("EXIT_APP_TITLE", true), Localize("EXIT_APP_TEXT", false),
            [](int answer) {
                if (answer == MessageBoxScreen::DIALOG_YES) {
                    QuitApplication();
                }
            },
            true, "-", "-");
        return;
    }
    Screen* fromScreen = menuStack_.back().Get();
    // With [A, B] on the stack, B is taken off first so that PeekScene yields A; A then resumes, B
    // closes, and A's own modals resume last.
    menuStack_.pop_back();
    Screen* toScreen = PeekScene();
    if (toScreen) {
        newSceneIndex = toScreen->Index();
    }
    if (fromScreen) {
        oldSceneIndex = fromScreen->Index();
    }
    SetBlockUI(true);
    if (fromScreen) {
        CloseModalsWithoutAnimation(*fromScreen);
    }
    SortTwoScreens(fromScreen, toScreen);
    if (toScreen) {
        toScreen->ResumeWithAnimation();
    }
    if (fromScreen) {
        fromScreen->CloseWithAnimation();
    }
    if (toScreen) {
        auto modals = toScreen->arrModalScreens;
        for (auto it = modals.rbegin(); it != modals.rend(); ++it) {
            if (Screen* modal = it->Get()) {
                modal->ResumeWithAnimation();
            }
        }
    }
}

// Takes up to replaceCount scenes off the top and puts newScene in their place: [A, B, C] with a
// count of 2 becomes [A, newScene]. With a count of 0 nothing is removed and newScene is added on
// top.
void BackStackManager::ReplaceScene(Screen* newScene, int replaceCount, const Params& customInitParams) {
    if (!menuStack_.empty() && menuStack_.back().Get() == newScene) {
        return;
    }
    // With fewer scenes than asked for, every scene there is gets replaced.
    Screen* fromScreen = nullptr;
    if (replaceCount > 0 && !menuStack_.empty()) {
        fromScreen = menuStack_.back().Get();
        menuStack_.pop_back();
        if (fromScreen) {
            oldSceneIndex = fromScreen->Index();
        }
        if (newScene) {
            newSceneIndex = newScene->Index();
        }
        for (int i = 1; i < replaceCount && !menuStack_.empty(); ++i) {
            Screen* dropped = menuStack_.back().Get();
            menuStack_.pop_back();
            if (dropped) {
                oldSceneIndex = dropped->Index();
            }
        }
    }
    SetBlockUI(true);
    SortTwoScreens(fromScreen, newScene);
    // The scene uncovered by the removal may already be newScene; it is then used again instead of
    // being stacked twice, so [A, N, C] with a count of 1 gives [A, N].
    if (menuStack_.empty() || menuStack_.back().Get() != newScene) {
        menuStack_.emplace_back(newScene);
    }
    if (fromScreen) {
        CloseModalsWithoutAnimation(*fromScreen);
        fromScreen->CloseWithAnimation();
    }
    if (newScene) {
        newScene->OnScreenInit(customInitParams);
    }
}

// Empties the stack from the top, then starts newScene as the single entry. The top scene leaves
// with its animation; those below it close without one.
void BackStackManager::ReplaceAllScenes(Screen* newScene, const Params& customInitParams) {
    bool first = true;
    while (!menuStack_.empty()) {
        Screen* scene = menuStack_.back().Get();
        menuStack_.pop_back();
        if (scene) {
            oldSceneIndex = scene->Index();
        }
        if (newScene) {
            newSceneIndex = newScene->Index();
        }
        SetBlockUI(true);
        if (scene) {
            CloseModalsWithoutAnimation(*scene);
            if (first) {
                scene->CloseWithAnimation();
            } else {
                scene->CloseWithoutAnimation();
            }
        }
        first = false;
    }
    menuStack_.clear();
    menuStack_.emplace_back(newScene);
    if (newScene) {
        newScene->OnScreenInit(customInitParams);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Modals

bool BackStackManager::TakesInput(const Screen* screen) const {
    return screen != nullptr && PeekScene() == screen && !HasModalOpen() && !IsUIBlocked() &&
           !MessageBoxScreen::TakesBackKey();
}

bool BackStackManager::HasModalOpen() const {
    Screen* top = PeekScene();
    return top && !top->arrModalScreens.empty();
}

void BackStackManager::PushModal(Screen* newScene, const Params& customInitParams) {
    Screen* scene = PeekScene();
    if (!scene) {
        return;
    }
    scene->arrModalScreens.emplace_back(newScene);
    if (newScene) {
        if (Engine::Canvas* canvas = newScene->GetCanvas()) {
            // The size already includes the new modal, so the first gets 21 and the second 22,
            // above the 0 and 1 that SortTwoScreens gives to scenes.
            canvas->sortOrder = 20 + static_cast<int>(scene->arrModalScreens.size());
        }
        newScene->OnScreenInit(customInitParams);
    }
}

void BackStackManager::PopModal(bool wasCallback) {
    Screen* scene = PeekScene();
    if (!scene) {
        return;
    }
    if (!scene->arrModalScreens.empty()) {
        SetBlockUI(true);
        Screen* modal = scene->arrModalScreens.back().Get();
        scene->arrModalScreens.pop_back();
        if (modal) {
            modal->CloseWithAnimation();
        }
    }
    // The closing modal is already off the list, so this resumes just the scene and the modals
    // that stay. It runs even when no modal was open.
    scene->ResumeWithoutAnimation();
    auto modals = scene->arrModalScreens;
    for (auto it = modals.rbegin(); it != modals.rend(); ++it) {
        if (Screen* modal = it->Get()) {
            modal->ResumeWithoutAnimation();
        }
    }
    if (wasCallback) {
        ConsumeOneCallback();
    }
}

void BackStackManager::PopAllModals() {
    Screen* scene = PeekScene();
    if (!scene) {
        return;
    }
    if (!scene->arrModalScreens.empty()) {
        SetBlockUI(true);
        while (!scene->arrModalScreens.empty()) {
            Screen* modal = scene->arrModalScreens.back().Get();
            scene->arrModalScreens.pop_back();
            if (!modal) {
                continue;
            }
            // The list empties from the top, so the modal that leaves it empty is the first one
            // opened: of [A, B, C], C and B close without animation and A closes with it.
            if (scene->arrModalScreens.empty()) {
                modal->CloseWithAnimation();
            } else {
                modal->CloseWithoutAnimation();
            }
        }
    }
    scene->ResumeWithoutAnimation();
}

// ---------------------------------------------------------------------------------------------------------
// Back key

void BackStackManager::Update() {
    if (Engine::EventSystem::BackPressed()) {
        HandleBackKey();
    }
}

// Offers the key in a fixed order: message box, then modal, then a GamePlayClosable scene that
// handles it itself, and last a plain scene, which goes to PopScene. One press does one of these.
void BackStackManager::HandleBackKey() {
    // An open message box takes the back key as its "no" answer; the stack leaves it to the box.
    if (MessageBoxScreen::TakesBackKey()) {
        return;
    }
    Screen* top = PeekScene();
    if (!top) {
        return;
    }
    if (!top->arrModalScreens.empty()) {
        PopModal(false);
        return;
    }
    if (auto* story = dynamic_cast<GamePlayClosable*>(top)) {
        story->OnBackKey();
        return;
    }
    PopScene();
}

// ---------------------------------------------------------------------------------------------------------
// Server callbacks

void BackStackManager::AddCallbackList(const std::vector<Api::Callback>& list) {
    callbacksList_.insert(callbacksList_.end(), list.begin(), list.end());
    // While isCallbackPopup_ is set the new entries just wait in the list; otherwise one is
    // dispatched now, and the rest wait for later calls.
    if (!isCallbackPopup_) {
        ConsumeOneCallback();
    }
}

void BackStackManager::ConsumeOneCallback() {
    if (callbacksList_.empty()) {
        return;
    }
    CallbackDispatcher* dispatcher = CallbackDispatcherLink::Get();
    if (!dispatcher) {
        // Kept for when the dispatcher is there: a later answer consumes the queue again.
        Log::Warning("No callback dispatcher: {} server callbacks wait", callbacksList_.size());
        return;
    }
    // Taken from the end, so of [a, b, c] c goes first. It leaves the list before the call, so a
    // dispatcher that re-enters this method gets the next entry, not the same one again.
    Api::Callback callback = std::move(callbacksList_.back());
    callbacksList_.pop_back();
    dispatcher->CheckOneCallback(callback);
}

}  // namespace Orvanta::UI
