/*
 * Asks the player for consent, passes the answer to a hook, and then runs the actions waiting for
 * the pop-up to close. ShowDialog decides whether to ask at all, Show prepares and opens the
 * panel, and both buttons end in Answer. The object's active state doubles as the "still asking"
 * flag, which is what makes repeated asks and repeated taps harmless.
 */
#include "screens/more_games/PrivacyPopupCanvas.h"

#include "app/Config.h"
#include "engine/World.h"
#include "json/Log.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"  // completes the story views the bubbles refer to
#include "ui/UiServices.h"
#include "ui/UiTweens.h"

namespace Orvanta::Screens {
namespace {

// A local static is built at first use, so it does not depend on the order in which globals are
// initialised.
Engine::Handle<PrivacyPopupCanvas>& Current() {
    static Engine::Handle<PrivacyPopupCanvas> current;
    return current;
}

}  // namespace

PrivacyPopupCanvas::Hooks& PrivacyPopupCanvas::Connections() {
    static Hooks hooks;
    return hooks;
}

// Null before the first pop-up wakes and after the current one is destroyed.
PrivacyPopupCanvas* PrivacyPopupCanvas::Instance() {
    return Current().IsAlive() ? Current().Get() : nullptr;
}

// A connected hook overrides the configuration completely.
bool PrivacyPopupCanvas::RefuseAllowed() {
    const auto& allowed = Connections().refuseAllowed;
    return allowed ? allowed() : Config::GetBool("GDPR-enableRefuse");
}

void PrivacyPopupCanvas::Awake() {
    Current() = this;
    GetSceneObject().SetActive(false);
}

void PrivacyPopupCanvas::EnsureBound() {
    // The layout's references are resolved after Awake: bind at first use.
    if (bound_) {
        return;
    }
    // Set once and not reset, so later shows do not bind the buttons again.
    bound_ = true;
    Story::Bubble::BindClick(btnAccept.Get(), *this, &PrivacyPopupCanvas::OnYesClickEvent);
    Story::Bubble::BindClick(btnRefuse.Get(), *this, &PrivacyPopupCanvas::OnNoClickEvent);
}

bool PrivacyPopupCanvas::ShowDialog(bool isForced, std::function<void()> onPopupClose) {
    const auto& taken = Connections().consentTaken;
    if (!isForced && taken && taken()) {
        return false;
    }
    PrivacyPopupCanvas* popup = Instance();
    if (popup == nullptr) {
        Log::Error("Privacy pop-up: there is no pop-up to show");
        return false;
    }
    popup->Show(std::move(onPopupClose));
    return true;
}

bool PrivacyPopupCanvas::IsShown() const {
    return GetSceneObject().ActiveSelf();
}

void PrivacyPopupCanvas::LocalizeTexts() {
    const std::pair<Engine::Text*, const char*> texts[] = {{txtTitle.Get(), "PRIVACY_TITLE"},
                                                           {txtMessage.Get(), "PRIVACY_TEXT"},
                                                           {txtAccept.Get(), "PRIVACY_ACCEPT"},
                                                           {txtRefuse.Get(), "PRIVACY_REFUSE"}};
    for (const auto& [text, key] : texts) {
        if (text != nullptr) {
            text->SetText(UI::Localize(key));
        }
    }
}

void PrivacyPopupCanvas::Show(std::function<void()> onPopupClose) {
    EnsureBound();
    LocalizeTexts();
    // Queued before the check for an open pop-up, so a second ask also gets its action run. An
    // empty function is left out because calling one throws.
    if (onPopupClose) {
        onPopupClose_.push_back(std::move(onPopupClose));
    }
    if (Engine::Button* refuse = btnRefuse.Get()) {
        // Also ahead of that check, so asking again while open refreshes whether the refuse button
        // shows.
        refuse->GetSceneObject().SetActive(RefuseAllowed());
    }
    if (IsShown()) {
        return;  // already asking: the panel stays as it is
    }
    GetSceneObject().SetActive(true);
    GetSceneObject().SetAsLastSibling();
    if (Engine::RectTransform* grown = panel.Get()) {
        // Starting from zero makes the panel grow on each opening, not just the first. The tween
        // is tied to this object so that Answer can end it.
        grown->SetScale({0, 0, 0});
        UI::Tweens::Scale(this, panel, {1, 1, 1}, GROW_TIME).SetEase(Engine::Ease::Linear);
    }
}

void PrivacyPopupCanvas::OnYesClickEvent() {
    Answer(true);
}

void PrivacyPopupCanvas::OnNoClickEvent() {
    // Asked again at the tap, since the rule may have changed after the pop-up was shown.
    if (!RefuseAllowed()) {
        return;  // refusing is not offered
    }
    Answer(false);
}

void PrivacyPopupCanvas::Answer(bool consent) {
    if (!IsShown()) {
        return;  // answered already
    }
    UI::PlayButtonSound();
    if (const auto& store = Connections().storeConsent) {
        store(consent);
    } else {
        Log::Warning("Privacy pop-up: the answer cannot be stored");
    }
    // An answer can come within the 0.15 seconds of growth; the tween must not go on running on a
    // hidden panel.
    Engine::Tween::KillAll(this);
    GetSceneObject().SetActive(false);
    // A close action may open the pop-up again and queue a new action. Taking the list out first
    // keeps this loop valid and leaves the new action for the next answer. The clear is needed
    // because a moved-from vector is not guaranteed to be empty. The pop-up is already hidden
    // here, so such an ask opens it afresh.
    std::vector<std::function<void()>> closed = std::move(onPopupClose_);
    onPopupClose_.clear();
    for (const auto& call : closed) {
        call();
    }
}

bool ShowPrivacyPopup(std::function<void()> closed) {
    return PrivacyPopupCanvas::ShowDialog(false, std::move(closed));
}

}  // namespace Orvanta::Screens
