#include "GameWiring.h"

#include <CLI/CLI.hpp>
#include <system_error>

#include "LivePreview.h"
#include "app/ActionEvents.h"
#include "app/AppData.h"
#include "app/Config.h"
#include "app/GameData.h"
#include "content/ContentHost.h"
#include "content/LocalizationManager.h"
#include "devserver/DevServer.h"
#include "engine/Task.h"
#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/render/Texture.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "game/RewardedVideos.h"
#include "game/SplashCanvas.h"
#include "json/CommandLine.h"
#include "json/Log.h"
#include "platform/DataFolder.h"
#include "platform/Device.h"
#include "platform/Haptics.h"
#include "platform/Settings.h"
#include "platform/System.h"
#include "platform/UrlOpener.h"
#include "platform/ads/DesktopAdsSdk.h"
#include "platform/analytics/AnalyticsEventLog.h"
#include "platform/analytics/DesktopAnalytics.h"
#include "platform/http/CurlClient.h"
#include "platform/notifications/DesktopLocalNotifications.h"
#include "platform/notifications/DesktopPush.h"
#include "platform/notifications/LibnotifyNotifier.h"
#include "platform/social/DesktopAppleSignIn.h"
#include "platform/social/DesktopReviewService.h"
#include "platform/social/DesktopSocialLogin.h"
#include "platform/social/FollowingUrlOpener.h"
#include "platform/social/OAuthSignIn.h"
#include "screens/ScreensComponents.h"
#include "screens/ScreensConnections.h"
#include "screens/account/AccountScreen.h"
#include "screens/book_display/BookDisplayScreen.h"
#include "screens/callbacks/CallbackScreens.h"
#include "screens/more_games/MoreGamesScreen.h"
#include "screens/more_games/PrivacyPopupCanvas.h"
#include "screens/rewards/OfferPopup.h"
#include "screens/settings/SettingsScreens.h"
#include "server/ClientServerManager.h"
#include "server/ErrorReporting.h"
#include "server/RestApi.h"
#include "services/ads/AdsComponents.h"
#include "services/ads/AdsTestSuite.h"
#include "services/ads/CrossPromoInterstitial.h"
#include "services/ads/MediationManager.h"
#include "services/analytics/AnalyticsManager.h"
#include "services/analytics/DeepLink.h"
#include "services/notifications/LocalNotificationsManager.h"
#include "services/notifications/PushNotificationsManager.h"
#include "services/social/AppleSignInManager.h"
#include "services/social/FBManager.h"
#include "services/social/SocialConfig.h"
#include "services/social/SocialServices.h"
#include "story_views/StoryAdapters.h"
#include "story_views/StoryServices.h"
#include "story_views/StoryViewComponents.h"
#include "story_views/chat/ChatComponents.h"
#include "story_views/classic/ClassicComponents.h"
#include "story_views/classic/ClassicStoryView.h"
#include "story_views/example/Example.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/title/ChapterTitleCanvas.h"
#include "ui/BackStackManager.h"
#include "ui/DynamicButtons.h"
#include "ui/LoadingPanel.h"
#include "ui/PipelineConnections.h"
#include "ui/TapBarMenu.h"
#include "ui/UiComponents.h"
#include "ui/UiServices.h"

namespace Orvanta::Desktop {

namespace {

// The browser of a headless run: loopback pages are fetched and followed (never a redirect that leaves the
// machine); any other address is only recorded and logged, as with no browser at all.
class HeadlessBrowser final : public Platform::UrlOpener {
public:
    // Open tests only the address it is given. This hook puts the same loopback test on the
    // addresses the follower passes through it later, giving back a loopback address unchanged and
    // an empty string for the rest.
    explicit HeadlessBrowser(Platform::Http::Client* http) : follower_({.http = http}) {
        follower_.rewrite = [](std::string url) {
            return Platform::Social::IsLoopbackHttpUrl(url) ? url : std::string();
        };
    }
    // The choice is made per call: loopback goes to the follower, which really fetches, and the
    // rest to the recorder. The result of whichever ran is returned, and the openUrl function set
    // in FillPlatformServices logs a warning when it is false.
    bool Open(std::string_view url) override {
        return Platform::Social::IsLoopbackHttpUrl(url) ? follower_.Open(url) : recorder_.Open(url);
    }

private:
    Platform::Social::FollowingUrlOpener follower_;
    Platform::RecordingUrlOpener recorder_;
};

// The story screen: the player's canvas with its views below and the black cover on top of them; the views
// stay clear of the banner advert.
constexpr const char* STORY_SCREEN = R"({"root": {
  "name": "StoryPlayer-Canvas", "rect": { "anchor": "stretch" },
  "components": {
    "Canvas": { "sortOrder": 5 }, "CanvasGroup": {},
    "StoryPlayer": { "canvasGroup": ".", "animatingTransform": ".", "blackTransition": "Black" }
  },
  "children": [
    { "name": "Views", "rect": { "anchor": "stretch" }, "components": { "BannerInset": {} } },
    { "name": "Black", "rect": { "anchor": "stretch" },
      "components": { "Image": { "color": "#000000", "raycastTarget": false } } }
  ]
}})";

// LoadScreens loads these as one group and looks only for the loading panel to decide. A main
// scene that places its own loading panel must therefore bring the other three as well.
constexpr const char* UI_LAYOUTS[] = {"layouts/ui/message_box.json", "layouts/ui/selection_popup.json",
                                      "layouts/ui/loading_panel.json", "layouts/ui/transition_blocker.json"};

// The pages of the tab bar loaded from their own layouts; the object names of their roots.
struct PageLayout {
    const char* root;
    const char* file;
};
// These names must equal the root object names inside the layout files. LoadScreens uses them
// twice: to see whether a page is already in the scene, and afterwards to find its component for
// the tab bar.
constexpr const char* NEWS_PAGE = "News-Canvas";
constexpr const char* SETTINGS_PAGE = "Settings-Canvas";
constexpr PageLayout PAGE_LAYOUTS[] = {{NEWS_PAGE, "layouts/screens/news_page.json"},
                                       {SETTINGS_PAGE, "layouts/screens/settings_page.json"}};

// The story views under the story screen, in drawing order; the story player shows the one it needs.
constexpr const char* STORY_VIEW_LAYOUTS[] = {"layouts/story/classic_view.json",
                                              "layouts/story/chat_view.json"};
// Starts inactive, unlike the story screen it is placed in. LoadScreens adds it under "Views"
// after the classic and chat views.
constexpr const char* SMS_VIEW =
    R"({"root": { "name": "SmsView", "active": false, "rect": { "anchor": "stretch" },
  "components": { "SmsStoryView": {} } }})";

