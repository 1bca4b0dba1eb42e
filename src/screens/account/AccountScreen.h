#pragma once
// The account screen: the player who plays with a device-bound account links an e-mail address and a
// password, a Facebook account or an Apple ID to it, or deletes the account.
//
// Each link is a PUT whose answer carries the updated user and a new token; the screen refreshes the
// player's data from it and tells the outcome in a message box. Every refusal of the server is shown with
// its localized text; the e-mail address and the password are checked before anything is sent. Network
// failures are the request pipeline's (its notice); the screen stays usable.
//
// Deleting asks first. After the server removed the account, the local data (stored settings, the data
// folder) is wiped and, once the player has read the notice, the game signs in afresh as a new player.
//
// What lives above the screens (the game manager, the social-login managers) is reached through
// AccountConnections(). Main thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/User.h"
#include "engine/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "server/Responses.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta {
struct UserProfile;
}

namespace Orvanta::Screens {

// What a social sign-in reports.
struct FacebookProfile {
    std::string token;  // a secret: handed on only, never logged
    std::string id;
    std::string email;
    std::string name;
};
struct AppleProfile {
    std::string id;
    std::string email;
    std::string name;
    std::string identityToken;  // secrets: handed on only, never logged
    std::string authCode;
};
// A failed social sign-in: the social-login manager's code and message.
using SocialError = std::function<void(int code, const std::string& message)>;
// A social sign-in: reports the profile or the failure once.
template <class Profile>
using SocialSignIn = std::function<void(std::function<void(const Profile&)> loaded, SocialError failed)>;

struct AccountHooks {
    using HeaderMap = std::map<std::string, std::string>;

    // The signed-in player. Empty: UI::Services().currentUser.
    std::function<const UserProfile*()> currentUser;
    // Takes the user and the token of a link answer as the player's (the game manager's RefreshUserData).
    std::function<void(const std::optional<Api::User>& user, const std::optional<std::string>& token)>
        refreshUser;
    // The authorization headers. Empty: UI::DynamicButtonActions::Connections().authorization.
    std::function<std::optional<HeaderMap>()> authorization;
    // Signs in again with the new e-mail credentials (GameData::RelogUser).
    std::function<void()> relogUser;
    // After the account was deleted: the start-up flow again, as a new player.
    std::function<void()> restartAsNewPlayer;
    // Wipes the local data after the deletion. Empty: the asset cache's files, the data folder's content
    // and every stored setting of the content host.
    std::function<void()> wipeLocalData;
    // Signs in with the social network ("email" and "public_profile", with the profile) and reports once,
    // either way.
    SocialSignIn<FacebookProfile> facebookLogin;
    // Whether Sign in with Apple is offered on this device. Empty: not offered.
    std::function<bool()> appleSupported;
    // Signs in with Apple and reports once, either way.
    SocialSignIn<AppleProfile> appleSignIn;
};
AccountHooks& AccountConnections();

// The social-login manager's code for a sign-in the player cancelled.
inline constexpr int SOCIAL_ERROR_USER_CANCELLED = 5;

class LoginScreen : public Engine::Cloneable<LoginScreen, UI::CustomCanvasSceneObject> {
public:
    static constexpr const char* REMOVE_ACCOUNT_OVERLAY_LAYOUT =
        "layouts/screens/account/remove_account_overlay.json";
    static constexpr const char* REMOVE_ACCOUNT_OVERLAY_NAME = "RemoveAccountOverlay-Canvas";
    static constexpr const char* DELETE_FAILED_TEXT = "ERROR in account delete.";
    static constexpr int MIN_PASSWORD_LENGTH = 6;  // characters

    // The three link offers and the e-mail entry.
    Engine::Handle<Engine::SceneObject> fbSection;
    Engine::Handle<Engine::SceneObject> appleIdSection;
    Engine::Handle<Engine::SceneObject> emailSection;
    Engine::Handle<Engine::SceneObject> emailPanel;
    Engine::Handle<Engine::InputField> inputEmail;
    Engine::Handle<Engine::InputField> inputPassword;
    // Covers the screen after the account was deleted; made from its layout on first need.
    Engine::Handle<Engine::SceneObject> removeAccountBG;

