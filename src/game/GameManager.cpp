/*
 * Brings the game up on the splash screen, owns the game data and gathers the common reactions to
 * server responses: errors, retries, callbacks and data refreshes. Awake claims the single
 * instance, Setup creates the game data, and GetGameData may be used only after that. Other
 * threads hand work over through a locked queue, which Update drains on the main thread. Server
 * callbacks are dispatched through a table of functions that connects them to screens and
 * services.
 */
#include "game/GameManager.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "app/ActionEvents.h"
#include "app/AppData.h"
#include "app/Config.h"
#include "engine/World.h"
#include "game/SplashCanvas.h"
#include "json/Log.h"
#include "platform/http/Http.h"
#include "screens/ScreensConnections.h"
#include "screens/book_display/BookDisplayScreen.h"
#include "screens/callbacks/CallbackScreens.h"
#include "screens/more_games/MoreGamesScreen.h"
#include "screens/rewards/OfferPopup.h"
#include "server/ClientServerManager.h"
#include "services/ads/MediationManager.h"
#include "services/analytics/AnalyticsManager.h"
#include "services/notifications/LocalNotificationsManager.h"
#include "services/social/InAppReviewManager.h"
#include "story_views/player/StoryPlayer.h"
#include "ui/BackStackManager.h"
#include "ui/DynamicButtons.h"
#include "ui/LoadingPanel.h"
#include "ui/MessageBoxScreen.h"
#include "ui/SingleInstance.h"

namespace Orvanta::Game {
namespace {

// Missing text counts as blank, just like empty text or text made of whitespace only.
bool IsBlank(const std::optional<std::string>& text) {
    if (!text) {
        return true;
    }
    for (char c : *text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') {
            return false;
        }
    }
    return true;
}

void HideLoading() {
    if (UI::LoadingPanel* panel = UI::LoadingPanel::Instance()) {
        panel->ShowLoading(false, false, false);
    }
}

void ShowNetworkErrorNotice() {
    Api::ClientServerManager::Instance().NewNetworkError("", "");
}

// The main-thread queue: any thread adds, the manager's update drains.
struct MainThreadQueue {
    std::mutex mutex;
    std::deque<std::function<void()>> actions;
    std::atomic<size_t> size{0};  // read without the lock: most frames have nothing to run
};

// One queue for the whole process, created at first use, so actions can be added before a manager
// exists.
MainThreadQueue& Queue() {
    static MainThreadQueue queue;
    return queue;
}

}  // namespace

GameManager* GameManager::Instance() {
    return UI::SingleInstance<GameManager>::Instance();
}

void GameManager::Awake() {
    if (!UI::SingleInstance<GameManager>::Register(this)) {
        return;  // a manager exists already; this object is gone
    }
    // Set only by the manager that won the registration. A rejected duplicate keeps it false, and
    // its OnDestroy then leaves the dispatcher link alone.
    registered_ = true;
    Engine::World::GetClock().SetTargetFrameRate(60);
    UI::CallbackDispatcherLink::Set(this);
}

void GameManager::OnDestroy() {
    // The link is cleared only while it still points here, so a dispatcher set later by someone
    // else survives.
    if (registered_ && UI::CallbackDispatcherLink::Get() == this) {
        UI::CallbackDispatcherLink::Clear();
    }
}

// Works once: a second call logs a warning and keeps the existing game data.
void GameManager::Setup(GameManagerServices services) {
    if (gameData_) {
        Log::Warning("GameManager: the game data exists already; the new set-up is ignored");
        return;
    }
    // The callback holds a handle instead of a raw pointer and checks it when called, since the
    // game data is shared and may outlive this manager.
    Engine::Handle<GameManager> self(this);
    // Has to be filled in before the services are moved into the game data below.
    services.gameData.restartStartUp = [self] {
        if (GameManager* manager = self.Get()) {
            manager->RestartStartUp();
        }
    };
    gameData_ = std::make_shared<GameData>(std::move(services.gameData));
}

// Throws std::logic_error before the set-up, so callers that may run earlier must test gameData_
// themselves, as Refresh does.
GameData& GameManager::GetGameData() {
    if (!gameData_) {
        throw std::logic_error("GameManager: the game data is used before the set-up");
    }
    return *gameData_;
}

void GameManager::Start() {
    SplashCanvas* splash = SplashCanvas::Instance();
    if (splash == nullptr) {
        Log::Error("GameManager: there is no splash screen to start with");
        return;
    }
    UI::BackStackManager::Instance().PushScene(splash, true);
}

void GameManager::Update() {
    DrainMainThreadQueue();
}

// May be called from any thread. An empty function is dropped here, so the drain never calls one.
void GameManager::ExecuteOnMainThread(std::function<void()> action) {
    if (!action) {
        return;
    }
    MainThreadQueue& queue = Queue();
    std::lock_guard lock(queue.mutex);
    queue.actions.push_back(std::move(action));
    // Updated under the lock, so the counter matches the deque whenever the lock is free.
    queue.size = queue.actions.size();
}

size_t GameManager::PendingMainThreadActions() {
    return Queue().size;
}