// Success is judged by whether a folder is there afterwards, not by what create_directories
// returned, as that also returns false for a folder that existed before. A plain file at that path
// ends in the error. `error` is written only on failure.
bool MakeFolder(const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) {
        error = "cannot create the folder " + folder.string();
        return false;
    }
    return true;
}

std::string WithTrailingSlash(std::string url) {
    if (url.empty() || url.back() != '/') {
        url += '/';
    }
    return url;
}

// Listens to one report of a sign-in manager: the first profile or error ends both subscriptions (looked up
// again through `existing`, as the manager may be gone by then) and is handed on.
template <class Manager, class Existing, class OnLoaded, class... Args>
void ListenOnce(Manager& manager, Services::Event<Args...> Manager::*loadedEvent,
                Services::Event<int, const std::string&> Manager::*errorEvent, Existing existing,
                OnLoaded onLoaded, Screens::SocialError onFailed) {
    // An id is known only once Add has returned, but both handlers have to be able to remove both
    // subscriptions. They share this pair, which is filled in after the handlers were made.
    auto ids = std::make_shared<std::pair<uint64_t, uint64_t>>();
    auto done = [ids, existing, loadedEvent, errorEvent] {
        if (Manager* live = existing()) {
            (live->*loadedEvent).Remove(ids->first);
            (live->*errorEvent).Remove(ids->second);
        }
    };
    // The subscriptions are dropped before the profile is handed on, so a callback that starts
    // another sign-in does not have these old listeners hear its result too.
    ids->first = (manager.*loadedEvent).Add([done, onLoaded](Args... args) {
        done();
        onLoaded(args...);
    });
    ids->second = (manager.*errorEvent).Add([done, onFailed](int code, const std::string& message) {
        done();
        onFailed(code, message);
    });
}

// The account screen's links and the restart after a deletion. Each social sign-in reports once: both
// listeners go with the first report.
void ConnectAccountScreen(GameData& game) {
    Screens::AccountHooks& hooks = Screens::AccountConnections();
    // Clears the set first, so a hook that is not assigned below cannot survive from an earlier
    // wiring with pointers to its game data.
    hooks = {};
    hooks.refreshUser = [](const std::optional<Api::User>& user, const std::optional<std::string>& token) {
        if (Game::GameManager* gameManager = Game::GameManager::Instance()) {
            gameManager->RefreshUserData(user, token);
        }
    };
    hooks.relogUser = [&game] { game.RelogUser(); };
    hooks.restartAsNewPlayer = [&game] {
        // The deleted player's user and token must not be saved again on the way out.
        game.User.reset();
        // User and token are both cleared before the relog. Clearing only one would leave half of
        // the deleted player's identity in the game data that RelogUser works with.
        game.authTokenHeader.reset();
        game.RelogUser();
    };
    hooks.facebookLogin = [](std::function<void(const Screens::FacebookProfile&)> loaded,
                             Screens::SocialError failed) {
        Services::FBManager& fb = Services::FBManager::Instance();
        // Checked before anything is subscribed: a refusal here reports through `failed` at once
        // and leaves no listener behind.
        if (!Services::FBManager::SdkInitialized()) {
            failed(Services::FBManager::ERROR_UNKNOWN, "the Facebook SDK is not initialised");
            return;
        }
        ListenOnce(
            fb, &Services::FBManager::OnFacebookProfileLoaded, &Services::FBManager::OnFacebookProfileError,
            [] { return Services::FBManager::Existing(); },
            [loaded](const std::string& token, const std::string& id, const std::string& email,
                     const std::string& name) {
                loaded({token, id, email, name});
            },
            std::move(failed));
        // Comes after ListenOnce on purpose. A report made while this call is still running would
        // otherwise find nobody subscribed, and the account screen would wait for an answer that
        // had already gone by. The Apple sign-in below keeps the same order.
        fb.LoginWithReadPerm(true);
    };
    hooks.appleSupported = [] { return Services::AppleSignInManager::Instance().IsSupported(); };
    hooks.appleSignIn = [](std::function<void(const Screens::AppleProfile&)> loaded,
                           Screens::SocialError failed) {
        Services::AppleSignInManager& apple = Services::AppleSignInManager::Instance();
        // The lookup passed here takes the address of the singleton, so it never gives null and
        // the subscriptions are always removed. The Facebook lookup above may find no manager and
        // then skips the removal.
        ListenOnce(
            apple, &Services::AppleSignInManager::OnAppleProfileLoaded,
            &Services::AppleSignInManager::OnAppleProfileError,
            [] { return &Services::AppleSignInManager::Instance(); },
            [loaded](const std::string& id, const std::string& email, const std::string& name,
                     const std::string& identityToken, const std::string& authCode) {
                loaded({id, email, name, identityToken, authCode});
            },
            std::move(failed));
        apple.SignIn();
    };
}

}  // namespace

// Owns what the wiring creates. Members are destroyed in reverse order of declaration, so a
// borrower has to stand below what it borrows: the story account and story server below `game`,
// the analytics adapters below `analyticsLog`, and the sign-in objects below `http` and `browser`.
// Keep this in mind when adding or moving a member.
struct GameWiring::Parts {
    std::unique_ptr<DevServer::Server> server;
    DevServer::Options serverOptions;       // what the embedded server was started with
    std::optional<PreviewChapter> preview;  // --story-file
    Engine::SceneObject* livePreview = nullptr;
    std::unique_ptr<Platform::Http::CurlClient> http;
    std::unique_ptr<Platform::Settings> settings;
    std::unique_ptr<Platform::DataFolder> data;
    std::unique_ptr<Platform::DataFolder> cache;  // only when the cache has a folder of its own
    std::unique_ptr<Platform::Device> device;
    // Shared with the game manager, which owns it for the scene; the adapters below borrow it.
    std::shared_ptr<GameData> game;
    std::unique_ptr<Story::GameDataStoryAccount> account;
    std::unique_ptr<Story::PipelineStoryServer> storyServer;
    Story::AssetCacheStoryLoader pictures;
    Platform::DesktopHaptics haptics;
    Platform::QuitRequest quit;
    // The platform SDKs' desktop stand-ins.
    std::unique_ptr<Platform::UrlOpener> browser;
    std::unique_ptr<Platform::Http::CurlClient> browserHttp;  // headless: the stand-in browser's own client
    std::unique_ptr<Platform::Ads::DesktopAdsSdk> ads;
    std::unique_ptr<Platform::AnalyticsEventLog> analyticsLog;
    std::unique_ptr<Platform::DesktopAttribution> attribution;
    std::unique_ptr<Platform::DesktopGameAnalytics> gameAnalytics;
    std::unique_ptr<Platform::DesktopAppAnalytics> appAnalytics;
    std::unique_ptr<Platform::DesktopPush> push;
    std::unique_ptr<Platform::DesktopLocalNotifications> reminders;
    std::unique_ptr<Platform::Social::DesktopSocialLogin> facebook;
    std::unique_ptr<Platform::Social::DesktopAppleSignIn> apple;
    std::unique_ptr<Platform::Social::DesktopReviewService> review;
    // Zero means that no hook is installed; Reconnect and the destructor test for it before
    // removing one. `gameLoadedListener` below follows the same convention.
    Engine::HookId pollHook = 0;
    Engine::SceneObject* example = nullptr;
    Game::MediationRewardedVideos rewardedVideos;
    Engine::Handle<UI::CustomCanvasSceneObject> newsPage;
    Engine::Handle<UI::CustomCanvasSceneObject> settingsPage;
    uint64_t gameLoadedListener = 0;
    // Set by the first OnGameLoaded and never reset, so it stays true while a player signs in
    // again.
    bool gameLoaded = false;
};

