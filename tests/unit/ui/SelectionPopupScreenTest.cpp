/*
 * Tests the popup that offers a list of choices and reports the id of the chosen one. Display
 * copies an inactive row template once per item, selects the starting row and opens the popup as a
 * modal over the current scene. A tap on a row or the OK button confirms and passes the id to the
 * callback, while cancel runs its own callback, and both take the modal off the back stack. The
 * toggle group keeps the rows exclusive, and their colours follow the toggles. The fixture builds
 * the whole popup by hand and pushes a home screen first, so that there is a scene for the modal
 * to open over.
 */
#include <gmock/gmock.h>

#include "UiFixture.h"
#include "app/Config.h"
#include "ui/SelectionPopupScreen.h"

namespace Orvanta::UI::Testing {
namespace {

using ::testing::ElementsAre;

class SelectionPopupTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        MakeBlocker();
        home = MakeScreen("Home");
        BackStackManager::Instance().PushScene(home, true);
        popup = MakePopup();
    }

    // Canvas > Panel (title, list) and an inactive row template: Row > [0] Toggle (plate), Title, Icon.
    SelectionPopupScreen* MakePopup() {
        SceneObject* root = World::CreateObject("SelectionPopup-Canvas");
        // Kept inactive while it is built, so that the screen component wakes at the end with its
        // title, group, list and template already set.
        root->SetActive(false);
        root->AddComponent<Engine::RectTransform>();
        root->AddComponent<Engine::Canvas>();
        root->AddComponent<Engine::CanvasGroup>();
        auto* group = root->AddComponent<Engine::ToggleGroup>();
        SceneObject* panel = root->CreateChild("Panel");
        panel->AddComponent<Engine::RectTransform>();
        Engine::Text* title = AddText(panel, "Title");
        SceneObject* list = panel->CreateChild("List");
        list->AddComponent<Engine::RectTransform>();

        // The template hangs from the panel and not from the list, so the list's child count is
        // the number of rows.
        SceneObject* row = panel->CreateChild("Row");
        row->SetActive(false);
        row->AddComponent<Engine::RectTransform>();
        auto* view = row->AddComponent<SelectionItemView>();
        // Has to be the first child of the row: the popup writes the item's id into the name of
        // child 0, and the tests read it there.
        SceneObject* toggleObject = row->CreateChild("Toggle");
        toggleObject->AddComponent<Engine::RectTransform>();
        view->toggleBG = toggleObject->AddComponent<Engine::Image>();
        view->toggle = toggleObject->AddComponent<SelectionToggle>();
        view->txtTitle = AddText(row, "Title");
        SceneObject* icon = row->CreateChild("Icon");
        icon->AddComponent<Engine::RectTransform>();
        view->imgIcon = icon->AddComponent<Engine::Image>();

        auto* screen = root->AddComponent<SelectionPopupScreen>();
        screen->titleTxt = title;
        screen->toggleGroup = group;
        screen->contentParent = list;
        screen->itemTemplate = row;
        root->SetActive(true);  // registers and hides itself
        return screen;
    }

    std::vector<SelectionItemView*> Rows() const { return popup->Items(); }
    static bool IsOn(SelectionItemView* v) { return v->toggle->IsOn(); }

    TestScreen* home = nullptr;
    SelectionPopupScreen* popup = nullptr;
    // Ids in the order in which they were reported; a second entry would mean a double
    // confirmation.
    std::vector<std::string> picked;
    int cancels = 0;
};

TEST_F(SelectionPopupTest, RegistersHiddenAndOpensAsAModalOfTheScene) {
    EXPECT_EQ(SelectionPopupScreen::Instance(), popup);
    EXPECT_FALSE(popup->GetSceneObject().ActiveSelf());

    // An empty callback is accepted, here and in the other tests that just look at the list.
    popup->Display("Language", std::vector<std::string>{"English", "Français"}, 0, {});

    EXPECT_TRUE(popup->GetSceneObject().ActiveSelf());
    EXPECT_EQ(popup->titleTxt->GetText(), "Language");
    EXPECT_EQ(popup->GetCanvas()->sortOrder, 21);
    EXPECT_TRUE(BackStackManager::Instance().HasModalOpen());
}

