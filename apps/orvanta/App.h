#pragma once
// The desktop game: options, start-up and the frame loop around the engine.
//
// Files: with --data-dir DIR every file goes inside DIR, else into the desktop's per-user places
// (GameFolders.h); the log also goes to a file there (orvanta.log, about 1 MB, three older files kept).
//
// Start-up: the backend opens the window (or the offscreen surface), the main scene layout is loaded from
// the assets folder, then every start-up step runs in the order added (later features add theirs: the
// embedded server, --server, --example, ...), and finally the automation script, if any, drives the game;
// otherwise frames run until the window closes.
//
//   Desktop::AppOptions options;
//   CLI::App cli;  Desktop::App::AddOptions(cli, options);  /* more flags */
//   if (auto code = CommandLine::Parse(cli, argc, argv)) { return *code; }
//   Desktop::App app(options);
//   app.AddStartupStep("embedded server", [](Desktop::App& a, std::string& error) { ...; return true; });
//   app.SetFrameWait([&http](auto due) { http.DriveFrameWait(due); });  // downloads go on between frames
//   return app.Run();

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GameFolders.h"

namespace CLI {
class App;
}

namespace Orvanta::Engine {
class SdlBackend;
}

namespace Orvanta::Desktop {

struct AppOptions {
    bool headless = false;
    std::optional<std::filesystem::path> automation;
    std::filesystem::path dataDir;  // --data-dir: every file inside; empty: the desktop's places
    int windowWidth = 540;
    int windowHeight = 960;
    std::filesystem::path assetsDir;  // empty: the packaged assets of the build
    std::filesystem::path fontsDir;   // empty: the fonts copied into the build
    std::string mainLayout = "layouts/main.json";
};

class App {
public:
    using StartupStep = std::function<bool(App& app, std::string& error)>;
    // Fills the time left between two frames of a windowed run and returns at `due`, when the next frame
    // is due, or earlier when the next frame has work at once: the game's HTTP client drives its transfers
    // there and ends the wait once everything it was sent has arrived (Http::Client::DriveFrameWait).
    using FrameWait = std::function<void(std::chrono::steady_clock::time_point due)>;

    // Adds --headless, --automation FILE, --data-dir DIR, --window WxH, --assets DIR. --headless needs
    // --automation: parsing refuses it alone (a usage error).
    static void AddOptions(CLI::App& cli, AppOptions& options);

    explicit App(AppOptions options);
    ~App();

    void AddStartupStep(std::string name, StartupStep step);
    // Replaces the plain sleep between frames (empty: sleep again). May be set from a start-up step.
    void SetFrameWait(FrameWait wait) { frameWait_ = std::move(wait); }
    // Whether the game waits for the server; an automation script's waits keep to real time meanwhile.
    void SetBusy(std::function<bool()> busy) { busy_ = std::move(busy); }
    // Starts, runs and shuts down; the process exit code (0 ok, 1 failure with a message on stderr).
    int Run();

    const AppOptions& Options() const { return options_; }
    // Where the game's files go (known once Run has started; see GameFolders.h).
    const GameFolders& Folders() const { return folders_; }
    const std::filesystem::path& AssetsDir() const { return options_.assetsDir; }
    Engine::SdlBackend* Backend() const { return backend_.get(); }

private:
    bool Start(std::string& error);
    // The folders (moving the files of earlier versions to the desktop's places once) and the log file.
    bool PrepareFolders(std::string& error);

    AppOptions options_;
    GameFolders folders_;
    std::unique_ptr<Engine::SdlBackend> backend_;
    std::vector<std::pair<std::string, StartupStep>> steps_;
    FrameWait frameWait_;
    std::function<bool()> busy_;
};

// "540x960" -> 540, 960; false for anything else.
bool ParseWindowSize(const std::string& text, int& width, int& height);

}  // namespace Orvanta::Desktop