// The order of the calls matters. excludes() looks an option up by its name, so --server,
// --example and --story have to be added before --story-file refers to them; CLI11 throws when the
// name is unknown.
void GameWiring::AddOptions(CLI::App& cli, GameWiringOptions& options) {
    cli.add_option("--server", options.serverUrl,
                   "Play against this game server (API base, e.g. http://127.0.0.1:8080/api/v1/) instead of "
                   "the embedded one")
        ->check(CommandLine::WebAddress());
    cli.add_flag("--example", options.example, "Play the packaged development chapter over the home page");
    cli.add_option("--story", options.storyId,
                   "Feature this story and open its chapter title screen once the home page is up")
        ->check(CommandLine::WholeNumber("a story id", 1, 999999999));
    // A preview is served by the embedded server, which does not exist with --server, and it
    // decides by itself which chapter is opened, as --example and --story do. Combining them is
    // therefore refused while the command line is parsed.
    CLI::Option* storyFile =
        cli.add_option("--story-file", options.storyFile,
                       "Play this chapter file of a story folder on the embedded server (a live preview)")
            ->check(CLI::ExistingFile)
            ->excludes("--server")
            ->excludes("--example")
            ->excludes("--story");
    // needs() makes --watch without --story-file a parse error instead of a flag that silently
    // does nothing.
    cli.add_flag("--watch", options.watch, "With --story-file: reload the chapter whenever the file is saved")
        ->needs(storyFile);
    cli.add_flag("--ad-test-suite", options.adTestSuite,
                 "Open the ads test page (the desktop's test adverts) once signed in");
    // Without leading dashes this is a positional argument, so the desktop can append the address
    // to the command as it is. It is not checked here; OpenStartAddress parses it and logs an
    // address it cannot use.
    cli.add_option("link", options.deepLink,
                   "An orvanta:// address to open, as the desktop hands over a deep link or a reminder");
}

// Layouts name their components as text, such as "StoryPlayer" and "SmsStoryView" in the layouts
// above, so the names have to be registered before LoadScreens runs. Start does not call this
// itself; the caller has to do it first.
void GameWiring::RegisterComponents() {
    Engine::ComponentRegistry::RegisterEngineComponents();
    UI::RegisterUiComponents();
    Story::RegisterStoryViewComponents();
    Story::RegisterChatComponents();
    Story::RegisterClassicComponents();
    Services::RegisterAdsComponents();
    Screens::RegisterScreenComponents();
    Game::RegisterGameComponents();
}

GameWiring::GameWiring(GameWiringOptions options)
    : options_(std::move(options)), parts_(std::make_unique<Parts>()) {
    // An empty folder means that none was given, and the path fixed at build time is used. Later
    // code reads options_.assetsDir without checking it again.
    if (options_.assetsDir.empty()) {
        options_.assetsDir = ORVANTA_WIRING_ASSETS_DIR;
    }
}

// Takes the wiring out of the global sets while the objects they point to still exist; parts_ is
// freed only after this body has ended. Whatever Start or its helpers newly connect to a global
// needs its counterpart here, or a callback would be left with a dangling pointer.
GameWiring::~GameWiring() {
    if (parts_->gameLoadedListener != 0) {
        ActionEvents::OnGameLoadedCompletely.Remove(parts_->gameLoadedListener);
    }
    Services::CrossPromoInterstitial::Connections() = {};
    Services::SocialServices() = {};
    // Existing() is asked here and below, and a null answer skips the step, so shutting down
    // touches only those managers that are there. The empty Setup makes them let go of the SDK
    // objects in Parts.
    if (Services::MediationManager* ads = Services::MediationManager::Existing()) {
        ads->Setup({});
    }
    if (Services::AnalyticsManager* analytics = Services::AnalyticsManager::Existing()) {
        analytics->Setup({});
    }
    if (Services::PushNotificationsManager* push = Services::PushNotificationsManager::Existing()) {
        push->Setup({});
    }
    if (Services::LocalNotificationsManager* reminders = Services::LocalNotificationsManager::Existing()) {
        reminders->Setup({});
    }
    Story::Services() = {};
    Story::ChapterTitleCanvas::Connections() = {};
    Game::SplashCanvas::Connections() = {};
    UI::DynamicButtonActions::Connections() = {};
    Screens::CallbackScreenConnections() = {};
    Screens::AccountConnections() = {};
    Screens::SettingsConnections() = {};
    Screens::PrivacyPopupCanvas::Connections() = {};
    Screens::OfferConnections() = {};
    UI::TapBarMenu::Connections() = {};
    // The UI services are not reset as a whole: only the four functions filled in this file are
    // cleared, and the other fields keep their values.
    UI::Services().quitApplication = nullptr;
    UI::Services().currentUser = nullptr;
    UI::Services().appData = nullptr;
    UI::Services().openUrl = nullptr;
    Helpers::Host() = {};
    Api::ErrorReporting::Install({});
    // The hook holds a raw pointer to the HTTP client in Parts. Left installed, the next frame
    // would poll a client that has been freed.
    if (parts_->pollHook != 0) {
        Engine::World::RemovePhaseHook(parts_->pollHook);
    }
    if (parts_->server) {
        parts_->server->Stop();
    }
}

// Compares with >=, so stages after SignedIn count as answered too. Without a splash screen the
// answer is false, which means this tells something only while that screen exists.
bool GameWiring::JoinAnswered() const {
    const Game::SplashCanvas* splash = Game::SplashCanvas::Instance();
    return splash != nullptr && splash->CurrentStage() >= Game::SplashCanvas::Stage::SignedIn;
}

bool GameWiring::GameLoaded() const {
    return parts_->gameLoaded;
}

