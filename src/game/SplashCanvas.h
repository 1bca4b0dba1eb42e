#pragma once
// The first screen. While it shows the version and a progress bar it starts the platform services, waits
// for the social-login SDK (and its deferred deep link), signs the device in with the game server
// ("auth/join"), loads the language dictionary, asks for privacy consent when configured and builds the
// first real screens (home page, tab bar); the home page then takes its place.
//
// The game manager pushes it on the first frame; signing in again (GameData::RelogUser) replaces the whole
// stack with it, which runs the flow again from the sign-in (the social-login SDK is not waited for twice).
//
// Failures: the sign-in goes through the request pipeline (re-sends, then its network-error notice); when
// no answer comes at all the player is asked whether to try again (yes: sign in again, no: quit). An
// answer without the player's data is reported as a scripting error and the same question follows. A
// deferred deep link that never answers is given up after APP_LINK_TIMEOUT seconds.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppData.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::Game {

class SplashCanvas : public Engine::Cloneable<SplashCanvas, UI::CustomCanvasSceneObject> {
public:
    static constexpr const char* VERSION_PREFIX = "Version ";
    static constexpr double APP_LINK_TIMEOUT = 5.0;  // game seconds

    // The flow's steps, in order; the progress bar shows how far it got.
    enum class Stage { Created, Initialised, SigningIn, SignedIn, DictionaryLoaded, Consent, Done };

    // What the flow needs from the application (filled at start-up; tests plug in doubles).
    struct Hooks {
        // The device's unique identifier. Empty hook: "".
        std::function<std::string()> deviceId;
        // The story to feature when no deferred deep link names one (a development shortcut). Empty: none.
        std::function<std::optional<std::string>()> requestedStory;
        // Asks the privacy pop-up to show itself without forcing; calls `closed` once it closes and returns
        // true, or returns false when it does not show (consent given before). Empty: not shown.
        std::function<bool(std::function<void()> closed)> askConsent;
    };
    static Hooks& Connections();

    Engine::Handle<Engine::Text> txtVersion;
    Engine::Handle<Engine::Image> imgProgressBar;
    bool showUpdatePopup = false;
    std::optional<std::string> authUserAppLink;
    int fbInitState = 0;
    bool fbInitResult = false;

    static SplashCanvas* Instance() { return UI::ScreenInstance<SplashCanvas>::Instance(); }

    void VisitReferences(Engine::ReferenceVisitor& visit) override;
    void OnScreenInit(const std::vector<std::string>& parameters) override;

    // Drops every step still waiting (an answer, the deep link, the dictionary): a new flow starts over.
    void CancelPending();
    Stage CurrentStage() const { return stage_; }
    // How much of the flow is done, 0 to 1.
    float Progress() const;
    // The sign-in body this flow sends (or sent).
    AppData::InputParams JoinBody() const;

    // --- the steps (public for the tests) ---
    void OnFacebookInitialized(bool result);
    void CheckStart();
    void Join();
    void OnJoinAnswer(const std::string& body, int statusCode, uint64_t serial);
    void OnDictionaryLoaded(uint64_t serial);
    void OpenFirstScreens();

protected:
    void Awake() override;
    void OnDestroy() override;

private:
    void SetStage(Stage stage);
    void ContinueAfterAppLink(std::optional<std::string> gameId, uint64_t serial);
    void Language();
    void AskConsent();
    void AskToSignInAgain();
    void Unsubscribe();

    Stage stage_ = Stage::Created;
    uint64_t serial_ = 0;  // one per flow; answers of an earlier flow are dropped
    std::optional<uint64_t> fbListener_;
    std::optional<int> dictionaryListener_;
    bool registered_ = false;
};

}  // namespace Orvanta::Game
