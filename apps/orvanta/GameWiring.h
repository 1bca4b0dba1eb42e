#pragma once
// What makes the desktop game start as the game: the game server it plays against, the services every
// module reaches through its seams, and the screens (the splash screen's start-up flow then signs in,
// loads the dictionary and opens the home page; the game manager pushes the splash on the first frame).
//
//   GameWiring::RegisterComponents();               // once, before any layout is loaded
//   GameWiring wiring(options);                     // owns everything below for the whole run
//   if (!wiring.Start(error)) { ... }               // after the main scene exists; frames do the rest
//
// Unless `serverUrl` is given, the reference server runs in-process on a free loopback port with the
// repository's stories and dictionaries, and the client is pointed at it before anything reads the
// configuration (the configuration is built once per process, so one GameWiring per process).
//
// Files: in the folders given (GameFolders.h): the stored settings and the device identifier, the data
// folder (user data, local save, dictionaries), the asset cache (inside the data folder or a folder of its
// own), the analytics record and the embedded server's players; the settings stay outside the data folder
// so that clearing the data keeps them.
//
// Platform services: the desktop stand-ins of the platform SDKs (test adverts on screen, analytics as JSON
// lines, reminders through the desktop's notification service, sign-in through the system browser — only
// logged when headless —, the rating question) are created here and handed to their managers; analytics,
// push, reminders and social login start with the game, the ads once the player is signed in.
//
// Lifetime: the HTTP client, the settings, the data folder, GameData and the story adapters are borrowed by
// process-wide hooks (the pipeline, the content host, the story services, the error reporter); destroy the
// GameWiring only after the last frame has run. The destructor empties the hooks that point into it.
// After World::Reset (which drops the pipeline manager and the phase hooks) call Reconnect().

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "GameFolders.h"
#include "engine/Task.h"

namespace CLI {
class App;
}

namespace Orvanta {
class GameData;
}
namespace Orvanta::Platform::Http {
class Client;
}

namespace Orvanta::Desktop {

struct GameWiringOptions {
    std::optional<std::string> serverUrl;  // --server URL: the API base ("http://host:port/api/v1/")
    bool example = false;                  // --example: the packaged development chapter
    std::optional<int> storyId;            // --story ID: the chapter title screen of that story
    GameFolders folders;                   // required: where the files go (made when missing)
    std::filesystem::path assetsDir;       // empty: the packaged assets of the build
    bool headless = false;                 // no window: no system dialogs, offscreen only
    bool adTestSuite = false;              // --ad-test-suite: the ads test page over the first screen
    // The address the game was started with ("orvanta://..."), as the desktop hands over a deep link.
    std::optional<std::string> deepLink;
    // Brings the game's window back in front (a reminder was chosen). Empty: nothing.
    std::function<void()> raiseWindow;
    // --story-file FILE: play this chapter file of a story folder on the embedded server (LivePreview.h);
    // --watch: reload it whenever it is saved.
    std::optional<std::filesystem::path> storyFile;
    bool watch = false;
};

class GameWiring {
public:
    // Adds --server URL, --example, --story ID, --story-file FILE, --watch, --ad-test-suite and the
    // optional deep link address.
    static void AddOptions(CLI::App& cli, GameWiringOptions& options);
    // Makes the UI, story view and chat components loadable from layouts (idempotent).
    static void RegisterComponents();

    explicit GameWiring(GameWiringOptions options);
    ~GameWiring();
    GameWiring(const GameWiring&) = delete;
    GameWiring& operator=(const GameWiring&) = delete;

    // Starts the server (unless --server), sets up the game manager (made when the main scene has none),
    // fills every service and loads the screens the main scene lacks. False with the reason in `error`
    // when the game cannot start.
    bool Start(std::string& error);
    // Connects the pipeline and the HTTP polling again (after World::Reset).
    void Reconnect();

    // The API base the client uses ("http://127.0.0.1:PORT/api/v1/").
    const std::string& ApiBase() const { return apiBase_; }
    // Whether the start-up flow got past the sign-in, and whether the player is signed in.
    bool JoinAnswered() const;
    bool LoggedIn() const;
    // Whether the start-up flow has built the first screens (the home page is up).
    bool GameLoaded() const;
    bool DictionaryLoaded() const;
    GameData& Game();
    // The HTTP client of the game's downloads and calls (after a successful Start).
    Platform::Http::Client& HttpClient();
    // Whether a call to the server or a download is in flight (a retry waiting included).
    bool WaitsForServer();
    // Whether the game asked to quit (the quit question answered yes, a full disk); the frame loop ends then.
    bool QuitRequested() const;
    const std::filesystem::path& SettingsDir() const { return options_.folders.settings; }
    const std::filesystem::path& DataDir() const { return options_.folders.data; }
    const std::filesystem::path& CacheDir() const { return options_.folders.cache; }

private:
    struct Parts;

    void FillServices();
    void FillPlatformServices();
    bool LoadScreens(std::string& error);
    // Once the home page is up: the address the game was started with and the development shortcuts.
    void OnGameLoaded();
    void OpenStartAddress();
    Engine::Task<void> OpenStoryWhenIdle(int storyId);
    // Stops the embedded server and starts it again on the same port and database, reading its content
    // anew (the live preview). False with the reason in `error`.
    bool RestartServer(std::string& error);

    GameWiringOptions options_;
    std::string apiBase_;
    std::unique_ptr<Parts> parts_;
};

}  // namespace Orvanta::Desktop