// False before Start has filled in the game data, so it may be asked at any time. Game() and
// HttpClient() differ: they dereference their pointer without a check and need Start to have got
// that far.
bool GameWiring::LoggedIn() const {
    return parts_->game && parts_->game->IsAuthTokenOK();
}

bool GameWiring::DictionaryLoaded() const {
    const Localization::LocalizationManager* manager = Localization::LocalizationManager::Existing();
    return manager != nullptr && manager->IsDictionaryLoaded();
}

Platform::Http::Client& GameWiring::HttpClient() {
    return *parts_->http;
}

// One of the two counts is enough: transfers of the HTTP client, or calls the server manager still
// holds. Before Start there is no client and only the manager is asked. The headless browser's own
// client is not counted.
bool GameWiring::WaitsForServer() {
    return (parts_->http && parts_->http->Pending() > 0) ||
           Api::ClientServerManager::Instance().InFlight() > 0;
}

GameData& GameWiring::Game() {
    return *parts_->game;
}

bool GameWiring::QuitRequested() const {
    return parts_->quit.Requested();
}

// Returns false with the reason at the first step that fails. What was connected up to then stays
// connected until the destructor runs, so a failed wiring has to be destroyed rather than started
// again.
bool GameWiring::Start(std::string& error) {
    const GameFolders& folders = options_.folders;
    // `log` is the one folder not required, as nothing in the wiring uses it.
    if (folders.settings.empty() || folders.data.empty() || folders.cache.empty() || folders.server.empty() ||
        folders.analytics.empty()) {
        error = "no data folder given";
        return false;
    }
    // The server first: the configuration must point at it before anything reads the configuration.
    if (options_.serverUrl) {
        apiBase_ = WithTrailingSlash(*options_.serverUrl);
        Log::Info("@@@ Game server: {}", apiBase_);
    } else {
        DevServer::Options serverOptions;
        serverOptions.content = ORVANTA_WIRING_STORIES_DIR;
        if (options_.storyFile) {
            PreviewChapter preview;
            // Only the chapter's own story folder is served, never what lies beside it.
            const std::filesystem::path content = folders.server / "preview-content";
            // The order of this chain carries data: the server folder must exist before the
            // preview content is built in it, and FindPreviewChapter fills `preview`, which
            // MakePreviewContent then reads. The first failing step stops the chain, so `error`
            // holds its reason.
            if (!MakeFolder(folders.server, error) ||
                !FindPreviewChapter(*options_.storyFile, preview, error) ||
                !MakePreviewContent(preview, content,
                                    std::filesystem::path(ORVANTA_WIRING_STORIES_DIR) / "ui", error)) {
                return false;
            }
            // Replaces the packaged stories folder set above, so the server offers only the
            // previewed story. The chapter is kept in Parts, where FillServices reads its story id
            // and OnGameLoaded hands it to the live preview.
            serverOptions.content = content;
            parts_->preview = std::move(preview);
        }
        serverOptions.translations = ORVANTA_WIRING_DICTIONARIES_DIR;
        // Accounts, progress and purchases outlive the game's run, as they do on a remote server.
        serverOptions.db = folders.server / "players.sqlite";
        // Kept so that RestartServer can build a new server with the same content, dictionaries
        // and player database.
        parts_->serverOptions = serverOptions;
        parts_->server = std::make_unique<DevServer::Server>(serverOptions);
        std::string serverError;
        if (!parts_->server->Start(&serverError)) {
            error = "the embedded game server did not start: " + serverError;
            return false;
        }
        apiBase_ = parts_->server->ApiBase();
        Log::Info("@@@ Embedded game server on {}", apiBase_);
    }
    // A refused override is accepted when the configuration already holds this very address, as
    // with a second start in one process against the same --server. With another address in force
    // the game would talk to the wrong server, so that ends the start.
    if (!Config::OverrideApiBase(apiBase_) && Config::GetString("apiUrlBase") != apiBase_) {
        error = "the configuration was read before the game server was known";
        return false;
    }

    for (const std::filesystem::path& folder : {folders.settings, folders.data, folders.cache}) {
        if (!MakeFolder(folder, error)) {
            return false;
        }
    }
    parts_->settings = std::make_unique<Platform::Settings>(folders.settings);
    parts_->data = std::make_unique<Platform::DataFolder>(folders.data);
    // When both paths are equal no second object is made and `cache` stays null. FillServices
    // passes that null on as the content host's cacheFolder.
    if (folders.cache != folders.data) {
        parts_->cache = std::make_unique<Platform::DataFolder>(folders.cache);
    }
    // The device identifier is kept with the settings, so clearing the picture cache does not turn
    // this device into a new one.
    parts_->device =
        std::make_unique<Platform::Device>(Platform::DeviceOptions{.identifierFolder = folders.settings});
    // Must exist before the two Fill methods run: they pass its raw pointer to the error
    // reporting, the server pipeline and the content host, and bind the sign-in objects to it by
    // reference.
    parts_->http = std::make_unique<Platform::Http::CurlClient>();
    Log::Info("@@@ Settings in {}, data in {}, cached pictures in {}", folders.settings.string(),
              folders.data.string(), folders.cache.string());

    // Has to come before FillPlatformServices, which takes the game data pointer from Parts; it is
    // this call that puts it there.
    FillServices();
    FillPlatformServices();
    // The development shortcuts and the address the game was started with wait for the home page.
    parts_->gameLoadedListener = ActionEvents::OnGameLoadedCompletely.Add([this] { OnGameLoaded(); });
    // The screens last: the splash screen starts the social-login SDK as soon as it exists, and the game
    // manager pushes it on the first frame.
    return LoadScreens(error);
}

