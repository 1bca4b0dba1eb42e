/*
 * Carries a callback screen from opening to close. Open marks the pop-up and keeps the callback,
 * PushModal shows the screen or waits for the game-loaded event, and OnScreenClose destroys it and
 * lets the next callback through. The closed_ flag ties these together: once set, late events and
 * downloads change nothing.
 */
#include "screens/callbacks/CallbackScreen.h"

#include <algorithm>
#include <cctype>

#include "engine/World.h"
#include "json/Log.h"
#include "screens/callbacks/CallbackScreens.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "ui/BackStackManager.h"

namespace Orvanta::Screens {
bool IsBlankText(const std::string& text) {
    // Empty text counts as blank, since all_of holds for no characters. The unsigned char matters:
    // isspace is undefined for negative values.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

CallbackData ReadCallbackData(const Api::Callback& callback) {
    return Json::Read<CallbackData>(callback.data);
}

void SetLabel(const Engine::Handle<Engine::Text>& label, const std::string& text) {
    if (Engine::Text* shown = label.Get()) {
        shown->SetText(text);
    }
}

// The listener id is not copied, or the copy's StopWaiting would remove the original's
// subscription.
CallbackScreen::CallbackScreen(const CallbackScreen& other)
    : CustomCanvasSceneObject(other), callback(other.callback) {}

void CallbackScreen::Open(const Api::Callback& shown) {
    UI::BackStackManager::Instance().SetAsCallbackPopupOpened();
    callback = shown;
}

void CallbackScreen::PushModal() {
    if (closed_) {
        return;
    }
    const auto& startUpRunning = CallbackScreenConnections().startUpRunning;
    UI::BackStackManager* stack = UI::BackStackManager::Existing();
    // An unset startUpRunning hook counts as start-up being over.
    if (stack != nullptr && stack->PeekScene() != nullptr && !(startUpRunning && startUpRunning())) {
        StopWaiting();
        LocalizeTexts();
        stack->PushModal(this);
        return;
    }
    // One subscription at most, however often this is called. The event calls PushModal again,
    // which repeats the checks and keeps waiting if they still fail.
    if (loadedListener_ == 0) {
        Engine::Handle<CallbackScreen> self(this);
        loadedListener_ = ActionEvents::OnGameLoadedCompletely.Add([self] {
            if (CallbackScreen* screen = self.Get()) {
                screen->PushModal();
            }
        });
    }
}

void CallbackScreen::StopWaiting() {
    if (loadedListener_ != 0) {
        ActionEvents::OnGameLoadedCompletely.Remove(loadedListener_);
        loadedListener_ = 0;
    }
}

void CallbackScreen::OnScreenClose() {
    CustomCanvasSceneObject::OnScreenClose();
    if (closed_) {
        return;
    }
    // Set before OnClosing and the destruction, so a nested or repeated close cannot hand on a
    // second callback.
    closed_ = true;
    StopWaiting();
    OnClosing();
    Engine::World::Destroy(&GetSceneObject());
    UI::BackStackManager& stack = UI::BackStackManager::Instance();
    // The mark is cleared before the next callback is consumed; the other way round, it could wipe
    // the mark that callback's screen has just set.
    stack.SetAsCallbackPopupClosed();
    stack.ConsumeOneCallback();
}

void CallbackScreen::OnDestroy() {
    // Covers a screen destroyed while still waiting, without a close.
    StopWaiting();
    CustomCanvasSceneObject::OnDestroy();
}

void CallbackScreen::ShowPicture(const Engine::Handle<Engine::Image>& image, const std::string& url,
                                 bool changeAspectRatio) {
    Engine::Image* target = image.Get();
    if (target == nullptr) {
        return;
    }
    if (IsBlankText(url)) {
        target->GetSceneObject().SetActive(false);
        return;
    }
    target->GetSceneObject().SetActive(true);
    Engine::Handle<CallbackScreen> self(this);
    Story::Pictures().Fetch(url, [self, image, url, changeAspectRatio](bool success) {
        CallbackScreen* screen = self.Get();
        Engine::Image* shown = image.Get();
        if (screen == nullptr || screen->closed_ || shown == nullptr) {
            return;  // closed meanwhile
        }
        if (!success) {
            Log::Warning("Callback screen: the picture {} could not be fetched", url);
            shown->GetSceneObject().SetActive(false);
            return;
        }
        Story::Pictures().LoadInto(*shown, url,
                                   changeAspectRatio);  // a picture that does not load is ignored
    });
}

}  // namespace Orvanta::Screens
