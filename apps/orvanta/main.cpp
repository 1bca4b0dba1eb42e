// The desktop game. Flags: see App::AddOptions and GameWiring::AddOptions. Exit codes: 0 success, 1 failure
// (start-up, automation), 2 a usage error.
#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>

#include "App.h"
#include "GameWiring.h"
#include "engine/World.h"
#include "engine/backend_sdl/SdlBackend.h"
#include "json/CommandLine.h"
#include "platform/http/Http.h"

int main(int argc, char** argv) {
    using namespace Orvanta::Desktop;
    AppOptions options;
    GameWiringOptions game;
    CLI::App cli{"Orvanta: chapter-based interactive stories"};
    App::AddOptions(cli, options);
    GameWiring::AddOptions(cli, game);
    if (auto code = Orvanta::CommandLine::Parse(cli, argc, argv)) {
        return *code;
    }
    GameWiring::RegisterComponents();  // before the main layout loads
    App app(options);
    std::unique_ptr<GameWiring> wiring;
    app.AddStartupStep("game", [&](App& a, std::string& error) {
        game.folders = a.Folders();
        game.assetsDir = a.AssetsDir();
        game.headless = a.Options().headless;
        game.raiseWindow = [&a] {
            if (a.Backend() != nullptr) {
                a.Backend()->RaiseWindow();
            }
        };
        wiring = std::make_unique<GameWiring>(game);
        Orvanta::Engine::World::AddPhaseHook(Orvanta::Engine::Phase::EndOfFrame, [&a, &wiring] {
            if (wiring && wiring->QuitRequested() && a.Backend() != nullptr) {
                a.Backend()->RequestQuit();
            }
        });
        if (!wiring->Start(error)) {
            return false;
        }
        // Downloads go on between frames: the rest of each frame is spent waiting on the client's sockets.
        a.SetFrameWait([&wiring](std::chrono::steady_clock::time_point due) {
            wiring->HttpClient().DriveFrameWait(due);
        });
        a.SetBusy([&wiring] { return wiring->WaitsForServer(); });
        return true;
    });
    const int code = app.Run();
    wiring.reset();
    return code;
}
