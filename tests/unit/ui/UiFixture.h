/*
 * Builds screens, buttons and a message box by hand as scene objects, so UI tests can run without
 * layout files. SetUp puts the shared state back to its starting point and then points Services()
 * at lambdas that use this fixture's own members: lookups read the dictionary, and sounds and quit
 * requests only bump counters. The Make helpers return raw pointers to components that live in the
 * world, so a test must not delete them or use them after the world is reset. Screens made here
 * write to one shared journal, which lets a test check the order of hooks across several screens.
 */
#pragma once
// Every UI test starts from an empty world on the fixed-step clock, with a small dictionary for the fixed
// texts, recorded sounds and quit requests, and leaves a clean world behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "app/ActionEvents.h"
#include "content/ReadingComfort.h"
#include "engine/World.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "ui/BackStackManager.h"
#include "ui/CustomCanvasSceneObject.h"
#include "ui/MessageBoxScreen.h"
#include "ui/UiServices.h"

namespace Orvanta::UI::Testing {

using Engine::Handle;
using Engine::SceneObject;
using Engine::World;

// A screen whose presentation a test chooses, writing "<name>.<hook>" into a journal.
struct ScreenLook {
    int index = 0;
    AnimationStyle style = AnimationStyle::None;
    // Answers both HasOpenAnim and HasCloseAnim, so a test screen animates both ways or not at
    // all.
    bool animated = false;
    bool bottomBar = false;
    bool dontAffectBars = false;
};

// Overrides the presentation queries to answer from look at the moment of the call, so a test can
// change look on a live screen. Each lifecycle hook is noted and then passed on to the base class,
// so the normal screen behaviour still runs.
class TestScreen : public Engine::Cloneable<TestScreen, CustomCanvasSceneObject> {
public:
    ScreenLook look;
    // Borrowed, not owned. Null turns the notes off, which is the state until MakeScreen sets it.
    std::vector<std::string>* journal = nullptr;
    // Holds only the parameters of the latest init; an earlier set is overwritten.
    std::vector<std::string> lastParameters;

    bool HasOpenAnim() const override { return look.animated; }
    bool HasCloseAnim() const override { return look.animated; }
    AnimationStyle AnimateStyle() const override { return look.style; }
    bool HasBottomBar() const override { return look.bottomBar; }
    bool DontAffectBars() const override { return look.dontAffectBars; }
    int Index() const override { return look.index; }

