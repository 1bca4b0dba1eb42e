// The home page built from its layout: filling from the home record, the cover, read and restart into the
// chapter title screen, refreshes; the placeholder pages; the dynamic buttons' hooks of the screens.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppData.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/LayoutGroup.h"
#include "screens/ScreensComponents.h"
#include "screens/ScreensConnections.h"
#include "screens/book_display/BookDisplayScreen.h"
#include "screens/placeholder/PlaceholderPageScreen.h"
#include "story_views/StoryViewComponents.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/title/ChapterTitleCanvas.h"
#include "ui/UiComponents.h"
#include "unit/screens/ScreenPictures.h"
#include "unit/ui/UiFixture.h"

namespace Orvanta::Screens {
namespace {

using Engine::SceneObject;
using Engine::World;
using Story::ChapterTitleCanvas;

std::filesystem::path Layouts() {
    return std::filesystem::path(ORVANTA_TEST_ASSETS_DIR) / "layouts" / "screens";
}

using Testing::FakePictures;
using Testing::Picture;

// Builds the home page from its real layout file, with a message box and a hand-made chapter title
// screen beside it. Pictures, chapter requests and the home record are faked, so a test changes
// the record, clicks, and then reads the texts, the recorded requests and the scene stack.
class BookDisplayTest : public UI::Testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The component types are registered before the layout is loaded, because the file creates
        // its components through them.
        UI::RegisterUiComponents();
        Story::RegisterStoryViewComponents();
        RegisterScreenComponents();
        // The service keeps a pointer to a member of the fixture, which is why TearDown clears it
        // again.
        Story::SetPictures(&pictures);
        dictionary.insert({{"RESTART_TITLE", "Start over?"},
                           {"RESTART_TEXT", "Your choices will be forgotten."},
                           {"READ_BUTTON", "Read"},
                           {"CONTINUE_BUTTON", "Continue"},
                           {"RESTART_CHAPTER", "Restart chapter"},
                           {"RESTART_STORY", "Restart story"},
                           {"LOGIN_CANCEL", "Cancel"},
                           {"NEWS_TITLE", "More stories"},
                           {"SETTINGS_TITLE", "Settings"},
                           {"PAGE_NOT_READY", "Not in this version yet."}});
        // The connections are static and outlive a test, so they are emptied before the few needed
        // here are set; otherwise a hook from an earlier test could still point at its dead
        // fixture.
        ChapterTitleCanvas::Connections() = {};
        // Records the request and drops the answer callback, so a chapter request in these tests
        // stays unanswered and the title screen keeps the values it was pushed with.
        ChapterTitleCanvas::Connections().sendChapterRequest =
            [this](const std::string& uri, Story::ServerAnswer) { uris.push_back(uri); };
        // One built-in cover exists, found by the file name of the image address without its
        // extension: covers/night_shift.jpg gives AssetCache/StoryImages/night_shift. Other
        // addresses get null here and lead to a download.
        ChapterTitleCanvas::Connections().builtInCover = [](const std::string& path) {
            return path == "AssetCache/StoryImages/night_shift" ? Picture(800, 1600) : nullptr;
        };
        UI::DynamicButtonActions::Connections() = {};
        // Installs the real hooks, so that a dynamic button's action runs through the screens' own
        // code.
        ConnectDynamicButtons();
        MakeBlocker();
        box = MakeMessageBox();
        title = MakeTitleScreen();
        Engine::LayoutLoadResult result = Engine::LayoutLoader::LoadFile(Layouts() / "book_display.json");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use home
        // without checking it again.
        ASSERT_TRUE(result) << result.error;
        home = BookDisplayScreen::Instance();
        ASSERT_NE(home, nullptr);
        SetStory(STORY);
    }
    void TearDown() override {
        Story::SetPictures(nullptr);
        ChapterTitleCanvas::Connections() = {};
        UI::DynamicButtonActions::Connections() = {};
        UiTest::TearDown();
    }

    // Built by hand with just the texts and the image that the tests read, so these tests do not
    // depend on a layout for that screen.
    ChapterTitleCanvas* MakeTitleScreen() {
        SceneObject* root = World::CreateObject("ChapterTitle-Canvas");
        root->AddComponent<Engine::RectTransform>();
        root->AddComponent<Engine::Canvas>();
        root->AddComponent<Engine::CanvasGroup>();
        root->CreateChild("Content")->AddComponent<Engine::RectTransform>()->Stretch();
        auto* screen = root->AddComponent<ChapterTitleCanvas>();
        screen->txtGameTitle = AddText(root, "Game");
        screen->txtChapterTitle = AddText(root, "Chapter");
        SceneObject* cover = root->CreateChild("Cover");
        cover->AddComponent<Engine::RectTransform>();
        screen->imgBackground = cover->AddComponent<Engine::Image>();
        return screen;
    }