void GameManager::DrainMainThreadQueue() {
    MainThreadQueue& queue = Queue();
    // The size is read again after each action, so an action queued by another one still runs in
    // this frame. An action that always queues itself again would never let the loop end.
    while (queue.size > 0) {
        std::function<void()> action;
        {
            std::lock_guard lock(queue.mutex);
            // The counter was read without the lock, so the deque is checked again before its
            // front is taken.
            if (queue.actions.empty()) {
                return;
            }
            action = std::move(queue.actions.front());
            queue.actions.pop_front();
            queue.size = queue.actions.size();
        }
        // Runs after the lock is released, because an action may call ExecuteOnMainThread, which
        // takes the same non-recursive mutex. It has already left the queue, so one that throws is
        // not run again.
        action();  // a failure propagates out of this frame's drain; the rest waits for the next one
    }
}

void GameManager::RestartStartUp() {
    SplashCanvas* splash = SplashCanvas::Instance();
    if (splash == nullptr) {
        Log::Error("GameManager: there is no splash screen to sign in again with");
        return;
    }
    Log::Info("GameManager: signing in again");
    // Pending work of the splash is cancelled before it becomes the only scene again.
    splash->CancelPending();
    UI::BackStackManager::Instance().ReplaceAllScenes(splash);
}

void GameManager::RefreshUserData(const std::optional<Api::User>& user,
                                  const std::optional<std::string>& token) {
    GameData& game = GetGameData();
    // Comes first, so the token below goes to the user as it stands after the update.
    game.UpdateUserStats(user);
    // A blank token leaves the present one in place. The authorisation data is rebuilt only after
    // the new token is stored.
    if (!IsBlank(token) && game.User) {
        game.User->AuthToken = token;
        game.BuildAuthDict(true);
    }
    // Announced on every call, even when no user or token came with it.
    ActionEvents::CurrencyAmountUpdated();
}

void GameManager::ReadLocalSaveGameAndPushToServer() {
    // The player referenced by the layout has priority, and the global instance is the fallback.
    Story::StoryPlayer* player = storyPlayer.Get();
    if (player == nullptr) {
        player = Story::StoryPlayer::Instance();
    }
    if (player == nullptr) {
        Log::Warning("GameManager: no story player to send the saved story state with");
        return;
    }
    player->PushLocalStateOnServer();
}

bool GameManager::Response_HasErrors(const Api::BaseRootObject& response) {
    return response.HasErrors();
}

// Compares the codes exactly, and messages without a code never match. The error list is read only
// once HasErrors has said yes.
bool GameManager::Response_HasError(const Api::BaseRootObject& response, const std::string& code) {
    if (!Response_HasErrors(response)) {
        return false;
    }
    for (const Api::Message& message : response.errors->messages) {
        if (message.code && *message.code == code) {
            return true;
        }
    }
    return false;
}

// Shows the message codes, one per line: codes A and B give A above B. The header is added only in
// developer mode.
void GameManager::Response_ShowErrors(const std::string& extraHeader, const Api::BaseRootObject& response,
                                      bool /*backToChaptersOnOK*/) {
    HideLoading();
    std::string text;
    if (response.errors) {
        for (const Api::Message& message : response.errors->messages) {
            if (!text.empty()) {
                text += '\n';
            }
            text += message.code.value_or("");
        }
    }
    if (!extraHeader.empty() && Config::IS_DEV_MODE()) {
        text = extraHeader + "\n" + text;
    }
    UI::MessageBoxScreen::ShowDialogYesNo(
        UI::Localize("ALERT_ERRORS_TITLE"), text, [](int) {}, true);
}

// Longer messages are cut to MAX_ERROR_MESSAGE before they are shown.
void GameManager::Response_ErrorMsg(const std::string& errorTitle, const std::string& errorMessage) {
    std::string message = errorMessage;
    if (message.size() > MAX_ERROR_MESSAGE) {
        message.resize(MAX_ERROR_MESSAGE);
    }
    UI::MessageBoxScreen::ShowDialogYesNo(errorTitle, message, {}, false);
}

// Returns the number of tries left, which the caller must keep for its next call. With 3 tries
// left, a 503 runs the retry and returns 2, while a 404 shows the network notice and returns 0.
int GameManager::Response_ErrorRetry(int retryCounter, const std::function<void()>& retryEvent,
                                     const std::string& /*errorMessage*/,
                                     const Platform::Http::Response* response, int errorType) {
    HideLoading();
    // An answer below 500 that is not a network error would probably come back the same, so no try
    // is spent on it. Without a response the retries go on while the counter lasts.
    const bool hopeless = response != nullptr && errorType != ERRORTYPE_NETWORK && response->status < 500;
    if (hopeless || retryCounter <= 0) {
        ShowNetworkErrorNotice();
        return 0;
    }
    // The retry starts before the lowered count is returned, so code that runs inside it still
    // sees the caller's old count.
    if (retryEvent) {
        retryEvent();
    }
    Log::Info("Retrying... {}", retryCounter - 1);
    return retryCounter - 1;
}

int GameManager::Response_ErrorRetry(int /*retryCounter*/, const std::function<void()>& /*retryEvent*/) {
    return 0;
}

