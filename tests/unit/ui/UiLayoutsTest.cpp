// Every layout of the UI framework loads, and what it builds works as the components expect.

#include <gtest/gtest.h>

#include <filesystem>

#include "UiFixture.h"
#include "content/LocalizedLabel.h"
#include "engine/layout/LayoutLoader.h"
#include "ui/LoadingPanel.h"
#include "ui/SelectionPopupScreen.h"
#include "ui/UiComponents.h"

namespace Orvanta::UI::Testing {
namespace {

// The build must define ORVANTA_TEST_ASSETS_DIR as a string with the assets folder.
const std::filesystem::path LAYOUTS = std::filesystem::path(ORVANTA_TEST_ASSETS_DIR) / "layouts" / "ui";

class UiLayoutsTest : public UiTest {
protected:
    void SetUp() override {
        // The base resets come first, so registration happens on the clean state.
        UiTest::SetUp();
        // Must precede any load, because the layouts name UI components that the loader has to
        // know.
        RegisterUiComponents();
    }
    // Returns the root, which can be null after a failed load. The check is an EXPECT because
    // ASSERT macros return without a value and do not compile in a function that returns one;
    // callers that need the root assert on it themselves.
    static SceneObject* Load(const std::string& file) {
        Engine::LayoutLoadResult result = Engine::LayoutLoader::LoadFile(LAYOUTS / file);
        EXPECT_TRUE(result) << result.error;
        return result.root;
    }
};

// Loads the files one after another into the same world without a reset between them, in whatever
// order the directory iterator gives. Subfolders are not searched.
TEST_F(UiLayoutsTest, EveryLayoutLoads) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LAYOUTS)) {
        if (entry.path().extension() == ".json") {
            Engine::LayoutLoadResult result = Engine::LayoutLoader::LoadFile(entry.path());
            EXPECT_TRUE(result) << result.error;
            ++count;
        }
    }
    // Guards against passing on an empty or wrong folder, where the loop would check nothing.
    EXPECT_GE(count, 4);
}

TEST_F(UiLayoutsTest, TheLoadedMessageBoxAsksAndAnswers) {
    Load("message_box.json");
    World::RunFrames(1);
    MessageBoxScreen* box = MessageBoxScreen::Instance();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->GetSceneObject().ActiveSelf());

    // A value neither check expects, so a callback that never ran cannot look like a Yes.
    int answer = -1;
    // The empty title is replaced by the localized default, which the fixture's dictionary turns
    // into "Confirmation".
    MessageBoxScreen::ShowDialogYesNo("", "Sure?", [&](int a) { answer = a; });
    // Lets the fade run its full length on the fixed-step clock before the button is used.
    World::RunFor(MessageBoxScreen::FADE_TIME);
    EXPECT_EQ(box->animatingTransform->GetSceneObject().Name(), "Panel");
    EXPECT_EQ(box->txtTitle->GetText(), "Confirmation");
    box->btnYes->onClick.Invoke();
    EXPECT_EQ(answer, 1);
}

// A second copy of a single-instance screen destroys itself as it wakes; the load says so, and the first
// copy stays the one that answers.
TEST_F(UiLayoutsTest, ASecondMessageBoxLoadedGivesNoRootAndTheFirstStays) {
    SceneObject* first = Load("message_box.json");
    ASSERT_NE(first, nullptr);
    // Calls the loader directly, since Load would record the expected error as a test failure.
    Engine::LayoutLoadResult second = Engine::LayoutLoader::LoadFile(LAYOUTS / "message_box.json");
    EXPECT_FALSE(second);
    EXPECT_NE(second.error.find("destroyed itself"), std::string::npos) << second.error;
    World::RunFrames(1);
    MessageBoxScreen* box = MessageBoxScreen::Instance();
    ASSERT_NE(box, nullptr);
    // Compares addresses, because both copies come from the same file and would share a name.
    EXPECT_EQ(&box->GetSceneObject(), first);
    int answer = -1;
    MessageBoxScreen::ShowDialogOK("", "Done", [&](int a) { answer = a; });
    World::RunFor(MessageBoxScreen::FADE_TIME);
    // The OK dialog is answered through the Yes button and reports 1, as a Yes does.
    box->btnYes->onClick.Invoke();
    EXPECT_EQ(answer, 1);
}