    // Wraps the story in the record of the default screen; an empty string leaves a home record
    // without a story. The text must be valid JSON, since the parse result is dereferenced
    // unchecked.
    void SetStory(const std::string& storyJson) {
        const std::string story = storyJson.empty() ? "" : R"(, "story": )" + storyJson;
        appData = Json::Read<AppData::Payload>(
            *Json::Parse<Json::Ordered>(R"({"screens": {"default": {"title": "Home")" + story + "}}}"));
        // The service returns the address of the member, so a later SetStory changes what the page
        // reads next but does not refresh it. A test has to call Init or show the page again.
        UI::Services().appData = [this] { return &appData; };
    }
    // Replaces the whole stack, so home is its only scene whatever was pushed before. Twice the
    // animation time lets the opening finish before the test looks or clicks.
    void ShowHome() {
        UI::BackStackManager::Instance().ReplaceAllScenes(home);
        World::RunFor(UI::CustomCanvasSceneObject::ANIMATE_TIME * 2);
    }
    // Invokes the handler directly, without pointer input, so a button can be clicked even while
    // its menu is closed. The ASSERT returns before a missing button would be used.
    static void Click(const Engine::Handle<Engine::Button>& button) {
        ASSERT_TRUE(button);
        button->onClick.Invoke();
    }
    static bool EndsWith(const std::string& s, const std::string& end) {
        // The length is compared first, because the unsigned subtraction would wrap around for a
        // text shorter than the ending.
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }

    // The ids reappear in the expected addresses: 12 in story/12/play and 345 in
    // story/12/chapters/345/restart. The value of "button" is a dictionary key, so the page shows
    // "Continue" for it.
    static constexpr const char* STORY = R"({"id": 12, "title": "Night Shift", "season": "Season 1",
        "chapter_id": 345, "chapter": "Wrong Number", "excerpt": "The phone rings at 3 a.m.",
        "image": "https://cdn.example/covers/night_shift.jpg", "button": "CONTINUE_BUTTON",
        "buttons": {"align": "horizontal", "items": [{"title": "Play", "actions": [{"name": "launchStory"}]}]}})";

    // Downloads come out at 600 by 900, a ratio of about 0.67, so they cannot be mistaken for the
    // built-in cover with 0.5.
    FakePictures pictures{600, 900};
    AppData::Payload appData;
    std::vector<std::string> uris;
    // These three point at components that live in the world and are not owned by the fixture.
    UI::MessageBoxScreen* box = nullptr;
    ChapterTitleCanvas* title = nullptr;
    BookDisplayScreen* home = nullptr;
};

TEST_F(BookDisplayTest, TheLoadedPageFillsFromTheRecordWithTheBuiltInCoverAndNoDownload) {
    // Loading alone does not show the page; it is still inactive, and showing it is what fills the
    // texts.
    EXPECT_FALSE(home->GetSceneObject().ActiveSelf());
    ShowHome();
    EXPECT_EQ(home->txtTitle->GetText(), "Night Shift");
    EXPECT_EQ(home->txtSeason->GetText(), "Season 1");
    EXPECT_EQ(home->txtChapter->GetText(), "Wrong Number");
    EXPECT_EQ(home->txtDescription->GetText(), "The phone rings at 3 a.m.");
    EXPECT_EQ(home->txtRead->GetText(), "Continue");
    EXPECT_EQ(home->txtRestartChapter->GetText(), "Restart chapter");
    EXPECT_EQ(home->txtRestartCancel->GetText(), "Cancel");
    EXPECT_FALSE(home->restartPopup->ActiveSelf());

    EXPECT_TRUE(pictures.fetches.empty());
    ASSERT_NE(home->imgCover->sprite, nullptr);
    EXPECT_EQ(home->imgCover->sprite->Width(), 800);
    // 800 by 1600 gives 0.5: the fitter takes its ratio from the picture and not from the layout.
    EXPECT_FLOAT_EQ(home->imgCover->GetComponent<Engine::AspectRatioFitter>()->AspectRatio(), 0.5f);

    ASSERT_EQ(home->dynamicButton->buttonActions.size(), 1u);
    EXPECT_EQ(home->dynamicButton->buttonActions[0].name, "launchStory");
    home->dynamicButton->GetComponent<Engine::Button>()->onClick.Invoke();  // through the screens' hooks
    ASSERT_EQ(uris.size(), 1u);
    EXPECT_TRUE(EndsWith(uris[0], "story/12/play")) << uris[0];
}