    void OnScreenInit(const std::vector<std::string>& parameters) override {
        lastParameters = parameters;
        // Noted before the base call, so hooks that the base call sets off on other screens land
        // after this one in the journal.
        Note("Init");
        CustomCanvasSceneObject::OnScreenInit(parameters);
    }
    void OnScreenPause() override {
        Note("Pause");
        CustomCanvasSceneObject::OnScreenPause();
    }
    void OnScreenResume() override {
        Note("Resume");
        CustomCanvasSceneObject::OnScreenResume();
    }
    void OnScreenClose() override {
        Note("Close");
        CustomCanvasSceneObject::OnScreenClose();
    }

private:
    void Note(const char* hook) {
        if (journal) {
            // A screen object named "Home" that is paused adds "Home.Pause".
            journal->push_back(Name() + "." + hook);
        }
    }
};

// The story player's part for the back key.
class TestStoryScreen : public Engine::Cloneable<TestStoryScreen, TestScreen>, public GamePlayClosable {
public:
    int closedCount = 0;
    void OnGamePlayClosed() override { ++closedCount; }
};

// The service lambdas capture this, so they are valid only between SetUp and TearDown of the same
// test.
class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        World::Reset();
        Engine::EventSystem::Reset();
        ActionEvents::ClearAll();
        Helpers::ReadingComfort::ResetForTests();
        // Starts from default services, so that a handler a test does not get from the lines below
        // is at its default and not left from an earlier test.
        Services() = UiServices{};
        Services().localize = [this](std::string_view key, bool capitalize) {
            // The map is keyed by std::string and has no transparent comparator, so the view is
            // copied for the lookup. An unknown key comes back as its own text: "SETTINGS" gives
            // "SETTINGS".
            auto it = dictionary.find(std::string(key));
            std::string text = it == dictionary.end() ? std::string(key) : it->second;
            if (capitalize) {
                // Raises the whole text, not just the first letter: "YES" is found as "Yes" and
                // returned as "YES". The unsigned char parameter matters because std::toupper is
                // undefined for negative values, which bytes of UTF-8 text can be as plain char.
                std::transform(text.begin(), text.end(), text.begin(),
                               [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            }
            return text;
        };
        Services().buttonSound = [this] { ++sounds; };
        Services().quitApplication = [this] { ++quits; };
    }
    void TearDown() override {
        // The world goes first, while the service lambdas still point at a live fixture.
        World::Reset();
        Engine::EventSystem::Reset();
        ActionEvents::ClearAll();
        Helpers::ReadingComfort::ResetForTests();
        // Drops the lambdas that hold this before the fixture is destroyed; otherwise the global
        // services would call into a dead object.
        Services() = UiServices{};
    }

    // The transition blocker of the main scene.
    SceneObject* MakeBlocker() {
        SceneObject* blocker = World::CreateObject("UIBlockerForScreenTransitions-Canvas");
        blocker->AddComponent<Engine::RectTransform>();
        // Far above the message box canvas, which MakeMessageBox puts at 100.
        blocker->AddComponent<Engine::Canvas>()->sortOrder = 1000;
        blocker->SetActive(false);
        return blocker;
    }

    // A screen canvas with an opacity group and one child panel (the animating part), inactive.
    template <class T = TestScreen>
    T* MakeScreen(const std::string& name, ScreenLook look = {}) {
        SceneObject* root = World::CreateObject(name);
        root->AddComponent<Engine::RectTransform>();
        root->AddComponent<Engine::Canvas>();
        root->AddComponent<Engine::CanvasGroup>();
        SceneObject* panel = root->CreateChild("Panel");
        panel->AddComponent<Engine::RectTransform>()->Stretch();
        T* screen = root->AddComponent<T>();
        // Set after AddComponent returns, so code that runs while the component is being added
        // still sees the default look and a null journal.
        screen->look = look;
        screen->journal = &journal;
        root->SetActive(false);
        return screen;
    }

    static Engine::Text* AddText(SceneObject* parent, const std::string& name) {
        SceneObject* o = parent->CreateChild(name);
        o->AddComponent<Engine::RectTransform>();
        return o->AddComponent<Engine::Text>();
    }

    // Writes the new label through the last argument without a check, so it must not be null.
    static Engine::Button* AddButton(SceneObject* parent, const std::string& name, Engine::Text** label) {
        SceneObject* o = parent->CreateChild(name);
        o->AddComponent<Engine::RectTransform>();
        o->AddComponent<Engine::Image>();
        auto* button = o->AddComponent<Engine::Button>();
        *label = AddText(o, "Label");
        return button;
    }

    // The message box overlay: [0] backdrop, [1] panel with title, message and the two buttons.
    MessageBoxScreen* MakeMessageBox() {
        SceneObject* root = World::CreateObject("MessageBox-Canvas");
        // Kept inactive while it is built, so the text and button fields are filled in before the
        // box wakes on the last SetActive.
        root->SetActive(false);
        root->AddComponent<Engine::RectTransform>();
        root->AddComponent<Engine::Canvas>()->sortOrder = 100;
        root->AddComponent<Engine::CanvasGroup>();
        SceneObject* backdrop = root->CreateChild("Backdrop");
        backdrop->AddComponent<Engine::RectTransform>()->Stretch();
        SceneObject* panel = root->CreateChild("Panel");
        panel->AddComponent<Engine::RectTransform>();
        auto* box = root->AddComponent<MessageBoxScreen>();
        box->txtTitle = AddText(panel, "Title");
        box->txtMessage = AddText(panel, "Message");
        // Reused for both buttons: each AddButton overwrites it, so it is copied to txtYes before
        // the No button is made.
        Engine::Text* label = nullptr;
        box->btnYes = AddButton(panel, "Yes", &label);
        box->txtYes = label;
        box->btnNo = AddButton(panel, "No", &label);
        box->txtNo = label;
        root->SetActive(true);  // wakes: registers and hides itself
        return box;
    }

    // The back key goes down for one frame (set in that frame's input phase, after anything that clears
    // the previous frame's keys).
    static void PressBack() {
        Engine::HookId hook = World::AddPhaseHook(Engine::Phase::Input,
                                                  [] { Engine::EventSystem::KeyDown(Engine::Key::Back); });
        World::RunFrames(1);
        // Without this the hook would press the key again on every later frame.
        World::RemovePhaseHook(hook);
        // Ends the press now, so checks made after this call do not still see the key down.
        Engine::EventSystem::BeginFrame();
    }

    // Read at each lookup, so entries a test adds or changes count from the next lookup on.
    std::map<std::string, std::string> dictionary{{"CONFIRMATION", "Confirmation"},
                                                  {"YES", "Yes"},
                                                  {"NO", "No"},
                                                  {"OK", "Ok"},
                                                  {"EXIT_APP_TITLE", "Leave the game?"},
                                                  {"EXIT_APP_TEXT", "Your progress is saved."},
                                                  {"BACK", "Back"}};
    std::vector<std::string> journal;
    int sounds = 0;
    int quits = 0;
};

}  // namespace Orvanta::UI::Testing
