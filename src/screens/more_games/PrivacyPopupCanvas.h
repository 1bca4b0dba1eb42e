#pragma once
// The advertising-consent pop-up of the start-up flow: an overlay above the interface, outside the screen
// stack. It asks once; the answer (1 given, 0 refused) is kept on the device through the hooks (the ads
// mediation manager's stored consent) and nothing is sent to the server. Once an answer is stored the
// pop-up shows again only when forced.
//
// The refuse button is offered only when the configuration's "GDPR-enableRefuse" is true; otherwise the
// player can only accept. An answer closes the pop-up and runs the close actions that were given while it
// was open (a second ask while it is open keeps the first caller's action too); a second tap before the
// close does nothing.
//
// The newest pop-up created is the instance (replacing any earlier one); it hides itself when created.
// Main thread only.

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace Orvanta::Screens {

class PrivacyPopupCanvas : public Engine::Cloneable<PrivacyPopupCanvas> {
public:
    static constexpr double GROW_TIME = 0.15;

    struct Hooks {
        // Whether an answer is stored already. Empty: none is.
        std::function<bool()> consentTaken;
        // Stores the answer. Empty: logged, not kept.
        std::function<void(bool consent)> storeConsent;
        // Whether the player may refuse. Empty: the configuration's "GDPR-enableRefuse".
        std::function<bool()> refuseAllowed;
    };
    static Hooks& Connections();

    Engine::Handle<Engine::RectTransform> panel;  // grows from nothing when shown
    // The texts, put in the current language whenever the pop-up shows (each may be absent).
    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Text> txtMessage;
    Engine::Handle<Engine::Text> txtAccept;
    Engine::Handle<Engine::Text> txtRefuse;
    Engine::Handle<Engine::Button> btnAccept;
    Engine::Handle<Engine::Button> btnRefuse;  // its object is shown only when refusing is allowed

    static PrivacyPopupCanvas* Instance();

    // Shows the pop-up unless an answer is stored and `isForced` is false. True when shown (then
    // `onPopupClose`, which may be empty, runs once the player answers); false when not needed or there is
    // no pop-up (then `onPopupClose` is not called).
    static bool ShowDialog(bool isForced, std::function<void()> onPopupClose);

    void OnYesClickEvent();
    void OnNoClickEvent();
    bool IsShown() const;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(panel);
        visit(txtTitle);
        visit(txtMessage);
        visit(txtAccept);
        visit(txtRefuse);
        visit(btnAccept);
        visit(btnRefuse);
    }

protected:
    void Awake() override;

private:
    static bool RefuseAllowed();
    void EnsureBound();
    void LocalizeTexts();
    void Show(std::function<void()> onPopupClose);
    void Answer(bool consent);

    std::vector<std::function<void()>> onPopupClose_;
    bool bound_ = false;
};

// The start-up flow's question: shows the pop-up without forcing. False when it is not needed (an answer
// is stored) or there is no pop-up; then `closed` is not called.
bool ShowPrivacyPopup(std::function<void()> closed);

// The layout of the pop-up, relative to the assets folder.
inline constexpr const char* PRIVACY_POPUP_LAYOUT = "layouts/screens/more_games/privacy_popup.json";

}  // namespace Orvanta::Screens