// A layout can hold localized labels: by key, or as a "!!" template in the element's text (read as the
// label wakes, whatever order the layout lists the two components in).
TEST_F(UiLayoutsTest, ALayoutHoldsLocalizedLabels) {
    // No frame is run after the load, so the checks below see what the labels did while loading.
    Engine::LayoutLoadResult loaded =
        Engine::LayoutLoader::LoadText(R"({"root": {"name": "Labels", "rect": {},
        "children": [
          {"name": "Title", "components": {"LocalizedLabel": {"localizedKey": "SETTINGS", "shouldCapitalize": false},
                                           "Text": {"text": "Settings"}}},
          {"name": "Greeting", "components": {"LocalizedLabel": {}, "Text": {"text": "!!Hello $$USER_NAME$$"}}}]}})",
                                       "labels.json");
    ASSERT_TRUE(loaded) << loaded.error;
    auto* title = loaded.root->Find("Title")->GetComponent<Localization::LocalizedLabel>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->localizedKey, "SETTINGS");
    EXPECT_FALSE(title->shouldCapitalize);
    EXPECT_FALSE(title->stringParseTranslation);
    auto* greeting = loaded.root->Find("Greeting")->GetComponent<Localization::LocalizedLabel>();
    ASSERT_NE(greeting, nullptr);
    // The empty LocalizedLabel takes its template from the Text beside it: "!!" switches the flag
    // on and is cut off, while the $$USER_NAME$$ token stays unresolved in the stored text.
    EXPECT_TRUE(greeting->stringParseTranslation);
    EXPECT_EQ(greeting->stringParseText, "Hello $$USER_NAME$$");
}

TEST_F(UiLayoutsTest, TheLoadedSelectionPopupFillsItsListFromTheTemplate) {
    MakeBlocker();
    // Gives the popup a screen to open over.
    BackStackManager::Instance().PushScene(MakeScreen("Home"), true);
    Load("selection_popup.json");
    SelectionPopupScreen* popup = SelectionPopupScreen::Instance();
    ASSERT_NE(popup, nullptr);
    std::string picked;
    popup->Display("Language", std::vector<std::string>{"English", "Français"}, 0,
                   [&](const std::string& id) { picked = id; });
    // Waits out the opening animation, then runs one more frame before the rows are read.
    World::RunFor(CustomCanvasSceneObject::ANIMATE_TIME);
    World::RunFrames(1);

    auto rows = popup->Items();
    // An ASSERT, because rows[1] below would read past the end of a shorter list.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(World::Find("SelectionPopup-Canvas/Panel/List/Row-1/1"), nullptr);
    rows[1]->toggle->OnPointerClick({});
    // With plain strings the id is the entry's index as text, so the second row, "Français",
    // reports "1".
    EXPECT_EQ(picked, "1");

    popup->Display("Again", std::vector<std::string>{"A"}, 0, {});  // the template is still there
    World::RunFrames(1);
    // One row, not three: the second Display replaces the earlier rows instead of adding to them.
    EXPECT_EQ(popup->Items().size(), 1u);
}

TEST_F(UiLayoutsTest, TheLoadedLoadingPanelStartsQuietAndShowsTheNotice) {
    Load("loading_panel.json");
    World::RunFrames(1);
    LoadingPanel* panel = LoadingPanel::Instance();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->IsErrorNetworkShown());
    // The splash background must be off after loading too, not just the network notice.
    EXPECT_FALSE(panel->imgSplashBackground->ActiveSelf());
    panel->ShowErrorNetwork();
    EXPECT_TRUE(panel->IsErrorNetworkShown());
}

}  // namespace
}  // namespace Orvanta::UI::Testing