    Engine::Handle<Engine::Text> txtTitle;
    Engine::Handle<Engine::Button> btnBack;
    Engine::Handle<Engine::Button> btnFacebook;
    Engine::Handle<Engine::Button> btnApple;
    Engine::Handle<Engine::Button> btnEmail;
    Engine::Handle<Engine::Button> btnContinueEmail;
    Engine::Handle<Engine::Button> btnCancelEmail;
    Engine::Handle<Engine::Button> btnDeleteAccount;

    // The one screen, or nullptr before its layout is loaded.
    static LoginScreen* Instance();

    bool HasOpenAnim() const override { return true; }
    bool HasCloseAnim() const override { return true; }
    UI::AnimationStyle AnimateStyle() const override { return UI::AnimationStyle::AutoSlide; }
    int Index() const override { return 5; }

    void OnScreenInit(const std::vector<std::string>& parameters) override;
    // Shows each link offer exactly when the player has no such link yet.
    void UpdateOrHideLoginButtons();

    void OnBackClickeEvent();
    void LoginWithAppleIdClickEvent();
    void LinkWithFBClickEvent();
    void OnLinkWithEmailClickEvent();
    void OnContinueEmailClickEvent();
    void OnCancelEmailClickEvent();
    void OnDeleteAccountClickEvent();

    // `accessToken`: the social network's proof of `fbId`, sent with it.
    void LinkWithFB(const std::string& fbId, const std::string& fbUsername, const std::string& fbEmail,
                    int languageId, const std::string& accessToken);
    void LinkWithApple(const std::string& appleId, const std::string& email, const std::string& name,
                       const std::string& identityToken, const std::string& authToken);
    // Checks the address and the password, then sends them; a refusal is shown, nothing is sent.
    void LinkWithEmail(const std::string& email, const std::string& pwd);

    void VisitReferences(Engine::ReferenceVisitor& visit) override;

protected:
    // Registers the one instance and stays hidden until the stack shows it.
    void Awake() override;
    void OnEnable() override;

public:
    enum class LinkKind { Facebook, Apple, Email };

private:
    void BindButtons();
    // Puts the current language's texts on every label whose layout text is a localization key.
    void LocalizeLabels();
    void ClearInputs();
    void SendLink(LinkKind kind, const std::string& uri, std::string body);
    void OnLinkAnswer(LinkKind kind, const Api::LinkAccountResponse::RootObject& answer);
    void OnDeleteAnswer(int statusCode);
    void ShowRemoveAccountOverlay();
    std::optional<AccountHooks::HeaderMap> Authorization() const;

    bool bound_ = false;
    std::vector<std::pair<Engine::Handle<Engine::Text>, std::string>> labels_;  // label, key
};

// Loads the account screen from its layout unless it exists already. False with `error` set when the
// layout cannot be loaded or holds no screen.
bool LoadAccountScreen(std::string& error);
// Pushes the account screen over the current scene (loading it first when needed). Logged when it cannot.
void OpenAccountScreen();

// The layout file of the screen, relative to the assets folder.
inline constexpr const char* ACCOUNT_SCREEN_LAYOUT = "layouts/screens/account/account_screen.json";

// Makes the account screen's components known to layout files. Idempotent.
void RegisterAccountComponents();

// Hides what is typed in a password field: the field's text element shows one bullet a character.
class PasswordMask : public Engine::Cloneable<PasswordMask> {
public:
    static constexpr const char* BULLET = "\xE2\x80\xA2";  // U+2022

    Engine::Handle<Engine::InputField> field;

    void VisitReferences(Engine::ReferenceVisitor& visit) override { visit(field); }
    // Puts the bullets in place now (the field rewrites its text element on every edit and activation).
    void Mask();

protected:
    void Start() override;
    void OnEnable() override { Mask(); }
    void Update() override { Mask(); }

private:
    bool listening_ = false;
};

}  // namespace Orvanta::Screens
