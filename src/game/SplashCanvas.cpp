/*
 * Takes the player from program start to the home page as a chain of callbacks: social-login SDK
 * and deep link, sign-in, dictionary, consent, first screens. Each step moves stage_ on, which
 * drives the progress bar and also tells late or repeated answers from expected ones. Showing the
 * screen again raises serial_, and callbacks that captured the old number then do nothing.
 * Callbacks hold a handle instead of a pointer, because the splash may be destroyed before they
 * run. Signing in needs a GameManager whose GameData has already been set up.
 */
#include "game/SplashCanvas.h"

#include <chrono>

#include "app/ActionEvents.h"
#include "app/Config.h"
#include "content/AudioManager.h"
#include "content/LocaleUtils.h"
#include "content/LocalizationManager.h"
#include "content/Utils.h"
#include "engine/Task.h"
#include "engine/World.h"
#include "game/GameManager.h"
#include "json/Json.h"
#include "json/Log.h"
#include "platform/Device.h"
#include "screens/book_display/BookDisplayScreen.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"
#include "services/ads/MediationManager.h"
#include "services/analytics/AnalyticsManager.h"
#include "services/notifications/LocalNotificationsManager.h"
#include "services/notifications/PushNotificationsManager.h"
#include "services/social/FBManager.h"
#include "ui/BackStackManager.h"
#include "ui/MessageBoxScreen.h"
#include "ui/TapBarMenu.h"

