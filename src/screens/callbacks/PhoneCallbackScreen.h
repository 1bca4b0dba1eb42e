#pragma once
// The incoming call: the caller's picture, name and number, a title line, and the accept and reject
// buttons, labelled and wired with the callback's "accept" and "dismiss" button items. While shown it rings
// (the callback's sound through the audio manager, looping when asked) and vibrates once and then every
// VIBRATION_INTERVAL seconds; closing stops the ring tone.
//
// A modal without animations, copied from its template for every callback and destroyed when it closes.

#include <memory>
#include <string_view>

#include "engine/Timers.h"
#include "engine/ui/Button.h"
#include "screens/callbacks/CallbackScreen.h"

namespace Orvanta::Screens {

class PhoneCallbackScreen : public Engine::Cloneable<PhoneCallbackScreen, CallbackScreen> {
public:
    static constexpr double VIBRATION_INTERVAL = 50.0;  // seconds
    static constexpr std::string_view ACCEPT = "accept";
    static constexpr std::string_view DISMISS = "dismiss";

    Engine::Handle<Engine::Image> imgThumbnail;
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Text> txtCallerName;
    Engine::Handle<Engine::Text> txtPhoneNumber;
    Engine::Handle<Engine::Text> txtAccept;
    Engine::Handle<Engine::Text> txtReject;
    Engine::Handle<Engine::Button> btnAccept;
    Engine::Handle<Engine::Button> btnReject;

    PhoneCallbackScreen() = default;
    PhoneCallbackScreen(const PhoneCallbackScreen& other);

    void Init(const Api::Callback& shown);
    void OnScreenInit(const std::vector<std::string>& parameters) override;

    // The last button item whose "type" is `type`, else the first; -1 without items.
    int GetButtonIndex(std::string_view type) const;
    void OnAcceptClickEvent();
    void OnRejectClickEvent();
    void ProcessButtonClick(std::string_view type);

    // The key of the ring tone in the asset cache while one was asked for ("" otherwise).
    const std::string& RingToneKey() const { return ringToneKey_; }
    UI::DynamicButtonActions* ActionsHelper() const { return actionsHelper_.get(); }

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        CallbackScreen::VisitReferences(visit);
        visit(imgThumbnail);
        visit(txtTitle);
        visit(txtCallerName);
        visit(txtPhoneNumber);
        visit(txtAccept);
        visit(txtReject);
        visit(btnAccept);
        visit(btnReject);
    }

protected:
    void OnClosing() override;

private:
    void Ring(const CallbackData& data);
    void Vibrate(const CallbackData& data);

    std::vector<UI::DynamicButtonItem> items_;
    std::unique_ptr<UI::DynamicButtonActions> actionsHelper_;
    std::string ringToneKey_;
    Engine::InvokeHandle vibration_;
    bool ringing_ = false;
    bool bound_ = false;
};

}  // namespace Orvanta::Screens