// Without consent needed, the retry runs at once. Otherwise the player chooses, and any button but
// yes quits the application.
void GameManager::Retry(const std::function<void()>& retryEvent, bool askUserConsent) {
    if (!askUserConsent) {
        if (retryEvent) {
            retryEvent();
        }
        return;
    }
    HideLoading();
    UI::MessageBoxScreen::ShowDialogYesNo(UI::Localize("ALERT_ERRORS_TITLE"),
                                          UI::Localize("NETWORK_PROBLEM_RETRY_ASK"),
                                          [retryEvent](int button) {
                                              if (button == UI::MessageBoxScreen::DIALOG_YES) {
                                                  if (retryEvent) {
                                                      retryEvent();
                                                  }
                                              } else {
                                                  UI::QuitApplication();
                                              }
                                          });
}

// ---------------------------------------------------------------------------------------------------------
// Server callbacks

void GameManager::CheckOneCallback(const Api::Callback& callback) {
    // Only a callback that finished at once makes the back stack consume one here. For other
    // results this method does not move the chain on.
    if (DispatchCallback(callback, CallbackTargets()) == CallbackChain::AtOnce) {
        UI::BackStackManager::Instance().ConsumeOneCallback();
    }
}

// The table is built at first use and kept. Callers get a reference to it, so a changed entry
// stays in force for later callbacks.
CallbackTargets& GameManager::CallbackTargets() {
    if (!callbackTargets_) {
        callbackTargets_ = GameCallbackTargets();
    }
    return *callbackTargets_;
}

Game::CallbackTargets GameManager::GameCallbackTargets() {
    // Within the class the plain name means the member function, so the type needs its namespace.
    Game::CallbackTargets targets;
    targets.showPopup = [](const Api::Callback& callback, Screens::PopupType popup) {
        return Screens::ShowCallbackPopup(callback, popup);
    };
    targets.showNotificationBanner = &Screens::ShowCallbackNotification;
    targets.showPanel = &Screens::ShowCallbackPanel;
    targets.showIncomingCall = &Screens::ShowIncomingCall;
    targets.showOffer = &Screens::ShowOfferPopup;
    targets.particleBurst = &Screens::PlayParticleBurst;
    targets.scheduleNotification = [](const std::string& id, const std::string& title,
                                      const std::string& message, int seconds) {
        Services::LocalNotificationsManager::Instance().ScheduleNotification(id, title, message, seconds, id);
    };
    targets.removeNotification = [](const std::string& id) {
        Services::LocalNotificationsManager::Instance().UnscheduleNotification(id);
    };
    // The token goes to attribution only, while the name goes to both the design and the app
    // events.
    targets.track = [](const std::string& eventToken, const std::string& name) {
        Services::AnalyticsManager& analytics = Services::AnalyticsManager::Instance();
        analytics.TrackAttributionEvent(eventToken);
        analytics.TrackDesignEvent(name);
        analytics.TrackAppEvent(name);
    };
    targets.openHomePage = [] { Screens::OpenHomePage(); };
    targets.openFeaturedStory = &UI::DynamicButtonActions::LaunchStory;
    targets.showInterstitial = [] { Services::MediationManager::Instance().ShowInterstitial(); };
    targets.askForReview = [] { Services::InAppReviewManager::Instance().ShowReviewDialog(); };
    // The manager is looked up when the callback runs, so the table holds no pointer to it and a
    // refresh without a manager does nothing.
    targets.refresh = [](const Json::Ordered& data) {
        if (GameManager* manager = Instance()) {
            manager->Refresh(data);
        }
    };
    return targets;
}

// Merges a partial update into the loaded app data. Parts that are absent or not objects are
// skipped, and before the app data exists the whole call does nothing.
void GameManager::Refresh(const Json::Ordered& data) {
    if (!gameData_ || !gameData_->appData || !data.is_object()) {
        return;
    }
    AppData::Payload& appData = *gameData_->appData;
    if (auto screens = data.find("screens"); screens != data.end() && screens->is_object()) {
        const auto fresh = Json::Read<AppData::Screens>(*screens);
        if (!appData.screens) {
            appData.screens.emplace();
        }
        // A block counts only with a non-empty title, so an incomplete one cannot replace what is
        // shown now. The data is stored first and the screen refilled after it.
        if (fresh.news && fresh.news->title && !fresh.news->title->empty()) {
            appData.screens->news = fresh.news;
            Screens::RefillMoreGames();
        }
        if (fresh.default_ && fresh.default_->title && !fresh.default_->title->empty()) {
            appData.screens->default_ = fresh.default_;
            // Without an open home screen only the stored data changes.
            if (Screens::BookDisplayScreen* home = Screens::BookDisplayScreen::Instance()) {
                home->Init();
            }
        }
    }
    if (auto user = data.find("user"); user != data.end() && user->is_object()) {
        const auto fresh = Json::Read<Api::User>(*user);
        // A user with an id below 1 is not taken as a real one, and the present stats stay.
        if (fresh.id >= 1) {
            gameData_->UpdateUserStats(std::optional<Api::User>(fresh));
        }
    }
}

}  // namespace Orvanta::Game