// Creates the browser first, because the cross promotion, the sign-in objects and the review
// service below all borrow it. The raw `game` pointer captured here stays valid because Parts
// shares ownership of the game data.
void GameWiring::FillPlatformServices() {
    Parts& p = *parts_;
    GameData* game = p.game.get();
    if (options_.headless) {
        // Nobody sits at a browser in a headless run: pages of loopback servers (the embedded server's
        // sign-in provider, the SDK's redirect listener) are fetched and followed as a browser would, so a
        // social sign-in goes through; any other address is only recorded.
        p.browserHttp = std::make_unique<Platform::Http::CurlClient>(
            Platform::Http::CurlClientOptions{.maxRedirects = 0});
        // The client made above follows no redirects by itself. A redirect therefore comes back to
        // the follower, whose hook sees the new address before it is fetched; with automatic
        // redirects that test would be passed by.
        p.browser = std::make_unique<HeadlessBrowser>(p.browserHttp.get());
        Engine::World::AddPhaseHook(Engine::Phase::HttpCompletions,
                                    [http = p.browserHttp.get()] { http->Poll(); });
    } else {
        p.browser = std::make_unique<Platform::DesktopUrlOpener>();
    }
    UI::Services().openUrl = [browser = p.browser.get()](const std::string& url) {
        if (!browser->Open(url)) {
            Log::Warning("@@@ The address could not be opened");
        }
    };

    p.ads = std::make_unique<Platform::Ads::DesktopAdsSdk>();
    // The profile is given as a function rather than a value: no user is loaded yet at this point,
    // so it has to be worked out from the game data when the ads manager asks.
    Services::MediationManager::Instance().Setup(
        {.sdk = p.ads.get(),
         .adProfile = [game] { return Services::MediationManager::AdProfileOf(*game); },
         .settings = p.settings.get()});
    // The same object also goes to the offer pop-up in FillServices, so server-described buttons
    // and offers play their videos through one place.
    UI::DynamicButtonActions::Connections().rewardedVideo = &p.rewardedVideos;
    Services::CrossPromoInterstitial::Connections() = {
        .authHeaders = [game]() -> std::optional<std::map<std::string, std::string>> {
            return game->BuildAuthDict(false);
        },
        .urlOpener = p.browser.get()};
    // The banner shows while a chapter is played.
    Story::ChapterTitleCanvas::Connections().showBanner = [](bool shown) {
        Services::MediationManager& ads = Services::MediationManager::Instance();
        if (shown) {
            ads.ShowBanner();
        } else {
            ads.HideBanner();
        }
    };

    Platform::AnalyticsEventLogOptions log{.folder = options_.folders.analytics};
    // One record shared by the three analytics adapters, which take it by reference in their
    // constructors and so have to be made after it.
    p.analyticsLog = std::make_unique<Platform::AnalyticsEventLog>(log);
    p.attribution = std::make_unique<Platform::DesktopAttribution>(
        *p.analyticsLog, Platform::DesktopAttribution::OptionsFor(log));
    p.gameAnalytics = std::make_unique<Platform::DesktopGameAnalytics>(*p.analyticsLog);
    p.appAnalytics = std::make_unique<Platform::DesktopAppAnalytics>(*p.analyticsLog);
    Services::AnalyticsManager::Instance().Setup({.attribution = p.attribution.get(),
                                                  .gameAnalytics = p.gameAnalytics.get(),
                                                  .appAnalytics = p.appAnalytics.get()});

    p.push = std::make_unique<Platform::DesktopPush>();
    Services::PushNotificationsManager::Instance().Setup({.push = p.push.get()});
    // The notifier is handed over with its ownership, while the raiseWindow function comes from
    // the caller's options, since the wiring itself has no window.
    p.reminders = std::make_unique<Platform::DesktopLocalNotifications>(
        std::make_unique<Platform::LibnotifyNotifier>(),
        Platform::DesktopLocalNotificationsOptions{.raiseWindow = options_.raiseWindow});
    Services::LocalNotificationsManager::Instance().Setup({.library = p.reminders.get()});

    p.facebook = std::make_unique<Platform::Social::DesktopSocialLogin>(
        Services::SocialConfig::Facebook(*p.http, *p.browser));
    p.apple = std::make_unique<Platform::Social::DesktopAppleSignIn>(
        Services::SocialConfig::Apple(*p.http, *p.browser));
    p.review =
        std::make_unique<Platform::Social::DesktopReviewService>(Services::SocialConfig::Review(*p.browser));
    // Has to be filled before LoadScreens, because the splash screen uses the social login as soon
    // as it exists.
    Services::SocialServices() = {
        .facebook = p.facebook.get(), .apple = p.apple.get(), .review = p.review.get()};
}

// Called from OnGameLoaded on the first load only, so the address given at the start is not opened
// a second time after the player signs in again.
void GameWiring::OpenStartAddress() {
    if (!options_.deepLink) {
        return;
    }
    const Services::DeepLinkResult link = Services::ParseDeepLink(*options_.deepLink);
    if (!link) {
        // Only the first 120 characters go to the log, as the address comes from outside and can
        // have any length.
        Log::Error("@@@ Not an address of the game ({}): {}", Services::DeepLinkErrorName(link.error),
                   options_.deepLink->substr(0, 120));
        return;
    }
    // A reminder is told apart by the kind of its link and goes to the notifications manager by
    // its id. The other kinds go to the analytics manager with the full address.
    if (link.link->kind == Services::DeepLinkKind::Notification) {
        Services::LocalNotificationsManager::Instance().ProcessOpenedNotification(link.link->notificationId);
    } else {
        Services::AnalyticsManager::Instance().ProcessDeeplink(link.link->address);
    }
}

// Can be called more than once. The old hook is removed first, as two hooks would poll the client
// twice in a frame. The hook is what delivers answers: without it requests could be sent but their
// callbacks would not run.
void GameWiring::Reconnect() {
    Parts& p = *parts_;
    if (p.pollHook != 0) {
        Engine::World::RemovePhaseHook(p.pollHook);
    }
    p.pollHook =
        Engine::World::AddPhaseHook(Engine::Phase::HttpCompletions, [http = p.http.get()] { http->Poll(); });
    Api::ClientServerManagerServices pipeline{.http = p.http.get()};
    // The same set passes through the UI layer first and reaches Setup second, so that whatever
    // the UI layer puts into it is there when the manager takes it over.
    UI::ConnectPipeline(pipeline);
    Api::ClientServerManager::Instance().Setup(pipeline);
}

