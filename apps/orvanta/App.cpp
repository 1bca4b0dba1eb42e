/*
 * Brings the desktop game up, drives its frames and takes it down again. Run calls Start, where
 * the first failure ends the chain with a text that Run prints before returning 1. After that,
 * either an automation script drives the frames and supplies the exit code, or frames tick until
 * the backend is asked to quit. Folders, clock, window and asset paths are derived from the
 * options once, during Start, and the start-up steps run last so that they find all of these
 * ready.
 */
#include "App.h"

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <sstream>

#include "Automation.h"
#include "engine/World.h"
#include "engine/backend_sdl/SdlBackend.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "json/Log.h"

namespace Orvanta::Desktop {
using namespace Orvanta::Engine;

namespace {

// nullopt means the file could not be opened; an empty file gives an empty string. Binary mode
// keeps picture bytes unchanged.
std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The log file: about 1 MB each, the three before it kept.
constexpr const char* LOG_FILE = "orvanta.log";
constexpr size_t LOG_FILE_BYTES = size_t{1024} * 1024;
constexpr size_t LOG_FILES_KEPT = 3;

}  // namespace

// For "540x960" the 'x' is at 3, so stoi must use 3 characters before it and 7 - 3 - 1 = 3 after
// it; "540x960x2" is refused because only 3 of the last 5 are used. The outputs are written on
// success only, so a refused text leaves the caller's values.
bool ParseWindowSize(const std::string& text, int& width, int& height) {
    size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size()) {
        return false;
    }
    try {
        size_t used = 0;
        int w = std::stoi(text.substr(0, x), &used);
        if (used != x) {
            return false;
        }
        int h = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1 || w < 90 || h < 160 || w > 8192 || h > 8192) {
            return false;
        }
        width = w;
        height = h;
        return true;
    } catch (const std::exception&) {
        // stoi throws on text without a number, such as "axb", and on one too large for int; both
        // count as a refusal.
        return false;
    }
}

// The callbacks keep a reference to `options`, so it must outlive the parsing of `cli`.
void App::AddOptions(CLI::App& cli, AppOptions& options) {
    cli.add_flag("--headless", options.headless, "Render offscreen with dummy audio on the fixed-step clock");
    cli.add_option("--automation", options.automation, "Drive the game with an automation script")
        ->check(CLI::ExistingFile);
    cli.add_option("--data-dir", options.dataDir,
                   "Keep every file of the game in this folder (default: the desktop's per-user folders)");
    cli.add_option_function<std::string>(
           "--window",
           [&options](const std::string& size) {
               if (!ParseWindowSize(size, options.windowWidth, options.windowHeight)) {
                   throw CLI::ValidationError("--window",
                                              "expects WIDTHxHEIGHT in whole pixels, a width from 90 to "
                                              "8192 and a height from 160 to 8192, e.g. 540x960");
               }
           },
           "Window size in pixels, WIDTHxHEIGHT")
        ->type_name("WxH");
    cli.add_option("--assets", options.assetsDir, "Folder of the packaged assets")
        ->check(CLI::ExistingDirectory);
    // Checked once every option is read, so that the order of the flags does not matter.
    cli.final_callback([&options] {
        if (options.headless && !options.automation) {
            throw CLI::ValidationError("--headless needs --automation FILE: a headless game has no player");
        }
    });
}

App::App(AppOptions options) : options_(std::move(options)) {
    if (options_.assetsDir.empty()) {
        options_.assetsDir = ORVANTA_DEFAULT_ASSETS_DIR;
    }
    if (options_.fontsDir.empty()) {
        options_.fontsDir = ORVANTA_FONTS_DIR;
    }
}

// The world is emptied while the backend still exists, and the log file closes last, so that
// messages from both can still reach it.
App::~App() {
    World::Reset();
    backend_.reset();
    Log::CloseLogFile();
}

void App::AddStartupStep(std::string name, StartupStep step) {
    steps_.emplace_back(std::move(name), std::move(step));
}

// False means the game cannot go on: no home folder, or roots that cannot be made. A log file that
// cannot be opened costs only a warning. With a data folder given, neither the environment nor an
// old folder is looked at.
bool App::PrepareFolders(std::string& error) {
    FolderMove move;
    if (!options_.dataDir.empty()) {
        folders_ = GameFolders::Inside(options_.dataDir);
    } else {
        const EnvironmentMap env = ProcessEnvironment();
        const std::filesystem::path home = HomeFolder(env);
        if (home.empty()) {
            error = "no home folder is known (HOME is not set); give --data-dir DIR";
            return false;
        }
        folders_ = GameFolders::ForDesktop(env, home);
        const std::optional<std::filesystem::path> old = OldDesktopFolder(env, home);
        move = MoveOldFolder(old, folders_);
        if (move.failed) {
            folders_ = GameFolders::Inside(*old);  // the files stay where they are, and are used there
        }
    }
    if (!MakeRoots(folders_, error)) {
        return false;
    }
    std::error_code ec;
    // The error code is not tested: if the folder is missing, opening the log file below fails and
    // gives the reason.
    std::filesystem::create_directories(folders_.log, ec);
    std::string why;
    if (!Log::OpenLogFile(folders_.log / LOG_FILE, LOG_FILE_BYTES, LOG_FILES_KEPT, &why)) {
        Log::Warning("@@@ The log file cannot be written in {}: {}", folders_.log.string(), why);
    }
    // After the log file opened, so that it keeps the line too.
    if (move.failed) {
        Log::Warning("{}", move.summary);
    } else if (move.moved) {
        Log::Info("{}", move.summary);
    }
    return true;
}

