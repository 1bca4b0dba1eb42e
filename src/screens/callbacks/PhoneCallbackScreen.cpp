/*
 * Fills an incoming-call modal from a callback, rings and vibrates for it, and turns taps on its
 * two buttons into the actions the callback lists. Init must load the button items before it
 * writes the labels, because both the labels and the later taps look them up through
 * GetButtonIndex. OnScreenInit starts the sound and the vibration from the base class's callback,
 * and OnClosing ends them. The ring tone arrives asynchronously, so its handler checks again that
 * the call is still open.
 */
#include "screens/callbacks/PhoneCallbackScreen.h"

#include "content/AssetCache.h"
#include "content/AudioManager.h"
#include "content/Utils.h"
#include "json/Log.h"
#include "screens/callbacks/CallbackScreens.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "ui/UiServices.h"

namespace Orvanta::Screens {
namespace {

// Does nothing when no haptics service is connected.
void VibrateOnce() {
    if (Platform::Haptics* haptics = CallbackScreenConnections().haptics) {
        haptics->VibrateOnce();
    }
}

}  // namespace

// Copies only the layout handles. The button items, actions helper, ring tone key, timer and flags
// start at their defaults, so a copy binds its own buttons and cannot cancel or stop what the
// source started.
PhoneCallbackScreen::PhoneCallbackScreen(const PhoneCallbackScreen& other)
    : Cloneable(other),
      imgThumbnail(other.imgThumbnail),
      txtTitle(other.txtTitle),
      txtCallerName(other.txtCallerName),
      txtPhoneNumber(other.txtPhoneNumber),
      txtAccept(other.txtAccept),
      txtReject(other.txtReject),
      btnAccept(other.btnAccept),
      btnReject(other.btnReject) {}

void PhoneCallbackScreen::Init(const Api::Callback& shown) {
    Open(shown);
    items_ = UI::DynamicButtonsHelper(shown).Buttons().items;
    const CallbackData data = ReadCallbackData(shown);
    if (!IsBlankText(data.thumb)) {
        ShowPicture(imgThumbnail, data.thumb, false);
    }
    SetLabel(txtTitle, data.message);
    SetLabel(txtCallerName, data.title);
    SetLabel(txtPhoneNumber, data.phonenumber);
    // With no items at all the label becomes empty; with items but none of this type, it takes the
    // first item's title, as GetButtonIndex then gives 0.
    auto titleOf = [this](std::string_view type) {
        const int index = GetButtonIndex(type);
        return index < 0 ? std::string() : items_[static_cast<size_t>(index)].title.value_or("");
    };
    SetLabel(txtAccept, titleOf(ACCEPT));
    SetLabel(txtReject, titleOf(DISMISS));
    actionsHelper_ = std::make_unique<UI::DynamicButtonActions>();
    // Init may run again on the same object; the flag keeps each button from being bound twice.
    if (!bound_) {
        bound_ = true;
        Story::Bubble::BindClick(btnAccept.Get(), *this, &PhoneCallbackScreen::OnAcceptClickEvent);
        Story::Bubble::BindClick(btnReject.Get(), *this, &PhoneCallbackScreen::OnRejectClickEvent);
    }
    PushModal();
}

void PhoneCallbackScreen::OnScreenInit(const std::vector<std::string>& parameters) {
    CallbackScreen::OnScreenInit(parameters);
    const CallbackData data = ReadCallbackData(callback);
    Ring(data);
    Vibrate(data);
}

int PhoneCallbackScreen::GetButtonIndex(std::string_view type) const {
    if (items_.empty()) {
        return -1;
    }
    // Counts down on an unsigned index: the test reads i before lowering it, so three items give
    // 2, 1, 0 without wrapping. With the types dismiss, accept, accept, asking for "accept"
    // returns 2; asking for an unlisted type ends the loop and returns 0.
    for (size_t i = items_.size(); i-- > 0;) {
        if (items_[i].type && *items_[i].type == type) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

void PhoneCallbackScreen::OnAcceptClickEvent() {
    ProcessButtonClick(ACCEPT);
}

void PhoneCallbackScreen::OnRejectClickEvent() {
    ProcessButtonClick(DISMISS);
}

void PhoneCallbackScreen::ProcessButtonClick(std::string_view type) {
    UI::PlayButtonSound();
    const int index = GetButtonIndex(type);
    if (index < 0 || actionsHelper_ == nullptr) {
        Log::Warning("Incoming call: no button item for \"{}\"", type);
        return;
    }
    // A copy, so the loop does not walk items_ while an action is running.
    const std::vector<UI::Action> actions = items_[static_cast<size_t>(index)].actions;
    for (const UI::Action& action : actions) {
        actionsHelper_->ProcessAction(action);
    }
}

void PhoneCallbackScreen::Ring(const CallbackData& data) {
    // The key also marks that a tone was already requested, so a second call starts no second
    // fetch.
    if (IsBlankText(data.sound.asset) || !ringToneKey_.empty()) {
        return;
    }
    ringToneKey_ = Helpers::Utils::UrlAsKey(data.sound.asset);
    // The handle yields null if the modal is destroyed before the download ends. The repeat flag
    // is copied because `data` belongs to the caller and is gone by then.
    Engine::Handle<PhoneCallbackScreen> self(this);
    const bool repeat = data.sound.repeat;
    Helpers::AssetCache::Instance().EnqueueOneResAndWait(
        ringToneKey_, data.sound.asset, [self, repeat](bool ok) {
            PhoneCallbackScreen* screen = self.Get();
            if (screen == nullptr || screen->IsClosed()) {
                return;  // hung up before the ring tone arrived
            }
            if (!ok) {
                Log::Warning("Incoming call: the ring tone could not be fetched");
                return;
            }
            // Set only when playback is started, so OnClosing knows whether there is a sound of
            // this screen to stop.
            screen->ringing_ = true;
            Helpers::AudioManager::Instance().PlayAssetCacheSound(screen->ringToneKey_, repeat);
        });
}

void PhoneCallbackScreen::Vibrate(const CallbackData& data) {
    // A timer still pending means vibration is already under way; a second one would double the
    // pulses.
    if (!data.vibrate.enabled || vibration_.IsPending()) {
        return;
    }
    VibrateOnce();
    Engine::Handle<PhoneCallbackScreen> self(this);
    // The first tick comes only after a full interval, hence the single pulse above: pulses fall
    // at 0, 50, 100 seconds. While the object is inactive a tick is skipped, but the timer goes
    // on.
    vibration_ = Engine::InvokeRepeating(this, VIBRATION_INTERVAL, VIBRATION_INTERVAL, [self] {
        PhoneCallbackScreen* screen = self.Get();
        if (screen != nullptr && screen->GetSceneObject().ActiveInHierarchy()) {
            VibrateOnce();
        }
    });
}

// The stop call names no sound, so the flag keeps this screen from silencing one it did not start.
// A tone still being fetched is handled in Ring, which drops it once the screen is closed.
void PhoneCallbackScreen::OnClosing() {
    vibration_.Cancel();
    if (ringing_) {
        ringing_ = false;
        Helpers::AudioManager::Instance().StopAssetCacheSound();
    }
}

}  // namespace Orvanta::Screens