void GameWiring::FillServices() {
    Parts& p = *parts_;
    // The game manager of the main scene, or one of our own when the scene has none.
    Game::GameManager* manager = Game::GameManager::Instance();
    // With a manager already in the scene that one is set up, so the game never gets a second one
    // from here.
    if (manager == nullptr) {
        manager = Engine::World::CreateObject("GameManager")->AddComponent<Game::GameManager>();
    }
    manager->Setup(
        {.gameData = {.settings = p.settings.get(),
                      .dataFolder = p.data.get(),
                      .reportError = [](const std::string& text) { Api::ErrorReporting::Send(text); }}});
    // Sharing the ownership keeps the game data alive for as long as Parts, even if the scene
    // drops its manager earlier. The callbacks below rely on this when they capture the raw `game`
    // pointer.
    p.game = manager->SharedGameData();
    GameData* game = p.game.get();

    // Version, device model and system are fixed now, whereas the user and the free space are
    // functions, so a report carries the values of the moment it is sent. currentUser gives null
    // while nobody is signed in.
    Api::ErrorReportingServices reporting{
        .http = p.http.get(),
        .appVersion = Platform::AppFacts{}.version,
        .deviceModel = p.device->Model(),
        .osVersion = p.device->OperatingSystem(),
        .currentUser = [game]() -> const UserProfile* { return game->User ? &*game->User : nullptr; },
        .freeSpaceMb = [data = p.data.get()] { return data->FreeSpaceMb(); },
        .quit = &p.quit};
    UI::ConnectErrorReporting(reporting);
    Api::ErrorReporting::Install(reporting);

    Reconnect();

    Helpers::ContentHost& host = Helpers::Host();
    host.dataFolder = p.data.get();
    // Null when cache and data share one folder; Start then made no separate object.
    host.cacheFolder = p.cache.get();
    host.settings = p.settings.get();
    host.http = p.http.get();
    host.packagedRoot = options_.assetsDir;
    host.systemLanguage = p.device->SystemLanguage();
    // These are reads of the configuration, which is why Start settles the API base before calling
    // this method: an override after the first read may be refused.
    host.assetsExpirationDefault = Config::GetInt("assets_expiration_default");
    host.assetsExpirationDaysForThumbs = Config::GetInt("assets_expiration_days_for_thumbs");
    host.localizationInStreamingAssets = Config::GetString("localizationInStreamingAssets");
    host.sendAssetCacheError = [](std::string_view type, std::optional<std::string_view> message) {
        Api::ErrorReporting::SendAssetCacheError(
            type, message ? std::optional<std::string>(*message) : std::nullopt);
    };
    host.sendSoftErrorInfo = [](std::string_view what, std::string_view message) {
        Api::ErrorReporting::SendSoftErrorInfo(what, message);
    };
    host.checkDiskIfLow = [] { Api::ErrorReporting::CheckDiskIfLow(); };
    host.downloadDictionary = [](const std::string& locale,
                                 std::function<void(std::optional<std::string>)> answer) {
        // One answer whatever happens: the body, or nothing (the stored or packaged dictionary is used).
        auto done = std::make_shared<std::function<void(std::optional<std::string>)>>(std::move(answer));
        auto once = [done](std::optional<std::string> body) {
            if (*done) {
                // The function is moved out and the shared copy emptied before the call. If the
                // answer itself leads back here, or the no-answer handler fires after a body has
                // arrived, `*done` is already empty and nothing is called twice.
                auto call = std::move(*done);
                *done = nullptr;
                call(std::move(body));
            }
        };
        Api::ClientServerManager::Instance().SendServerCall<std::string>(
            {.Uri = Api::RestApi::GetAPI_DownloadLocalizationJson(locale),
             .Method = "GET",
             .onNoAnswer = [once] { once(std::nullopt); }},
            [once](const std::string& body, int statusCode) {
                // Only 200 counts as a dictionary. Another status, even a successful one such as
                // 204, gives no body and is logged.
                if (statusCode == 200) {
                    once(body);
                } else {
                    Log::Warning("@@@ Dictionary download answered with status {}", statusCode);
                    once(std::nullopt);
                }
            });
    };
    // No value means the application data has not arrived yet; an empty list means it has, but
    // brings no usable entries. An entry without a key or without a value is left out, and the
    // order of the rest is kept.
    host.localizationOverrides = [game]() -> std::optional<Helpers::LocalizationOverrides> {
        if (!game->appData || !game->appData->config) {
            return std::nullopt;
        }
        Helpers::LocalizationOverrides overrides;
        for (const AppData::UpdatedLocalization& entry : game->appData->config->localizations) {
            if (entry.key && entry.value) {
                overrides.emplace_back(*entry.key, *entry.value);
            }
        }
        return overrides;
    };
    // Returns the function that ends the subscription. The caller must keep it and call it before
    // what the handler refers to goes away, as nothing here removes the handler otherwise.
    host.subscribeLanguageChanged = [](std::function<void()> handler) {
        const auto id = ActionEvents::OnLanguageChanged.Add(std::move(handler));
        return std::function<void()>([id] { ActionEvents::OnLanguageChanged.Remove(id); });
    };
    UI::ConnectContentHost(host);

    p.account = std::make_unique<Story::GameDataStoryAccount>(*game);
    p.storyServer = std::make_unique<Story::PipelineStoryServer>(*game);
    // This set holds raw pointers into Parts and is emptied by the destructor. Only the device
    // identifier is given as a value.
    Story::StoryServicesSet& story = Story::Services();
    story.server = p.storyServer.get();
    story.account = p.account.get();
    story.assets = &p.pictures;
    story.dataFolder = p.data.get();
    story.haptics = &p.haptics;
    story.deviceId = p.device->UniqueIdentifier();
    story.reportError = [](const std::string& text) { Api::ErrorReporting::Send(text); };

    Story::ChapterTitleCanvas::Connections().sendChapterRequest = [game](const std::string& uri,
                                                                         Story::ServerAnswer answer) {
        // Two callbacks can give the answer, the reply and the no-answer case, so they share one
        // function. A call without an answer is reported as an empty body with status 0, which no
        // HTTP reply has, and the receiver can tell it from a refusal by the server.
        auto done = std::make_shared<Story::ServerAnswer>(std::move(answer));
        Api::ClientServerManager::Instance().SendServerCall<std::string>(
            {.Uri = uri,
             .Method = "PUT",
             .Headers = game->BuildAuthDict(false),
             .Timeout = 60,
             .onNoAnswer =
                 [done] {
                     if (*done) {
                         (*done)("", 0);
                     }
                 }},
            [done](const std::string& body, int statusCode) {
                if (*done) {
                    (*done)(body, statusCode);
                }
            });
    };

    // Covers shipped with the game: a picture of that name under the assets folder, read by the app's
    // texture resolver. Most stories have none, so a missing file is not worth the resolver's warning.
    Story::ChapterTitleCanvas::Connections().builtInCover =
        [assets = options_.assetsDir](const std::string& path) -> std::shared_ptr<Engine::Sprite> {
        // Looks for the file with its extension but resolves the texture without it. For the path
        // "covers/7" with only covers/7.jpg present, the .png test misses, the .jpg test hits, and
        // "covers/7" is resolved. The first file found decides: if its texture cannot be resolved
        // the result is null and no other extension is tried.
        for (const char* extension : {".png", ".jpg", ".jpeg"}) {
            std::error_code ignored;
            if (std::filesystem::is_regular_file(assets / (path + extension), ignored)) {
                std::shared_ptr<Engine::Texture> texture = Engine::ResolveTexture(path);
                return texture ? std::make_shared<Engine::Sprite>(Engine::SpriteDef{.texture = texture})
                               : nullptr;
            }
        }
        return nullptr;
    };

    // The start-up flow: who this device is, and the story asked for on the command line (featured).
    Game::SplashCanvas::Connections().deviceId = [id = p.device->UniqueIdentifier()] { return id; };
    // The advertising consent is asked once, during start-up, and kept by the mediation manager.
    Game::SplashCanvas::Connections().askConsent = &Screens::ShowPrivacyPopup;
    Screens::PrivacyPopupCanvas::Connections() = {
        .consentTaken = [] { return Services::MediationManager::Instance().IsEUConsentTaken(); },
        .storeConsent = [](bool consent) { Services::MediationManager::Instance().SetEUConsent(consent); }};
    // The live preview features the story of its chapter file.
    std::optional<int> featured = options_.storyId;
    // The preview wins over a story id. The command line excludes the pair, but options filled in
    // directly by a caller could hold both.
    if (p.preview) {
        featured = p.preview->storyId;
    }
    // The id is captured by value and turned into text when asked for, so 42 becomes "42"; without
    // a story nothing is requested.
    Game::SplashCanvas::Connections().requestedStory = [story = featured]() -> std::optional<std::string> {
        return story ? std::optional<std::string>(std::to_string(*story)) : std::nullopt;
    };

    // What the UI layer and the server-described buttons reach above them.
    UI::Services().quitApplication = [quit = &p.quit] {
        Log::Info("@@@ Quit requested");
        quit->Request();
    };
    // The pointer leads into the game data and is valid only while that user is set, for example
    // until a deletion resets it. Callers should ask again rather than keep it. The appData
    // function below works the same way.
    UI::Services().currentUser = [game]() -> const UserProfile* {
        return game->User ? &*game->User : nullptr;
    };
    UI::Services().appData = [game]() -> const AppData::Payload* {
        return game->appData ? &*game->appData : nullptr;
    };
    // Without a valid token no headers are given at all, so a button can tell a signed-out player
    // from one with headers.
    UI::DynamicButtonActions::Connections().authorization = [game]() -> std::optional<HeaderMap> {
        return game->IsAuthTokenOK() ? game->BuildAuthDict(false) : std::nullopt;
    };
    Screens::ConnectDynamicButtons();
    // The callback screens and the offer pop-up wait for the end of start-up while the splash screen is on
    // top.
    auto startUpRunning = [] {
        const UI::BackStackManager* stack = UI::BackStackManager::Existing();
        const Game::SplashCanvas* splash = Game::SplashCanvas::Instance();
        // True when the splash screen exists and the stack is missing, is empty or has the splash
        // on top. As soon as another screen lies above the splash it turns false, although the
        // splash still exists. The cast makes both sides of the comparison the same pointer type.
        return splash != nullptr &&
               (stack == nullptr || stack->PeekScene() == nullptr ||
                stack->PeekScene() == static_cast<const UI::CustomCanvasSceneObject*>(splash));
    };
    Screens::CallbackScreenConnections() = {.startUpRunning = startUpRunning, .haptics = &p.haptics};
    ConnectAccountScreen(*game);
    Screens::SettingsConnections() = {
        .openAccount = [] { Screens::OpenAccountScreen(); },
        // The home page's own labels are filled again in the new language (it stays where the player is).
        .languageReloaded =
            [] {
                if (Screens::BookDisplayScreen* home = Screens::BookDisplayScreen::Instance()) {
                    home->Init();
                }
            },
        .versionText = [] { return Platform::AppFacts{}.version; }};
    Screens::OfferConnections() = {
        .startUpRunning = startUpRunning,
        .refreshUser =
            [](const Api::User& user) {
                if (Game::GameManager* gameManager = Game::GameManager::Instance()) {
                    gameManager->RefreshUserData(user, std::nullopt);
                }
            },
        .appData = [game]() -> AppData::Payload* { return game->appData ? &*game->appData : nullptr; },
        .rewardedVideo = &p.rewardedVideos,
        .playRewardBurst = &Screens::PlayRewardBurst};
    // Looks the page up on every call instead of storing pointers, because this is connected
    // before the screens are loaded and the two page handles are filled in only at the end of
    // LoadScreens. A name that is not known gives null.
    UI::TapBarMenu::Connections().page = [&p](std::string_view name) -> UI::CustomCanvasSceneObject* {
        if (name == "homepage") {
            return Screens::BookDisplayScreen::Instance();
        }
        if (name == "news") {
            return p.newsPage.Get();
        }
        if (name == "settings") {
            return p.settingsPage.Get();
        }
        return nullptr;
    };
}