TEST_F(BookDisplayTest, ADownloadedCoverIsKeptUntilItsAddressChangesAndAFailureKeepsThePrevious) {
    // This image has no built-in cover, so Init must ask for a download. The fake keeps each fetch
    // as address and callback, and the test decides when it is answered.
    SetStory(R"({"id": 1, "image": "https://cdn.example/covers/a.jpg"})");
    home->Init();
    ASSERT_EQ(pictures.fetches.size(), 1u);
    EXPECT_EQ(pictures.fetches[0].first, "https://cdn.example/covers/a.jpg");
    pictures.fetches[0].second(true);
    const std::shared_ptr<Engine::Sprite> first = home->imgCover->sprite;
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(home->imgCover->GetComponent<Engine::AspectRatioFitter>()->AspectRatio(),
                    600.0f / 900.0f);

    home->Init();  // same address: no flicker, no new download
    EXPECT_EQ(pictures.fetches.size(), 1u);
    EXPECT_EQ(home->imgCover->sprite, first);

    // Both addresses are new to the page, and each fetch is answered through the newest entry in
    // the list. The cover of a.jpg has to survive both, so that the page does not go blank.
    for (const char* failing :
         {"https://cdn.example/covers/b.jpg", "https://cdn.example/covers/missing.jpg"}) {
        SetStory(std::string(R"({"id": 1, "image": ")") + failing + "\"}");
        home->Init();
        pictures.fetches.back().second(std::string(failing).find("missing") != std::string::npos);
        EXPECT_EQ(home->imgCover->sprite, first) << failing;
    }
    const size_t fetched = pictures.fetches.size();
    home->Init();  // the failed address is tried again
    // Unlike a.jpg above, which is not fetched twice, an address that brought no cover is not
    // remembered as loaded.
    EXPECT_EQ(pictures.fetches.size(), fetched + 1);
}

TEST_F(BookDisplayTest, ReadPushesTheChapterTitleScreenWithTheStorysFourParameters) {
    ShowHome();
    Click(home->btnRead);
    EXPECT_EQ(sounds, 1);
    // Checked without running a frame in between: the push and the request happen inside the click
    // itself.
    ASSERT_EQ(UI::BackStackManager::Instance().PeekScene(), title);
    ASSERT_EQ(uris.size(), 1u);
    EXPECT_TRUE(EndsWith(uris[0], "story/12/play")) << uris[0];
    EXPECT_EQ(title->currentGameId, 12);
    EXPECT_EQ(title->txtGameTitle->GetText(), "Night Shift");
    EXPECT_EQ(title->currentChapterId, 345);
    EXPECT_EQ(title->txtChapterTitle->GetText(), "Wrong Number");
    EXPECT_NE(title->imgBackground->sprite, nullptr);  // the cover preloaded
    World::RunFor(UI::CustomCanvasSceneObject::ANIMATE_TIME * 2);
    // The covered page is switched off once the transition has run its time.
    EXPECT_FALSE(home->GetSceneObject().ActiveSelf());
}

TEST_F(BookDisplayTest, AConfirmedRestartPushesTheChapterTitleScreenWithTheOption) {
    struct Case {
        // A pointer to member lets both restart buttons go through the same steps.
        Engine::Handle<Engine::Button> BookDisplayScreen::*entry;
        std::string chapterTitle;
        std::string uriEnd;
    };
    const std::vector<Case> cases{
        {&BookDisplayScreen::btnRestartChapter, "", "story/12/chapters/345/restart"},
        {&BookDisplayScreen::btnRestartStory, "Wrong Number", "story/12/restart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uriEnd);
        uris.clear();
        // Also clears away the title screen that the previous round left on the stack.
        ShowHome();
        Click(home->btnRestart);
        EXPECT_TRUE(home->restartPopup->ActiveInHierarchy());
        Click(home->*c.entry);
        // The question fades in, so its time has to pass before its state and texts are checked.
        World::RunFor(UI::MessageBoxScreen::FADE_TIME);
        ASSERT_TRUE(box->PopupState());
        EXPECT_EQ(box->txtTitle->GetText(), "Start over?");
        EXPECT_EQ(box->txtMessage->GetText(), "Your choices will be forgotten.");
        EXPECT_TRUE(box->btnNo->GetSceneObject().ActiveSelf());
        EXPECT_EQ(box->txtNo->GetText(), "No");
        // Up to this point nothing may be requested: the restart loses the player's choices and
        // waits for the answer.
        EXPECT_TRUE(uris.empty());
        Click(box->btnYes);
        EXPECT_FALSE(home->restartPopup->ActiveSelf());
        ASSERT_EQ(uris.size(), 1u);
        EXPECT_TRUE(EndsWith(uris[0], c.uriEnd)) << uris[0];
        EXPECT_EQ(title->txtChapterTitle->GetText(), c.chapterTitle);
        EXPECT_EQ(title->currentGameId, 12);
        EXPECT_EQ(title->currentChapterId, 345);
        EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), title);
        // Lets the box finish fading out, so the next round opens it from a closed state.
        World::RunFor(UI::MessageBoxScreen::FADE_TIME);
    }
}