TEST_F(SelectionPopupTest, TextListConfirmedWithoutAChangeReportsTheSelectedIndex) {
    // Plain texts carry no ids, so the position serves as one: index 1 is reported as the string
    // "1".
    popup->Display("Language", std::vector<std::string>{"English", "Français"}, 1,
                   [this](const std::string& id) { picked.push_back(id); });

    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->GetSceneObject().Child(0)->Name(), "0");
    EXPECT_EQ(rows[1]->txtTitle->GetText(), "Français");
    EXPECT_FALSE(IsOn(rows[0]));
    EXPECT_TRUE(IsOn(rows[1]));
    EXPECT_FALSE(rows[0]->imgIcon->GetSceneObject().ActiveSelf());  // no icons in a text list

    popup->OnOkClickEvent();
    popup->OnOkClickEvent();  // a second tap while it closes

    EXPECT_THAT(picked, ElementsAre("1"));
    EXPECT_EQ(sounds, 1);
    // The modal leaves the stack at once, while the object stays active until its closing
    // animation has run.
    EXPECT_FALSE(BackStackManager::Instance().HasModalOpen());
    World::RunFor(CustomCanvasSceneObject::ANIMATE_TIME);
    EXPECT_FALSE(popup->GetSceneObject().ActiveSelf());
}

TEST_F(SelectionPopupTest, ATapOnAnItemChoosesItAndConfirmsAtOnce) {
    // One item without an icon and one with, since the icon object is switched on per row.
    std::vector<SelectionItem> items{
        {"en-US", "English", nullptr},
        {"fr-FR", "Français", std::make_shared<Engine::Sprite>(Engine::SpriteDef{})}};
    popup->Display("Language", items, 0, [this](const std::string& id) { picked.push_back(id); });
    auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[1]->imgIcon->GetSceneObject().ActiveSelf());
    EXPECT_EQ(rows[1]->GetSceneObject().Child(0)->Name(), "fr-FR");

    // No OnOkClickEvent follows: the tap alone selects the row and confirms it.
    rows[1]->toggle->OnPointerClick({});

    EXPECT_FALSE(IsOn(rows[0]));
    EXPECT_THAT(picked, ElementsAre("fr-FR"));
}

TEST_F(SelectionPopupTest, CancelAndAConfirmationWithNothingChosenOnlyClose) {
    // -1 starts with no row selected. OK then closes without calling either callback; the count of
    // one cancel further down includes this first round.
    popup->Display(
        "Language", std::vector<std::string>{"English"}, -1,
        [this](const std::string& id) { picked.push_back(id); }, [this] { ++cancels; });
    popup->OnOkClickEvent();
    EXPECT_TRUE(picked.empty());
    EXPECT_FALSE(BackStackManager::Instance().HasModalOpen());

    popup->Display(
        "Language", std::vector<std::string>{"English"}, 0,
        [this](const std::string& id) { picked.push_back(id); }, [this] { ++cancels; });
    popup->OnCancelClickEvent();
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(picked.empty());
    EXPECT_FALSE(BackStackManager::Instance().HasModalOpen());
}

TEST_F(SelectionPopupTest, DisplayReplacesThePreviousList) {
    popup->Display("A", std::vector<std::string>{"1", "2", "3"}, 0, {});
    popup->OnCancelClickEvent();
    popup->Display("B", std::vector<std::string>{"x"}, 0, {});
    // The frame lets the rows of the first list, three of them, finish being destroyed before the
    // children are counted.
    World::RunFrames(1);
    EXPECT_EQ(popup->contentParent->ChildCount(), 1u);
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(SelectionPopupTest, RowColoursFollowTheToggleAndKeepTheLayoutsWithoutConfiguredKeys) {
    SelectionItemView* templateView = popup->itemTemplate->GetComponent<SelectionItemView>();
    // Colours are given to the template before Display, because the rows are copies and take their
    // resting colours from it.
    templateView->toggleBG->SetColor({1, 1, 1, 1});
    templateView->txtTitle->SetColor({0.2f, 0.2f, 0.2f, 1});
    templateView->selectedTitle = {1, 1, 1, 1};

    popup->Display("Language", std::vector<std::string>{"English", "Français"}, 0, {});
    auto rows = Rows();
    const Engine::Color accent = Config::GetColor("ui-color");
    EXPECT_EQ(rows[0]->toggleBG->GetColor(), accent);
    EXPECT_EQ(rows[0]->txtTitle->GetColor(), (Engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(rows[1]->toggleBG->GetColor(), (Engine::Color{1, 1, 1, 1}));

    // Switched by code and not by a tap, so the recolouring has to hang on the toggle's value. The
    // first row gets back its white plate and 0.2 grey title, which it must have remembered before
    // it was tinted.
    rows[1]->toggle->SetIsOn(true);  // the group turns the first one off
    EXPECT_EQ(rows[0]->toggleBG->GetColor(), (Engine::Color{1, 1, 1, 1}));
    EXPECT_EQ(rows[0]->txtTitle->GetColor(), (Engine::Color{0.2f, 0.2f, 0.2f, 1}));
    EXPECT_EQ(rows[1]->toggleBG->GetColor(), accent);
}

}  // namespace
}  // namespace Orvanta::UI::Testing
