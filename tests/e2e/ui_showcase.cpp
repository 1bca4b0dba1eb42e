// The desktop game over a test scene of the UI framework's dialogs and widgets, for the headless
// automation (tests/e2e/ui_dialogs.txt): the scene's buttons open a yes/no box, the selection pop-up and
// the network-error notice.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "App.h"
#include "app/Config.h"
#include "content/ContentHost.h"
#include "content/LocalizationManager.h"
#include "engine/World.h"
#include "engine/layout/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "json/CommandLine.h"
#include "json/Log.h"
#include "ui/BackStackManager.h"
#include "ui/LoadingPanel.h"
#include "ui/MessageBoxScreen.h"
#include "ui/SelectionPopupScreen.h"
#include "ui/UiComponents.h"
#include "ui/UiServices.h"

namespace {

using namespace Orvanta;

// Registers itself on waking, which is how Wire later finds it through ScreenInstance.
class ShowcaseScreen : public Engine::Cloneable<ShowcaseScreen, UI::CustomCanvasSceneObject> {
protected:
    void Awake() override { UI::ScreenInstance<ShowcaseScreen>::Register(this); }
};

// Returns nullptr for a missing element and leaves its path in the error. Wire looks up all four
// before it checks them, so with Ask and Fail both missing the message names Fail, the later one.
Engine::SceneObject* Require(const std::string& path, std::string& error) {
    Engine::SceneObject* o = Engine::World::Find(path);
    if (!o) {
        error = "missing element " + path;
    }
    return o;
}

// The start-up step: sets the hooks, connects the buttons, checks that the screens are there and
// then opens the page. On failure it returns false with the reason in the error.
bool Wire(Desktop::App& app, std::string& error) {
    Helpers::Host().packagedRoot = app.AssetsDir();
    Localization::LocalizationManager::Instance().LoadStreamingAssetsDictionary();
    // A hook that does nothing is still a set hook, so PlayButtonSound calls it and never reaches
    // the audio manager. Left empty, it would fall back to that manager.
    UI::Services().buttonSound = [] {};
    // Only logs the choice, so the scene keeps running after the player agrees to quit.
    UI::Services().quitApplication = [] { Log::Info("The player chose to quit"); };

    const std::string actions = "Main/Showcase-Canvas/Page/Actions/";
    Engine::SceneObject* ask = Require(actions + "Ask", error);
    Engine::SceneObject* choose = Require(actions + "Choose", error);
    Engine::SceneObject* fail = Require(actions + "Fail", error);
    Engine::SceneObject* result = Require(actions + "Result", error);
    if (!ask || !choose || !fail || !result) {
        return false;
    }
    // Answers arrive long after this function has returned, so the callbacks share a handle and
    // check it before writing to the label.
    Engine::Handle<Engine::Text> label = result->GetComponent<Engine::Text>();
    ask->GetComponent<Engine::Button>()->onClick.AddListener([label] {
        UI::MessageBoxScreen::ShowDialogYesNo(
            "Leave the chapter?", "Your choices so far are saved on the server.", [label](int answer) {
                if (label) {
                    label->SetText("Answer: " + std::to_string(answer));
                }
            });
    });
    choose->GetComponent<Engine::Button>()->onClick.AddListener([label] {
        std::vector<UI::SelectionItem> languages{{"en-US", "English", nullptr},
                                                 {"fr-FR", "Français", nullptr},
                                                 {"de-DE", "Deutsch", nullptr},
                                                 {"it-IT", "Italiano", nullptr},
                                                 {"es-ES", "Español", nullptr}};
        // The callback writes the id it receives to the label unchanged, so the automation can
        // read the choice there.
        UI::SelectionPopupScreen::Instance()->Display("Language", languages, 0,
                                                      [label](const std::string& id) {
                                                          if (label) {
                                                              label->SetText("Chosen: " + id);
                                                          }
                                                      });
    });
    fail->GetComponent<Engine::Button>()->onClick.AddListener(
        [] { UI::LoadingPanel::Instance()->ShowErrorNetwork(); });

    auto* screen = UI::ScreenInstance<ShowcaseScreen>::Instance();
    // The button listeners use the pop-up and the loading panel without a check of their own and
    // rely on this one. A screen left out of the layout stops the start here instead of failing at
    // a click.
    if (!screen || !UI::SelectionPopupScreen::Instance() || !UI::LoadingPanel::Instance() ||
        !UI::MessageBoxScreen::Instance()) {
        error = "a screen of the test scene did not register";
        return false;
    }
    // Comes last, when the buttons are connected and the screen is known to exist.
    UI::BackStackManager::Instance().PushScene(screen, true);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Desktop::AppOptions options;
    CLI::App cli("The UI framework's dialogs over a test scene");
    Desktop::App::AddOptions(cli, options);
    std::filesystem::path scene;
    cli.add_option("--scene", scene, "The test scene layout")->required()->check(CLI::ExistingFile);
    if (auto code = Orvanta::CommandLine::Parse(cli, argc, argv)) {
        return *code;
    }
    // Made absolute at once, so the path no longer depends on the working directory.
    options.mainLayout = std::filesystem::absolute(scene).string();

    // The framework's components and the test screen are registered before the App is built, since
    // the scene layout refers to them by name.
    UI::RegisterUiComponents();
    Engine::ComponentRegistry::Define<ShowcaseScreen>("ShowcaseScreen");

    Desktop::App app(options);
    app.AddStartupStep("ui showcase", Wire);
    return app.Run();
}