TEST_F(BookDisplayTest, AnsweringNoKeepsTheRestartMenuOpenAndCancelClosesIt) {
    ShowHome();
    Click(home->btnRestart);
    Click(home->btnRestartStory);
    World::RunFor(UI::MessageBoxScreen::FADE_TIME);
    Click(box->btnNo);
    World::RunFor(UI::MessageBoxScreen::FADE_TIME);
    EXPECT_TRUE(home->restartPopup->ActiveInHierarchy());
    EXPECT_TRUE(uris.empty());
    // Home still on top shows that declining neither pushes a screen nor leaves the page.
    EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), home);
    Click(home->btnRestartCancel);
    EXPECT_FALSE(home->restartPopup->ActiveSelf());
}

TEST_F(BookDisplayTest, WithoutAHomeStoryReadAndRestartShowAndPushNothing) {
    ShowHome();
    // The story is taken away after the page was filled. The handlers must go by the current
    // record and not by the texts still on screen, so there is no question, no request and no
    // push.
    SetStory("");
    Click(home->btnRead);
    Click(home->btnRestart);
    Click(home->btnRestartChapter);
    home->OnRestartStoryClickEvent();
    World::RunFor(UI::MessageBoxScreen::FADE_TIME);
    EXPECT_FALSE(box->PopupState());
    EXPECT_TRUE(uris.empty());
    EXPECT_EQ(UI::BackStackManager::Instance().SceneCount(), 1u);
    EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), home);
    // The record is read at the answer too: a story gone while the question was open pushes nothing.
    SetStory(STORY);
    Click(home->btnRestartChapter);
    World::RunFor(UI::MessageBoxScreen::FADE_TIME);
    // Removed between question and answer, to show that the check at the first click is not
    // enough.
    SetStory("");
    Click(box->btnYes);
    EXPECT_TRUE(uris.empty());
}

TEST_F(BookDisplayTest, AStoryWithoutButtonsFillsThePageAndLeavesTheActionButtonWithoutActions) {
    // Two shapes of a story without actions: here "buttons" has an empty list, and further down
    // the key is missing altogether. Both must still fill the page. Without a "button" key the
    // label falls back to "Read".
    SetStory(R"({"id": 3, "title": "Quiet", "buttons": {"align": "horizontal", "items": []}})");
    home->Init();
    EXPECT_EQ(home->txtTitle->GetText(), "Quiet");
    EXPECT_EQ(home->txtRead->GetText(), "Read");
    EXPECT_TRUE(home->dynamicButton->buttonActions.empty());
    SetStory(R"({"id": 3, "title": "Bare"})");
    home->Init();
    EXPECT_EQ(home->txtTitle->GetText(), "Bare");
}

