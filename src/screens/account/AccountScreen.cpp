/*
 * Runs the account screen, where a player links a Facebook, Apple or e-mail identity to the
 * account or deletes the account. A click handler collects the identity, a LinkWith method writes
 * it as JSON, SendLink puts it to the server and OnLinkAnswer refreshes the user and the visible
 * sections. Deletion goes from a confirmation through the server call to OnDeleteAnswer, which
 * wipes local data and restarts or quits. What the screen needs from the application comes through
 * the hooks of AccountConnections(). Answers arrive later, so callbacks hold a handle to the
 * screen and look it up again before using it.
 */
#include "screens/account/AccountScreen.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <regex>
#include <utility>

#include "app/ActionEvents.h"
#include "app/UserProfile.h"
#include "content/AssetCache.h"
#include "content/ContentHost.h"
#include "content/LocaleUtils.h"
#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "json/Log.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "server/ClientServerManager.h"
#include "server/Requests.h"
#include "server/RestApi.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "ui/BackStackManager.h"
#include "ui/DynamicButtons.h"
#include "ui/MessageBoxScreen.h"
#include "ui/UiServices.h"

namespace Orvanta::Screens {
namespace {

using Engine::SceneObject;
using Story::Bubble::BindClick;
using UI::MessageBoxScreen;

// Absent, empty and all-white-space texts are blank alike, since all_of is true for an empty
// range. The lambda takes unsigned char because std::isspace is undefined for negative values,
// which UTF-8 bytes can be as plain char.
bool IsBlank(const std::optional<std::string>& text) {
    return !text ||
           std::all_of(text->begin(), text->end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

void SetShown(SceneObject* object, bool shown) {
    if (object != nullptr) {
        object->SetActive(shown);
    }
}

// Counts the UTF-8 bytes that are not continuation bytes (10xxxxxx). "é" is C3 A9: C3 & C0 is C0
// and counts, A9 & C0 is 80 and does not, so the result is 1.
size_t CodePoints(const std::string& text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Trimmed(const std::string& text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    auto first = std::find_if_not(text.begin(), text.end(), space);
    auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    // For text of white space only, `first` reaches the end while `last` falls back to the
    // beginning. The comparison catches that crossed range and gives an empty string.
    return first < last ? std::string(first, last) : std::string();
}

// One "@" between a local part and a domain with a dot, no white space: the server's own rule.
bool LooksLikeEmail(const std::string& email) {
    static const std::regex pattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
    // The length, in bytes, is tested first, so the regular expression never runs on a longer
    // text.
    return email.size() <= 254 && std::regex_match(email, pattern);
}

// The first three are keys for UI::Localize, not text to show. The two log names go to the log as
// they are.
struct KindTexts {
    const char* successTitle;
    const char* errorTitle;
    const char* genericError;
    const char* logName;
    const char* errorLogName;  // the prefix of a failed sign-in's log line
};

// By link kind.
struct LinkTexts {
    // Indexed by the numeric value of LinkKind, so the rows of TEXTS must stand in the enum's
    // order. A kind without a row makes at() throw std::out_of_range.
    std::array<KindTexts, 3> kinds;
    const KindTexts& operator[](LoginScreen::LinkKind kind) const {
        return kinds.at(static_cast<size_t>(kind));
    }
};
constexpr LinkTexts TEXTS{{{
    {"FB_SIGNIN_SUCCESS_TITLE", "ERROR_FB_SIGNIN_TITLE", "ERROR_FB_SIGNIN", "Facebook", "FB"},
    {"APPLE_SIGNIN_SUCCESS_TITLE", "ERROR_APPLE_SIGNIN_TITLE", "ERROR_APPLE_SIGNIN", "Apple", "APPLE"},
    {"EMAIL_SIGNIN_SUCCESS_TITLE", "ERROR_EMAIL_SIGNIN_TITLE", "ERROR_EMAIL_SIGNIN", "e-mail", "EMAIL"},
}}};

// The account hook wins over the UI service once it is set, even when it returns null. The result
// is null when neither is connected, so callers must test it.
const UserProfile* CurrentUser() {
    const AccountHooks& hooks = AccountConnections();
    if (hooks.currentUser) {
        return hooks.currentUser();
    }
    const auto& fromUi = UI::Services().currentUser;
    return fromUi ? fromUi() : nullptr;
}

// Runs a social sign-in; its profile goes to `link`. A cancelled sign-in is the player's own choice:
// nothing to tell. Any other failure is logged and shown.
template <class Profile>
void StartSocialSignIn(const SocialSignIn<Profile>& signIn, const KindTexts& texts,
                       std::function<void(const Profile&)> link) {
    if (!signIn) {
        Log::Warning("Account: the {} sign-in is not connected", texts.logName);
        return;
    }
    // Holding `texts` by reference in a callback that may run later works because callers pass a
    // row of TEXTS, which lives as long as the program. The log line is written for a cancellation
    // too; only the dialog is held back.
    signIn(std::move(link), [&texts](int code, const std::string& message) {
        Log::Warning("{} ERROR CODE = {} with message = {}", texts.errorLogName, code, message);
        if (code != SOCIAL_ERROR_USER_CANCELLED) {
            MessageBoxScreen::ShowDialogOK(UI::Localize(texts.errorTitle), UI::Localize(texts.genericError));
        }
    });
}

}  // namespace

// One shared set, created on the first call and returned by reference so that other code can fill
// it. Any hook may be left empty, hence the test before each use.
AccountHooks& AccountConnections() {
    static AccountHooks hooks;
    return hooks;
}

LoginScreen* LoginScreen::Instance() {
    return UI::ScreenInstance<LoginScreen>::Instance();
}

// A new reference member has to be added here as well as in RegisterAccountComponents.
// `removeAccountBG` is visited although no layout fills it, because ShowRemoveAccountOverlay sets
// it at run time.
void LoginScreen::VisitReferences(Engine::ReferenceVisitor& visit) {
    CustomCanvasSceneObject::VisitReferences(visit);
    visit(fbSection);
    visit(appleIdSection);
    visit(emailSection);
    visit(emailPanel);
    visit(inputEmail);
    visit(inputPassword);
    visit(removeAccountBG);
    visit(txtTitle);
    visit(btnBack);
    visit(btnFacebook);
    visit(btnApple);
    visit(btnEmail);
    visit(btnContinueEmail);
    visit(btnCancelEmail);
    visit(btnDeleteAccount);
}

// LoadAccountScreen depends on this registration: it checks Instance() after loading to learn
// whether the layout held the screen.
void LoginScreen::Awake() {
    UI::ScreenInstance<LoginScreen>::Register(this);
}

void LoginScreen::BindButtons() {
    // The layout's references are resolved once its whole tree exists, after Awake: bind at first use.
    if (bound_) {
        return;
    }
    // Set before binding so that a later OnEnable does not attach the handlers a second time.
    bound_ = true;
    BindClick(btnBack.Get(), *this, &LoginScreen::OnBackClickeEvent);
    BindClick(btnFacebook.Get(), *this, &LoginScreen::LinkWithFBClickEvent);
    BindClick(btnApple.Get(), *this, &LoginScreen::LoginWithAppleIdClickEvent);
    BindClick(btnEmail.Get(), *this, &LoginScreen::OnLinkWithEmailClickEvent);
    BindClick(btnContinueEmail.Get(), *this, &LoginScreen::OnContinueEmailClickEvent);
    BindClick(btnCancelEmail.Get(), *this, &LoginScreen::OnCancelEmailClickEvent);
    BindClick(btnDeleteAccount.Get(), *this, &LoginScreen::OnDeleteAccountClickEvent);
}

// Each time the screen is enabled it starts with the e-mail panel closed and both inputs empty, so
// a password typed earlier does not reappear.
void LoginScreen::OnEnable() {
    CustomCanvasSceneObject::OnEnable();
    BindButtons();
    SetShown(emailPanel.Get(), false);
    ClearInputs();
}

void LoginScreen::ClearInputs() {
    for (Engine::InputField* field : {inputEmail.Get(), inputPassword.Get()}) {
        if (field != nullptr) {
            field->SetText("");
        }
    }
}

// The first call finds the labels whose text looks like a key and remembers that key, because
// SetText then overwrites it. Later calls translate again from the stored keys, which also serves
// a changed language. "BTN_BACK" matches the pattern; "Back" does not, and stays as the layout
// wrote it.
void LoginScreen::LocalizeLabels() {
    if (labels_.empty()) {
        static const std::regex key(R"(^[A-Z][A-Z0-9_]+$)");
        // Inactive objects are included because the e-mail panel is already hidden by OnEnable and
        // its labels would otherwise be missed.
        for (Engine::Text* text :
             GetSceneObject().GetComponentsInChildren<Engine::Text>(Engine::Inactive::Include)) {
            if (std::regex_match(text->GetText(), key)) {
                labels_.emplace_back(text, text->GetText());
            }
        }
    }
    for (auto& [label, key] : labels_) {
        // The stored handle yields null once its label is gone, and that entry is skipped.
        if (Engine::Text* text = label.Get()) {
            text->SetText(UI::Localize(key));
        }
    }
}

void LoginScreen::OnScreenInit(const std::vector<std::string>& parameters) {
    LocalizeLabels();
    CustomCanvasSceneObject::OnScreenInit(parameters);
    UpdateOrHideLoginButtons();
}

// A section is shown only while its identity is not linked yet. Without a user nothing counts as
// linked, so Facebook and e-mail are both offered. Apple also needs the `appleSupported` hook to
// be set and to return true.
void LoginScreen::UpdateOrHideLoginButtons() {
    const UserProfile* user = CurrentUser();
    const bool hasFacebook = user != nullptr && !IsBlank(user->FacebookID);
    const bool hasEmail = user != nullptr && !IsBlank(user->Email);
    const bool hasApple = user != nullptr && !IsBlank(user->AppleID);
    const auto& appleSupported = AccountConnections().appleSupported;
    SetShown(fbSection.Get(), !hasFacebook);
    SetShown(emailSection.Get(), !hasEmail);
    SetShown(appleIdSection.Get(), !hasApple && appleSupported && appleSupported());
    // The panel is switched separately from its section, so it must be closed here once an address
    // is linked.
    if (hasEmail) {
        SetShown(emailPanel.Get(), false);
    }
}

void LoginScreen::OnBackClickeEvent() {
    UI::PlayButtonSound();
    UI::BackStackManager::Instance().PopScene();
}

void LoginScreen::LoginWithAppleIdClickEvent() {
    UI::PlayButtonSound();
    // The sign-in can finish after the screen is gone. The handle then gives null and the profile
    // is dropped, where a captured `this` would dangle.
    Engine::Handle<LoginScreen> self(this);
    StartSocialSignIn<AppleProfile>(AccountConnections().appleSignIn, TEXTS[LinkKind::Apple],
                                    [self](const AppleProfile& profile) {
                                        if (LoginScreen* screen = self.Get()) {
                                            screen->LinkWithApple(profile.id, profile.email, profile.name,
                                                                  profile.identityToken, profile.authCode);
                                        }
                                    });
}

void LoginScreen::LinkWithFBClickEvent() {
    UI::PlayButtonSound();
    Engine::Handle<LoginScreen> self(this);
    StartSocialSignIn<FacebookProfile>(AccountConnections().facebookLogin, TEXTS[LinkKind::Facebook],
                                       [self](const FacebookProfile& profile) {
                                           if (LoginScreen* screen = self.Get()) {
                                               screen->LinkWithFB(profile.id, profile.name, profile.email,
                                                                  Helpers::LocaleUtils::GetLocaleID(),
                                                                  profile.token);
                                           }
                                       });
}

void LoginScreen::OnLinkWithEmailClickEvent() {
    UI::PlayButtonSound();
    SetShown(emailPanel.Get(), true);
}

void LoginScreen::OnContinueEmailClickEvent() {
    UI::PlayButtonSound();
    const Engine::InputField* email = inputEmail.Get();
    const Engine::InputField* password = inputPassword.Get();
    // An input missing from the layout counts as empty text, which LinkWithEmail then refuses with
    // a dialog.
    LinkWithEmail(email != nullptr ? email->GetText() : "", password != nullptr ? password->GetText() : "");
}

void LoginScreen::OnCancelEmailClickEvent() {
    UI::PlayButtonSound();
    // Cancelling discards what was typed, so reopening the panel starts from empty inputs.
    ClearInputs();
    SetShown(emailPanel.Get(), false);
}

void LoginScreen::LinkWithFB(const std::string& fbId, const std::string& fbUsername,
                             const std::string& fbEmail, int languageId, const std::string& accessToken) {
    const Api::LinkAccountResponse::AssignFbInputParams body{.facebook_id = fbId,
                                                             .email = fbEmail,
                                                             .username = fbUsername,
                                                             .language_id = languageId,
                                                             .platform = Api::RestApi::GetPlatform(),
                                                             .access_token = accessToken};
    // The three LinkWith methods differ only in body and address; from here on, `kind` alone
    // decides which texts and follow-up the answer gets.
    SendLink(LinkKind::Facebook, Api::RestApi::PutAPI_AssignFB(), Json::WriteText(body));
}

void LoginScreen::LinkWithApple(const std::string& appleId, const std::string& email, const std::string& name,
                                const std::string& identityToken, const std::string& authToken) {
    const Api::LinkAccountResponse::LoginAppleInputParams body{
        .apple_id = appleId,
        .email = email,
        .name = name,
        .identity_token = identityToken,
        .auth_code = authToken,
        .language_id = Helpers::LocaleUtils::GetLocaleID(),
        .platform = Api::RestApi::GetPlatform()};
    SendLink(LinkKind::Apple, Api::RestApi::PutAPI_LoginApple(), Json::WriteText(body));
}

// Checks the input locally, so a request goes out only with a plausible address and a long enough
// password. The address is tested first, and only one refusal is shown at a time.
void LoginScreen::LinkWithEmail(const std::string& email, const std::string& pwd) {
    // Only the address is trimmed. Spaces in the password are kept, count towards its length and
    // are sent.
    const std::string address = Trimmed(email);
    const char* refusal = nullptr;
    if (!LooksLikeEmail(address)) {
        refusal = "ERROR_EMAIL_INVALID";
    } else if (CodePoints(pwd) < static_cast<size_t>(MIN_PASSWORD_LENGTH)) {
        refusal = "ERROR_PASSWORD_TOO_SHORT";
    }
    if (refusal != nullptr) {
        MessageBoxScreen::ShowDialogOK(UI::Localize("ERROR_EMAIL_SIGNIN_TITLE"), UI::Localize(refusal));
        return;
    }
    const UserProfile* user = CurrentUser();
    const Api::LinkAccountResponse::LoginEmailInputParams body{
        .facebook_id = user != nullptr ? user->FacebookID.value_or("") : "",
        .email = address,
        .password = pwd};
    SendLink(LinkKind::Email, Api::RestApi::PutAPI_AssignEmail(), Json::WriteText(body));
}

// The account hook comes first, then the one shared with the dynamic buttons. With neither set,
// the request carries no authorization headers.
std::optional<AccountHooks::HeaderMap> LoginScreen::Authorization() const {
    if (const auto& own = AccountConnections().authorization) {
        return own();
    }
    if (const auto& shared = UI::DynamicButtonActions::Connections().authorization) {
        return shared();
    }
    return std::nullopt;
}

void LoginScreen::SendLink(LinkKind kind, const std::string& uri, std::string body) {
    // The body holds the password or the social tokens: it is never logged.
    Api::CSRequestHelper request{
        .Uri = uri, .Method = "PUT", .Headers = Authorization(), .BodyString = std::move(body)};
    Engine::Handle<LoginScreen> self(this);
    // An exception thrown while sending ends here in the log instead of leaving the click handler
    // or sign-in callback that led to it.
    try {
        Api::ClientServerManager::Instance().SendServerCall<Api::LinkAccountResponse::RootObject>(
            std::move(request),
            [self, kind](const Api::LinkAccountResponse::RootObject& answer, int /*status*/) {
                if (LoginScreen* screen = self.Get()) {
                    screen->OnLinkAnswer(kind, answer);
                }
            });
    } catch (const std::exception& e) {
        Log::Error("Account: the link was not sent: {}", e.what());
    }
}

// The link counts as made when the payload carries a message with a non-blank code; the HTTP
// status is not consulted. That same code is the key of the text shown to the player.
void LoginScreen::OnLinkAnswer(LinkKind kind, const Api::LinkAccountResponse::RootObject& answer) {
    const KindTexts& texts = TEXTS[kind];
    try {
        const auto& payload = answer.payload;
        if (payload && payload->message && !IsBlank(payload->message->code)) {
            const auto& data = payload->data;
            // Runs before UpdateOrHideLoginButtons, which reads the current user to decide which
            // sections stay. Either argument may be nullopt, when the answer has no data or lacks
            // that part.
            if (const auto& refresh = AccountConnections().refreshUser) {
                refresh(data ? data->user : std::nullopt, data ? data->token : std::nullopt);
            }
            UpdateOrHideLoginButtons();
            Engine::Handle<LoginScreen> self(this);
            MessageBoxScreen::ShowDialogOK(
                UI::Localize(texts.successTitle), UI::Localize(*payload->message->code), [self, kind](int) {
                    // Runs when the dialog closes. After an e-mail link the `relogUser` hook takes
                    // over and the screen is not popped here; the other kinds close the screen.
                    if (kind == LinkKind::Email) {
                        if (const auto& relog = AccountConnections().relogUser) {
                            relog();
                        }
                    } else if (LoginScreen* screen = self.Get();
                               screen != nullptr && UI::BackStackManager::Instance().PeekScene() == screen) {
                        // Popping only while this screen is still on top keeps the call from
                        // removing another scene that was opened in the meantime.
                        UI::BackStackManager::Instance().PopScene();
                    }
                });
            Log::Info("Account: {} linked", texts.logName);
            return;
        }
        // Only the first error message is used. Its code doubles as the text key, and without one
        // the generic text of this kind is shown.
        std::string code;
        if (answer.errors && !answer.errors->messages.empty()) {
            code = answer.errors->messages.front().code.value_or("");
        }
        Log::Warning("Account: the {} link was refused ({})", texts.logName, code.empty() ? "no code" : code);
        MessageBoxScreen::ShowDialogOK(UI::Localize(texts.errorTitle),
                                       UI::Localize(code.empty() ? texts.genericError : code));
    } catch (const std::exception& e) {
        Log::Error("Account: the {} link's answer failed: {}", texts.logName, e.what());
    }
}

void LoginScreen::OnDeleteAccountClickEvent() {
    UI::PlayButtonSound();
    Engine::Handle<LoginScreen> self(this);
    MessageBoxScreen::ShowRemoveAccountDialog(
        UI::Localize("DELETE_WARNING_TITLE"), UI::Localize("DELETE_WARNING_REMOVE_ACCOUNT_TEXT"),
        [self](int result) {
            // The dialog may outlive the screen, so the handle is read again here, and any result
            // other than DIALOG_YES leaves the account untouched.
            LoginScreen* screen = self.Get();
            if (screen == nullptr || result != MessageBoxScreen::DIALOG_YES) {
                return;
            }
            Api::CSRequestHelper request{.Uri = Api::RestApi::DeleteAPI_RemoveAccount(),
                                         .Method = "DELETE",
                                         .Headers = screen->Authorization()};
            try {
                // The answer is taken as a plain string and ignored, since the status code alone
                // decides what happens next.
                Api::ClientServerManager::Instance().SendServerCall<std::string>(
                    std::move(request), [self](const std::string& /*body*/, int statusCode) {
                        if (LoginScreen* answered = self.Get()) {
                            answered->OnDeleteAnswer(statusCode);
                        }
                    });
            } catch (const std::exception& e) {
                Log::Error("Account: the deletion was not sent: {}", e.what());
            }
        },
        true, MessageBoxScreen::DEFAULT_LABEL, MessageBoxScreen::DEFAULT_LABEL);
}

// Any status other than 200 leaves local data untouched. After a 200 the order matters: listeners
// are told while the local data still exists, then it is wiped, then the player confirms and the
// game restarts or quits.
void LoginScreen::OnDeleteAnswer(int statusCode) {
    if (statusCode != 200) {
        Log::Warning("Account: the deletion was refused (status {})", statusCode);
        MessageBoxScreen::ShowDialogOK("", DELETE_FAILED_TEXT);
        return;
    }
    Log::Info("Account: the account was deleted");
    // A listener that throws must not stop the wipe below, because the account is already gone on
    // the server.
    try {
        ActionEvents::DeleteUser();
    } catch (const std::exception& e) {
        Log::Error("Account: a user-deleted listener failed: {}", e.what());
    }
    // A connected hook replaces the built-in wipe entirely, so it has to clear the cached files,
    // the data folder and the settings itself.
    if (const auto& wipe = AccountConnections().wipeLocalData) {
        wipe();
    } else {
        Helpers::AssetCache::Instance().RemoveAllFiles();
        const Helpers::ContentHost& host = Helpers::Host();
        if (host.dataFolder != nullptr) {
            host.dataFolder->DeleteAllContent();
        }
        if (host.settings != nullptr) {
            host.settings->DeleteAll();
        }
    }
    // Shown before the dialog and hidden again when that closes, so the screen beneath is covered
    // while the message is up.
    ShowRemoveAccountOverlay();
    Engine::Handle<LoginScreen> self(this);
    MessageBoxScreen::ShowDialogOK("", UI::Localize("ACC_REMOVE_SUCCESS"), [self](int) {
        if (LoginScreen* screen = self.Get()) {
            SetShown(screen->removeAccountBG.Get(), false);
        }
        // Outside the screen test on purpose: even if the screen is gone, the program must not go
        // on running with the deleted player's state.
        if (const auto& restart = AccountConnections().restartAsNewPlayer) {
            restart();
        } else {
            UI::QuitApplication();
        }
    });
}

// The overlay is loaded on first use and reused while it is alive. If loading fails, the caller
// still shows its dialog, only without the overlay.
void LoginScreen::ShowRemoveAccountOverlay() {
    if (!removeAccountBG.IsAlive()) {
        Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(REMOVE_ACCOUNT_OVERLAY_LAYOUT);
        if (!loaded) {
            Log::Error("Account: cannot load {}: {}", REMOVE_ACCOUNT_OVERLAY_LAYOUT, loaded.error);
            return;
        }
        removeAccountBG = loaded.root;
    }
    removeAccountBG->SetActive(true);
}

// Makes sure one account screen exists, loading it only when none is registered. `error` is
// written only when the result is false.
bool LoadAccountScreen(std::string& error) {
    if (LoginScreen::Instance() != nullptr) {
        return true;
    }
    Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(ACCOUNT_SCREEN_LAYOUT);
    if (!loaded) {
        error = std::string("cannot load ") + ACCOUNT_SCREEN_LAYOUT + ": " + loaded.error;
        return false;
    }
    // The file can load and still contain no LoginScreen. Its tree is then destroyed, so that a
    // failed attempt leaves no stray objects behind.
    if (LoginScreen::Instance() == nullptr) {
        error = std::string(ACCOUNT_SCREEN_LAYOUT) + " holds no account screen";
        Engine::World::DestroyImmediate(loaded.root);
        return false;
    }
    return true;
}

void OpenAccountScreen() {
    std::string error;
    if (!LoadAccountScreen(error)) {
        Log::Error("Account: {}", error);
        return;
    }
    UI::BackStackManager::Instance().PushScene(LoginScreen::Instance(), true);
}

// Adds the listener only once and only if `field` is set, then masks straight away so that text
// already in the input is covered before the first change.
void PasswordMask::Start() {
    if (!listening_ && field) {
        listening_ = true;
        Engine::Handle<PasswordMask> self(this);
        field->onValueChanged.AddListener([self](const std::string&) {
            if (PasswordMask* mask = self.Get()) {
                mask->Mask();
            }
        });
    }
    Mask();
}

// Replaces only what the text component displays; the input keeps the real text, which
// OnContinueEmailClickEvent reads. It writes one bullet per character, not per byte: "añ1" is 4
// bytes and gives 3 bullets.
void PasswordMask::Mask() {
    const Engine::InputField* input = field.Get();
    Engine::Text* shown = input != nullptr ? input->textComponent.Get() : nullptr;
    if (shown == nullptr) {
        return;
    }
    std::string bullets;
    for (size_t i = CodePoints(input->GetText()); i > 0; --i) {
        bullets += BULLET;
    }
    // Writing only on a difference spares the text component a needless update.
    if (shown->GetText() != bullets) {
        shown->SetText(bullets);
    }
}

void RegisterAccountComponents() {
    using Engine::ComponentRegistry;
    // `removeAccountBG` is left out because it comes from a layout of its own, loaded when an
    // account has been deleted.
    ComponentRegistry::Define<LoginScreen>("LoginScreen")
        .Ref("canvasGroup", &LoginScreen::canvasGroup)
        .Ref("animatingTransform", &LoginScreen::animatingTransform)
        .Ref("fbSection", &LoginScreen::fbSection)
        .Ref("appleIdSection", &LoginScreen::appleIdSection)
        .Ref("emailSection", &LoginScreen::emailSection)
        .Ref("emailPanel", &LoginScreen::emailPanel)
        .Ref("inputEmail", &LoginScreen::inputEmail)
        .Ref("inputPassword", &LoginScreen::inputPassword)
        .Ref("txtTitle", &LoginScreen::txtTitle)
        .Ref("btnBack", &LoginScreen::btnBack)
        .Ref("btnFacebook", &LoginScreen::btnFacebook)
        .Ref("btnApple", &LoginScreen::btnApple)
        .Ref("btnEmail", &LoginScreen::btnEmail)
        .Ref("btnContinueEmail", &LoginScreen::btnContinueEmail)
        .Ref("btnCancelEmail", &LoginScreen::btnCancelEmail)
        .Ref("btnDeleteAccount", &LoginScreen::btnDeleteAccount);
    ComponentRegistry::Define<PasswordMask>("PasswordMask").Ref("field", &PasswordMask::field);
}

}  // namespace Orvanta::Screens