bool App::Start(std::string& error) {
    if (!PrepareFolders(error)) {
        return false;
    }
    World::Reset();
    // A script gets the fixed step even in a window, so that its frames advance game time equally
    // on a fast or a slow machine.
    if (options_.headless || options_.automation) {
        World::GetClock().UseFixedStep();
    } else {
        World::GetClock().UseRealTime();
    }
    BackendOptions backendOptions;
    backendOptions.headless = options_.headless;
    backendOptions.width = options_.windowWidth;
    backendOptions.height = options_.windowHeight;
    backendOptions.fontsDir = options_.fontsDir;
    backend_ = SdlBackend::Create(backendOptions, &error);
    if (!backend_) {
        return false;
    }
    backend_->InstallHooks();

    std::filesystem::path assets = options_.assetsDir;
    LayoutLoader::SetAssetsRoot(assets);
    SetTextureResolver([assets](const std::string& name) -> std::shared_ptr<Texture> {
        // The name as given comes first, so "bg.png" is found directly, while "bg" goes on to
        // bg.png, bg.jpg and bg.jpeg. The first file that exists decides: if it cannot be decoded
        // the result is null, and later extensions are not tried.
        for (const char* extension : {"", ".png", ".jpg", ".jpeg"}) {
            std::filesystem::path path = assets / (name + extension);
            std::error_code ignored;
            if (!std::filesystem::is_regular_file(path, ignored)) {
                continue;
            }
            auto bytes = ReadFile(path);
            std::string why;
            std::shared_ptr<Texture> texture;
            if (bytes) {
                const std::string& data = *bytes;
                texture = Texture::FromBytes(
                    std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), name, &why);
            }
            if (!texture) {
                Log::Warning("Picture \"{}\" cannot be read: {}", path.string(), why);
            }
            return texture;
        }
        Log::Warning("Picture \"{}\" not found under the assets", name);
        return nullptr;
    });

    LayoutLoadResult main = LayoutLoader::LoadFile(assets / options_.mainLayout);
    if (!main) {
        error = main.error;
        return false;
    }
    // The first step to fail ends the start; one named "server" that reports "port in use" gives
    // "server: port in use".
    for (auto& [name, step] : steps_) {
        std::string why;
        if (!step(*this, why)) {
            error = name;
            error.append(": ").append(why);
            return false;
        }
    }
    return true;
}

int App::Run() {
    std::string error;
    if (!Start(error)) {
        std::cerr << "orvanta: " << error << "\n";
        return 1;
    }
    if (options_.automation) {
        auto text = ReadFile(*options_.automation);
        if (!text) {
            std::cerr << "orvanta: cannot read " << options_.automation->string() << "\n";
            return 1;
        }
        AutomationScript script;
        if (!ParseAutomation(*text, options_.automation->filename().string(), script, error)) {
            std::cerr << "orvanta: automation " << error << "\n";
            return 1;
        }
        World::RunFrames(1);  // the first frame: Start of every component, first layout
        AutomationHooks hooks;
        hooks.screenshot = [this](const std::filesystem::path& file, std::string& why) {
            return backend_->SaveScreenshot(file, &why);
        };
        // Copied after Start, so a start-up step may still have set it.
        hooks.busy = busy_;
        int code = RunAutomation(script, hooks, error);
        if (code != 0) {
            std::cerr << "orvanta: automation failed at " << error << "\n";
        }
        // A scripted run ends here, without the focus and pause calls below.
        return code;
    }
    while (!backend_->QuitRequested()) {
        World::Tick();
        // Only a window is paced to the target rate. The wait is handed over each time, so one set
        // during the run applies from the next frame.
        if (!options_.headless) {
            backend_->WaitForNextFrame(World::GetClock().TargetFrameRate(), frameWait_);
        }
    }
    // Leaving (the window closed, the game asked to quit) goes through what going to the background does:
    // the story's state is saved and the reminders are handed to the desktop.
    World::SetApplicationFocus(false);
    World::SetApplicationPaused(true);
    return 0;
}

}  // namespace Orvanta::Desktop