TEST_F(BookDisplayTest, ARefreshReFillsThePageInPlaceAndAChapterEndingShowsTheNewRecord) {
    ShowHome();
    SetStory(R"({"id": 12, "title": "Night Shift", "chapter_id": 346, "chapter": "Call Back",
                 "image": "https://cdn.example/covers/night_shift.jpg", "button": "CONTINUE_BUTTON"})");
    // Init on a visible page changes the texts only; the stack stays at one scene and the page
    // stays active.
    home->Init();
    EXPECT_EQ(home->txtChapter->GetText(), "Call Back");
    EXPECT_EQ(UI::BackStackManager::Instance().SceneCount(), 1u);
    EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), home);
    EXPECT_TRUE(home->GetSceneObject().ActiveSelf());

    Click(home->btnRead);
    World::RunFor(UI::CustomCanvasSceneObject::ANIMATE_TIME * 2);
    SetStory(R"({"id": 12, "title": "Night Shift", "chapter_id": 347, "chapter": "Dial Tone",
                 "image": "https://cdn.example/covers/night_shift.jpg"})");
    // The test does not call Init here: coming back to the top of the stack must itself read the
    // new record. Its missing "button" key turns "Continue" back into "Read".
    UI::BackStackManager::Instance().PopScene();  // the chapter ended
    World::RunFor(UI::CustomCanvasSceneObject::ANIMATE_TIME * 2);
    EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), home);
    EXPECT_EQ(home->txtChapter->GetText(), "Dial Tone");
    EXPECT_EQ(home->txtRead->GetText(), "Read");
    EXPECT_TRUE(pictures.fetches.empty());
}

// --- the screens' layouts and hooks ---

TEST_F(BookDisplayTest, EveryScreenLayoutLoadsAndThePlaceholderPageShowsItsTitle) {
    // The pointers box, title and home are stale after this reset, so the rest of the test uses
    // just the newly loaded objects.
    World::Reset();  // each layout into an empty world (the home page is a single instance)
    MakeBlocker();
    // Counted because a wrong or empty directory would otherwise pass without loading a single
    // layout.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Layouts())) {
        if (entry.path().extension() == ".json") {
            Engine::LayoutLoadResult result = Engine::LayoutLoader::LoadFile(entry.path());
            EXPECT_TRUE(result) << result.error;
            ++count;
        }
    }
    EXPECT_GE(count, 3);

    // A page that is not built yet: its index and title come from the page that uses it.
    Engine::LayoutLoadResult result = Engine::LayoutLoader::LoadFile(Layouts() / "placeholder_page.json");
    ASSERT_TRUE(result) << result.error;
    auto* page = result.root->GetComponent<PlaceholderPageScreen>();
    ASSERT_NE(page, nullptr);
    // Set before the page is shown, since showing it is what turns the title key into the text
    // "Settings".
    page->pageIndex = 4;
    page->titleKey = "SETTINGS_TITLE";
    EXPECT_EQ(page->Index(), 4);
    EXPECT_EQ(page->AnimateStyle(), UI::AnimationStyle::AutoSlide);
    EXPECT_TRUE(page->HasBottomBar() && !page->DontAffectBars() && page->HasOpenAnim());
    UI::BackStackManager::Instance().ReplaceAllScenes(page);
    EXPECT_TRUE(result.root->ActiveSelf());
    EXPECT_EQ(page->txtTitle->GetText(), "Settings");
    EXPECT_EQ(page->txtMessage->GetText(), "Not in this version yet.");
    World::RunFor(UI::CustomCanvasSceneObject::ANIMATE_TIME * 2);
}

TEST_F(BookDisplayTest, TheButtonsHooksOpenTheHomePageAndReachOnlyAnActiveStackedStoryPlayer) {
    const auto& hooks = UI::DynamicButtonActions::Connections();
    ShowHome();
    Click(home->btnRead);
    ASSERT_EQ(UI::BackStackManager::Instance().SceneCount(), 2u);
    // Takes the stack from two scenes back to one, with home itself left and not a second copy of
    // it.
    hooks.openHomePage();
    EXPECT_EQ(UI::BackStackManager::Instance().SceneCount(), 1u);
    EXPECT_EQ(UI::BackStackManager::Instance().PeekScene(), home);

    EXPECT_EQ(hooks.activeStoryPlayer(), nullptr);
    SceneObject* object = World::CreateObject("StoryPlayer");
    object->AddComponent<Engine::RectTransform>();
    object->AddComponent<Engine::Canvas>();
    object->AddComponent<Engine::CanvasGroup>();
    object->CreateChild("Content")->AddComponent<Engine::RectTransform>()->Stretch();
    auto* player = object->AddComponent<Story::StoryPlayer>();
    object->SetActive(true);  // active, but not on the stack
    EXPECT_EQ(hooks.activeStoryPlayer(), nullptr);
    UI::BackStackManager::Instance().PushScene(player, true);
    EXPECT_EQ(hooks.activeStoryPlayer(), player);
    object->SetActive(false);
    // Still on the stack but switched off: the hook needs both conditions, and the two checks that
    // gave null each lack one of them.
    EXPECT_EQ(hooks.activeStoryPlayer(), nullptr);
}

}  // namespace
}  // namespace Orvanta::Screens