namespace Orvanta::Game {
namespace {

using Clock = std::chrono::steady_clock;

// The moment the program's first splash screen was created, for the sign-in timing line.
Clock::time_point StartedAt() {
    // Set by the first call and kept for the whole run, so a later splash still measures from the
    // first one. Awake calls it early just to fix this moment.
    static const Clock::time_point started = Clock::now();
    return started;
}

// The values rise in the order of the flow: a bar resting at 0.25 means the sign-in answer is
// awaited, at 0.6 the dictionary.
float StageProgress(SplashCanvas::Stage stage) {
    switch (stage) {
        case SplashCanvas::Stage::Created:
            return 0.0F;
        case SplashCanvas::Stage::Initialised:
            return 0.1F;
        case SplashCanvas::Stage::SigningIn:
            return 0.25F;
        case SplashCanvas::Stage::SignedIn:
            return 0.6F;
        case SplashCanvas::Stage::DictionaryLoaded:
            return 0.85F;
        case SplashCanvas::Stage::Consent:
            return 0.9F;
        case SplashCanvas::Stage::Done:
            return 1.0F;
    }
    // Reached only by a value outside the enumeration.
    return 0.0F;
}

Engine::Task<void> AfterAppLinkTimeout(std::function<void()> giveUp) {
    // The callback is taken by value because the coroutine is suspended here; a reference to the
    // caller's temporary would dangle by the time it resumes.
    co_await Engine::Delay(SplashCanvas::APP_LINK_TIMEOUT);
    giveUp();
}

}  // namespace

SplashCanvas::Hooks& SplashCanvas::Connections() {
    // One set of hooks shared by all splash screens. Each may be unset, so the code here tests a
    // hook before calling it.
    static Hooks hooks;
    return hooks;
}

void SplashCanvas::VisitReferences(Engine::ReferenceVisitor& visit) {
    CustomCanvasSceneObject::VisitReferences(visit);
    visit(txtVersion);
    visit(imgProgressBar);
}

float SplashCanvas::Progress() const {
    return StageProgress(stage_);
}

void SplashCanvas::SetStage(Stage stage) {
    // The stage is stored even when the layout has no bar, since the guards in the callbacks and
    // Progress depend on it.
    stage_ = stage;
    if (Engine::Image* bar = imgProgressBar.Get()) {
        bar->SetFillAmount(StageProgress(stage));
    }
}

// 1. Created: the social-login SDK starts; the screen waits, inactive, for the stack to show it.
void SplashCanvas::Awake() {
    (void)StartedAt();
    // A splash that is turned down here adds no listener, and registered_ stays false so that
    // OnDestroy has nothing to undo.
    if (!UI::ScreenInstance<SplashCanvas>::Register(this)) {
        return;
    }
    registered_ = true;
    // The count is reset and the listener added before Init, so an answer given from inside Init
    // is still counted.
    fbInitState = 0;
    Engine::Handle<SplashCanvas> self(this);
    Services::FBManager& facebook = Services::FBManager::Instance();
    fbListener_ = facebook.OnFacebookInitialized.Add([self](bool result) {
        if (SplashCanvas* splash = self.Get()) {
            splash->OnFacebookInitialized(result);
        }
    });
    facebook.Init();
}

void SplashCanvas::OnDestroy() {
    if (!registered_) {
        return;
    }
    Unsubscribe();
    // Set only while a dictionary is awaited. The manager is asked for with Existing because it
    // may be gone first at teardown.
    if (dictionaryListener_) {
        if (auto* localization = Localization::LocalizationManager::Existing()) {
            localization->RemoveInitializedListener(*dictionaryListener_);
        }
        dictionaryListener_.reset();
    }
}

void SplashCanvas::Unsubscribe() {
    // May be called repeatedly: the listener id is cleared after the first time, and later calls
    // return here.
    if (!fbListener_) {
        return;
    }
    if (Services::FBManager* facebook = Services::FBManager::Existing()) {
        facebook->OnFacebookInitialized.Remove(*fbListener_);
    }
    fbListener_.reset();
}

void SplashCanvas::CancelPending() {
    // Requests already sent are not called back; their answers are made harmless instead. If a
    // sign-in was sent under number 3 and the screen is shown again, serial_ becomes 4 and the
    // answer carrying 3 is dropped.
    ++serial_;
    Engine::CancelTasks(this);
    if (dictionaryListener_) {
        Localization::LocalizationManager::Instance().RemoveInitializedListener(*dictionaryListener_);
        dictionaryListener_.reset();
    }
}

// 2. Shown by the stack (first start, or signing in again).
void SplashCanvas::OnScreenInit(const std::vector<std::string>& parameters) {
    CustomCanvasSceneObject::OnScreenInit(parameters);
    // Must come before any step of the new flow, or an answer meant for the previous showing could
    // advance this one.
    CancelPending();
    if (Engine::Text* version = txtVersion.Get()) {
        version->SetText(std::string(VERSION_PREFIX) + Platform::AppFacts{}.version);
    }
    Services::AnalyticsManager::Instance().Init();
    Services::PushNotificationsManager::Instance().Init();
    Services::LocalNotificationsManager::Instance().Init();
    // Brings the bar back to 0 when the player signs in again. The stage has to be Initialised
    // before CheckStart, because ContinueAfterAppLink accepts no other.
    SetStage(Stage::Created);
    Config::InitJsonDict();
    SetStage(Stage::Initialised);
    // Counts the showing of the screen, as OnFacebookInitialized counts the SDK's answer.
    ++fbInitState;
    CheckStart();
}

// 3. The social-login SDK answered.
void SplashCanvas::OnFacebookInitialized(bool result) {
    fbInitResult = result;
    ++fbInitState;
    CheckStart();
}

// 4. Both conditions met: the deferred deep link, then the sign-in.
void SplashCanvas::CheckStart() {
    // On a first start the showing and the SDK's answer each add 1, in either order, and the
    // second of them passes with 2. A later showing makes it 3 and goes straight on with the
    // fbInitResult kept from before.
    if (fbInitState <= 1) {
        return;
    }
    Unsubscribe();
    const uint64_t serial = serial_;
    // Without a working SDK there is no deep link to ask for, so the flow goes on with none.
    if (!fbInitResult) {
        ContinueAfterAppLink(std::nullopt, serial);
        return;
    }
    Engine::Handle<SplashCanvas> self(this);
    auto giveUp = [self, serial] {
        if (SplashCanvas* splash = self.Get(); splash != nullptr && splash->serial_ == serial) {
            Log::Warning("@@@ The deferred deep link did not answer; starting without it");
            splash->ContinueAfterAppLink(std::nullopt, serial);
        }
    };
    // Started before the request, so that a link answered from inside GetAppLinks finds the
    // timeout there to cancel.
    Engine::StartTask(this, AfterAppLinkTimeout(giveUp), "splash app link");
    Services::FBManager::Instance().GetAppLinks([self, serial](const std::optional<std::string>& gameId) {
        if (SplashCanvas* splash = self.Get()) {
            splash->ContinueAfterAppLink(gameId, serial);
        }
    });
}

void SplashCanvas::ContinueAfterAppLink(std::optional<std::string> gameId, uint64_t serial) {
    // The link and its timeout share one serial, so the stage tells them apart: whichever comes
    // first reaches Join, which sets SigningIn, and the second is dropped here.
    if (serial != serial_ || stage_ != Stage::Initialised) {
        return;  // an earlier flow's answer, or the deep link answered after it was given up
    }
    // Stops the timeout when the link answered first.
    Engine::CancelTasks(this);
    authUserAppLink = std::move(gameId);
    Language();
    Join();
}

// 5. A locale from the device on the first start.
void SplashCanvas::Language() {
    // A locale chosen earlier is kept. This runs before Join because the sign-in body carries the
    // locale id.
    if (!Helpers::LocaleUtils::IsLocaleAvailable()) {
        Helpers::LocaleUtils::SetLocale(Helpers::LocaleUtils::DeviceLanguage());
    }
    // The dialogs the sign-in may need (the retry question) are shown in the player's language: the
    // packaged dictionary stands in until the server's is loaded.
    Localization::LocalizationManager& localization = Localization::LocalizationManager::Instance();
    if (!localization.IsDictionaryLoaded()) {
        localization.LoadStreamingAssetsDictionary();
    }
}

AppData::InputParams SplashCanvas::JoinBody() const {
    // The deep link wins over the requested story: link "12" with request "7" sends "12", an empty
    // or absent link sends "7", and with neither the text is empty.
    std::string gameId = authUserAppLink.value_or("");
    if (gameId.empty() && Connections().requestedStory) {
        gameId = Connections().requestedStory().value_or("");
    }
    // Only an analytics manager that already exists is asked; without one, or without an
    // attribution id, the field is sent empty.
    const Services::AnalyticsManager* analytics = Services::AnalyticsManager::Existing();
    return AppData::InputParams{
        .udid = Connections().deviceId ? Connections().deviceId() : std::string(),
        .language_id = Helpers::LocaleUtils::GetLocaleID(),
        .platform = Api::RestApi::GetPlatform(),
        .gameId = gameId,
        .adjust_id = analytics != nullptr ? analytics->GetAttributionID().value_or("") : std::string(),
        .app_version = Platform::AppFacts{}.version};
}

// 6. The sign-in.
void SplashCanvas::Join() {
    SetStage(Stage::SigningIn);
    // Kept by value in both callbacks, so they compare the number of this attempt's flow with the
    // current one.
    const uint64_t serial = serial_;
    Engine::Handle<SplashCanvas> self(this);
    Log::Info("@@@ Signing in at {}", Api::RestApi::PostAPI_Auth());
    Api::ClientServerManager::Instance().SendServerCall<std::string>(
        {.Uri = Api::RestApi::PostAPI_Auth(),
         .Method = "POST",
         .BodyString = Json::WriteText(JoinBody()),
         .onNoAnswer =
             [self, serial] {
                 SplashCanvas* splash = self.Get();
                 if (splash != nullptr && splash->serial_ == serial) {
                     Log::Warning("@@@ The sign-in got no answer");
                     splash->AskToSignInAgain();
                 }
             }},
        [self, serial](const std::string& body, int statusCode) {
            if (SplashCanvas* splash = self.Get()) {
                splash->OnJoinAnswer(body, statusCode, serial);
            }
        });
}

void SplashCanvas::AskToSignInAgain() {
    Engine::Handle<SplashCanvas> self(this);
    // Retrying does not raise serial_, so the new attempt belongs to the same flow. A dialog left
    // over from an earlier showing does nothing when answered.
    const uint64_t serial = serial_;
    GameManager::Retry(
        [self, serial] {
            SplashCanvas* splash = self.Get();
            if (splash != nullptr && splash->serial_ == serial) {
                splash->Join();
            }
        },
        true);
}

// 7. The sign-in answer, read whatever its status: the payload signs the player in.
void SplashCanvas::OnJoinAnswer(const std::string& body, int statusCode, uint64_t serial) {
    // Tested before anything is stored, so a stale answer cannot replace the player's data.
    if (serial != serial_) {
        return;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - StartedAt()).count();
    Log::Info("@ .../join received at: {:.3f}", seconds);
    // Text that is not JSON becomes an empty root without payload and takes the same failure path
    // as an answer without a user.
    std::optional<Json::Value> parsed = Json::Parse(body);
    const auto root = parsed ? Json::Read<AppData::RootObject>(*parsed) : AppData::RootObject{};
    GameManager* manager = GameManager::Instance();
    if (!root.payload || !root.payload->user || manager == nullptr || !manager->HasGameData()) {
        // Reported by the pipeline as a scripting error with its notice; the player may try again.
        AskToSignInAgain();
        throw std::logic_error("the sign-in answer (status " + std::to_string(statusCode) +
                               ") holds no player");
    }
    GameData& game = manager->GetGameData();
    // The answer is cached before the user and token are applied and before the saved story is
    // sent, as these steps build on the signed-in player's data.
    game.CacheAppData(root);
    manager->RefreshUserData(root.payload->user, root.payload->token);
    Log::Info("@@@ Signed in: {}", game.User ? game.User->ToString() : std::string("?"));
    manager->ReadLocalSaveGameAndPushToServer();
    Services::PushNotificationsManager::Instance().SetUserID(std::to_string(root.payload->user->id));
    Services::MediationManager::Instance().Init();
    // Must precede LoadDictionary: OnDictionaryLoaded ignores a dictionary that arrives in any
    // other stage.
    SetStage(Stage::SignedIn);

    Localization::LocalizationManager& localization = Localization::LocalizationManager::Instance();
    localization.ClearMemory();
    // Stays empty when the answer has no config or no app section; the dictionary is then
    // requested without a stamp.
    std::optional<std::string> stamp;
    if (root.payload->config && root.payload->config->app) {
        stamp = root.payload->config->app->localisationUpdatedAt;
    }
    // 8. The dictionary of that stamp.
    Engine::Handle<SplashCanvas> self(this);
    // Added before the load starts, so a dictionary that is ready at once is not missed.
    dictionaryListener_ = localization.AddInitializedListener([self, serial] {
        if (SplashCanvas* splash = self.Get()) {
            splash->OnDictionaryLoaded(serial);
        }
    });
    Log::Info("@@@ Loading the dictionary");
    localization.LoadDictionary(stamp);
}

// 9. The dictionary is there: the update prompt, or on to the consent.
void SplashCanvas::OnDictionaryLoaded(uint64_t serial) {
    // The stage lets one call through per sign-in: it is moved on below, so a repeated notice ends
    // here.
    if (serial != serial_ || stage_ != Stage::SignedIn) {
        return;
    }
    // Later dictionary loads, such as for another language, are no concern of the splash.
    if (dictionaryListener_) {
        Localization::LocalizationManager::Instance().RemoveInitializedListener(*dictionaryListener_);
        dictionaryListener_.reset();
    }
    SetStage(Stage::DictionaryLoaded);
    // With the prompt shown the flow ends in this stage, with the bar at 0.85; the dialog's button
    // opens the store and does not lead on to the consent.
    if (showUpdatePopup) {
        UI::MessageBoxScreen::ShowDialogOK(UI::Localize("UPDATE_VERSION_TITLE"),
                                           UI::Localize("UPDATE_VERSION_TEXT"),
                                           [](int) { UI::OpenUrl(Helpers::Utils::GetStoreLink()); });
        return;
    }
    AskConsent();
}

// 10. Privacy consent when configured.
void SplashCanvas::AskConsent() {
    SetStage(Stage::Consent);
    // The first screens open directly in three cases: consent is switched off, no hook is set, or
    // the hook reports that it could not show its pop-up. Otherwise they wait for the hook's
    // callback.
    if (!Config::GetBool("enableGDPR")) {
        OpenFirstScreens();
        return;
    }
    const auto& ask = Connections().askConsent;
    if (!ask) {
        Log::Warning("@@@ Privacy consent is switched on but there is no consent pop-up in this version");
        OpenFirstScreens();
        return;
    }
    Engine::Handle<SplashCanvas> self(this);
    const uint64_t serial = serial_;
    const bool shown = ask([self, serial] {
        SplashCanvas* splash = self.Get();
        // The stage test makes a repeated answer harmless, since OpenFirstScreens has by then set
        // Done.
        if (splash != nullptr && splash->serial_ == serial && splash->stage_ == Stage::Consent) {
            splash->OpenFirstScreens();
        }
    });
    if (!shown) {
        OpenFirstScreens();
    }
}

// 11. The first screens: the home page with the tab bar over it, the menu music, and the game is loaded.
void SplashCanvas::OpenFirstScreens() {
    SetStage(Stage::Done);
    Screens::BookDisplayScreen* home = Screens::BookDisplayScreen::Instance();
    if (home != nullptr) {
        // The page is initialised before it goes onto the stack below. Without a home page the
        // error is logged and the remaining steps still run.
        home->Init();
    } else {
        Log::Error("@@@ There is no home page");
    }
    // The home page replaces the splash at once rather than when the tab bar's icons are in; the bar's own
    // opening of its selected page then finds the home page on top (or pushes its page over it), and
    // leaves the player alone if they have gone on meanwhile.
    UI::BackStackManager& stack = UI::BackStackManager::Instance();
    // Replaced only while the splash is on top, so a screen opened over it in the meantime is not
    // swept away.
    if (home != nullptr && stack.PeekScene() == this) {
        stack.ReplaceAllScenes(home);
    }
    if (UI::TapBarMenu* bar = UI::TapBarMenu::Instance()) {
        bar->Init();
    }
    Helpers::AudioManager::Instance().PlayBackgroundMusic();
    Log::Info("@@@ Game loaded");
    // Raised last, after the home page, tab bar and music have been started.
    ActionEvents::GameLoadedCompletely();
}

}  // namespace Orvanta::Game