// Builds what is missing from the scene and stops at the first layout that fails, with the reason
// in `error`. What was loaded before stays in the world. The splash screen must stay the last one
// loaded, as it begins to work as soon as it exists.
bool GameWiring::LoadScreens(std::string& error) {
    Parts& p = *parts_;
    // The relative "layouts/..." names below depend on this, so it has to come before the first
    // load.
    Engine::LayoutLoader::SetAssetsRoot(options_.assetsDir);
    // A null result means failure and has already filled in `error`, so callers only test the
    // pointer and return.
    auto load = [&error](const std::filesystem::path& file, Engine::SceneObject* parent) {
        Engine::LayoutLoadResult loaded = Engine::LayoutLoader::LoadFile(file, parent);
        if (!loaded) {
            error = "cannot load " + file.string() + ": " + loaded.error;
        }
        return loaded.root;
    };
    // Everything below is loaded unless the main scene placed it already.
    // The dialogs, the loading panel and the transition blocker.
    if (UI::LoadingPanel::Instance() == nullptr) {
        for (const char* file : UI_LAYOUTS) {
            if (load(file, nullptr) == nullptr) {
                return false;
            }
        }
    }
    // The player, its canvas and the three views are one unit: a scene with its own StoryPlayer
    // gets none of them from here.
    if (Story::StoryPlayer::Instance() == nullptr) {
        Engine::LayoutLoadResult screen = Engine::LayoutLoader::LoadText(STORY_SCREEN, "story_screen.json");
        if (!screen) {
            error = "cannot build the story screen: " + screen.error;
            return false;
        }
        // "Views" is the child named in STORY_SCREEN; renaming it there breaks this lookup.
        // Loading in list order also makes the drawing order.
        for (const char* file : STORY_VIEW_LAYOUTS) {
            if (load(file, screen.root->Find("Views")) == nullptr) {
                return false;
            }
        }
        Engine::LayoutLoadResult sms =
            Engine::LayoutLoader::LoadText(SMS_VIEW, "sms_view.json", screen.root->Find("Views"));
        if (!sms) {
            error = "cannot build the SMS view: " + sms.error;
            return false;
        }
    }
    // The game scene of the classic view's stage (camera, background, characters).
    if (Engine::World::Find(Story::ClassicStoryView::STAGE_PATH) == nullptr &&
        load("layouts/story/game_scene.json", nullptr) == nullptr) {
        return false;
    }
    if (Story::ChapterTitleCanvas::Instance() == nullptr &&
        load("layouts/story/chapter_title.json", nullptr) == nullptr) {
        return false;
    }
    if (Screens::BookDisplayScreen::Instance() == nullptr &&
        load("layouts/screens/book_display.json", nullptr) == nullptr) {
        return false;
    }
    // These pages are recognised by the name of their root object, not by an Instance() as with
    // the screens around them.
    for (const PageLayout& layout : PAGE_LAYOUTS) {
        if (Engine::World::Find(layout.root) == nullptr && load(layout.file, nullptr) == nullptr) {
            return false;
        }
    }
    if (UI::TapBarMenu::Instance() == nullptr && load("layouts/ui/tab_bar.json", nullptr) == nullptr) {
        return false;
    }
    // The chain stops at the first loader that fails, so a later one cannot write over its reason
    // in `error`.
    if (!Screens::LoadCallbackTemplates(error) || !Screens::LoadOfferTemplate(error) ||
        !Screens::LoadAccountScreen(error) || !Screens::LoadSupportScreen(error)) {
        return false;
    }
    if (Screens::PrivacyPopupCanvas::Instance() == nullptr &&
        load(Screens::PRIVACY_POPUP_LAYOUT, nullptr) == nullptr) {
        return false;
    }
    if (Game::SplashCanvas::Instance() == nullptr && load("layouts/game/splash.json", nullptr) == nullptr) {
        return false;
    }
    // Runs after the loop above, so it finds a page whether the main scene placed it or it was
    // just loaded. A missing object gives an empty handle, and the tab bar then has no page for
    // that name.
    auto page = [](const char* name) {
        Engine::SceneObject* object = Engine::World::Find(name);
        return Engine::Handle<UI::CustomCanvasSceneObject>(
            object != nullptr ? object->GetComponent<UI::CustomCanvasSceneObject>() : nullptr);
    };
    p.newsPage = page(NEWS_PAGE);
    p.settingsPage = page(SETTINGS_PAGE);

    Story::StoryPlayer* player = Story::StoryPlayer::Instance();
    // Joined by hand because the player and the manager can come from different places, the main
    // scene or the layouts above. The title screen gets the same player just below.
    if (Game::GameManager* manager = Game::GameManager::Instance(); manager != nullptr && player != nullptr) {
        manager->storyPlayer = player;
    }
    if (Story::ChapterTitleCanvas* title = Story::ChapterTitleCanvas::Instance()) {
        title->player = player;
    }
    Log::Info("@@@ Screens ready");
    return true;
}

// Runs each time the game reports itself loaded, also after a new sign-in. Only the refill of the
// news is repeated; the rest happens once.
void GameWiring::OnGameLoaded() {
    Screens::RefillMoreGames();  // the news section of the application data just loaded
    if (parts_->gameLoaded) {
        return;  // signed in again: the shortcuts ran at the first start
    }
    // Set before the shortcuts run: should one of them cause the event again, the test above ends
    // that call instead of starting the shortcuts a second time.
    parts_->gameLoaded = true;
    OpenStartAddress();
    // Does not return, so the test page can be combined with one of the choices below. Of those
    // only one runs, tried in this order: example, preview, story.
    if (options_.adTestSuite) {
        Log::Info("@@@ Opening the ads test suite");
        Services::AdsTestSuite::Open();
    }
    // With --story given as well, the example wins and the story's title screen is not opened,
    // though the story is still requested as the featured one through the splash screen.
    if (options_.example) {
        Log::Info("@@@ Starting the example chapter");
        parts_->example = Engine::World::CreateObject("Example");
        auto* example = parts_->example->AddComponent<Story::Example>();
        example->player = Story::StoryPlayer::Instance();
        example->resourcesRoot = options_.assetsDir;
        return;
    }
    if (parts_->preview) {
        parts_->livePreview = Engine::World::CreateObject("LivePreview");
        auto* preview = parts_->livePreview->AddComponent<LivePreview>();
        // The component gets its own copy of the chapter. Its reload hook, however, calls back
        // into this wiring, which must still exist when a reload is asked for.
        preview->chapter = *parts_->preview;
        preview->watch = options_.watch;
        preview->hooks.reloadServer = [this](std::string& error) { return RestartServer(error); };
        return;
    }
    if (options_.storyId) {
        // The story state saved on the device goes to the server right after the sign-in; the chapter is
        // asked for once that exchange has ended, so that it comes back from where the player left it.
        Engine::StartTask(nullptr, OpenStoryWhenIdle(*options_.storyId), "open story");
    }
}

Engine::Task<void> GameWiring::OpenStoryWhenIdle(int storyId) {
    // A deadline for the wait below: started at 42.0 on the clock, it gives up at 52.0. The
    // unscaled clock is used so that a slowed or paused game does not stretch the wait.
    const double until = Engine::World::GetClock().UnscaledTime() + 10.0;
    // Ends when no call is in flight or when the deadline has passed, whichever comes first. One
    // hanging call can thus delay the story but not keep it from opening.
    co_await Engine::WaitUntil([until] {
        return Api::ClientServerManager::Instance().InFlight() == 0 ||
               Engine::World::GetClock().UnscaledTime() >= until;
    });
    Log::Info("@@@ Opening story {}", storyId);
    // As the home page's read control does when the sign-in made this story the featured one; a story the
    // server does not know gets only its id (the title screen then says it cannot be opened).
    const AppData::ScreenWidgetItem* home = UI::HomeStory();
    // The featured story brings its own cover and details; without a cover its image is used, and
    // without either an empty path.
    if (home != nullptr && home->id == storyId) {
        Screens::PushChapterTitle(home->cover.value_or(home->image.value_or("")),
                                  UI::ChapterTitleParameters(*home));
    } else {
        Screens::PushChapterTitle("", {std::to_string(storyId), "", "0", ""});
    }
}

// Called by the live preview to have the changed chapter served. The game data and the client's
// connections are left alone, and apiBase_ stays right because the port does not change.
bool GameWiring::RestartServer(std::string& error) {
    if (!parts_->server) {
        error = "the game does not run the embedded server";
        return false;
    }
    // Works on a copy, so the port set next does not end up in the stored options.
    DevServer::Options serverOptions = parts_->serverOptions;
    serverOptions.port = parts_->server->Port();  // the client keeps its address
    // The old server has to give up the port before the new one starts on it. The assignment below
    // would destroy the old server anyway, but Stop() makes the order plain and keeps it
    // independent of the destructor.
    parts_->server->Stop();
    parts_->server = std::make_unique<DevServer::Server>(serverOptions);
    std::string serverError;
    if (!parts_->server->Start(&serverError)) {
        error = "the embedded game server did not start again: " + serverError;
        Log::Error("@@@ {}", error);
        return false;
    }
    return true;
}

}  // namespace Orvanta::Desktop
