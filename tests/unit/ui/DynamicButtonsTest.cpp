// Server-described buttons: the action words, the rewarded-video follow-ups, the "api" address rule, and
// buttons built from a group with the layout's templates.

#include <gtest/gtest.h>

#include <filesystem>

#include "FakeVideos.h"
#include "UiFixture.h"
#include "app/AppData.h"
#include "content/Utils.h"
#include "engine/layout/LayoutLoader.h"
#include "platform/http/FakeClient.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"
#include "ui/DynamicButtons.h"
#include "ui/UiComponents.h"

namespace Orvanta::UI::Testing {
namespace {

namespace Http = Platform::Http;

// The parse result is used without a check, so the text passed in has to be valid JSON.
Action Act(const std::string& json) {
    return Json::Read<Action>(*Json::Parse<Json::Ordered>(json));
}

// Stands in for the running story and counts how often it is told to close.
class TestStoryPlayer : public Engine::Cloneable<TestStoryPlayer>, public GamePlayClosable {
public:
    int closed = 0;
    void OnGamePlayClosed() override { ++closed; }
};

// Starts each test with a home scene and an open pop-up over it, and replaces everything an action
// can reach outside the UI with hooks that record the call. Tests then compare the records with
// the state of the stack.
class DynamicButtonsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        MakeBlocker();
        home = MakeScreen("Home");
        popup = MakeScreen("Popup");
        BackStackManager::Instance().PushScene(home, false);
        BackStackManager::Instance().PushModal(popup);
        World::RunFrames(1);
        // Adds the state of the pop-up at the moment of the call. That lets a test check the order
        // of closing and opening, which the address alone would not show.
        Services().openUrl = [this](const std::string& url) {
            opened.push_back(url + (BackStackManager::Instance().HasModalOpen() ? " (pop-up open)" : ""));
        };
        // The connections are shared by all action objects, so they are emptied before this
        // fixture sets its own.
        DynamicButtonActions::Connections() = {};
        DynamicButtonActions::Connections().openHomePage = [this] { ++homeOpened; };
        DynamicButtonActions::Connections().pushChapterTitle = [this](const std::string& cover,
                                                                      const std::vector<std::string>& p) {
            pushes.push_back(cover);
            pushes.insert(pushes.end(), p.begin(), p.end());
        };
        // Reads the field when it is called, so a test can set the player later; until then it
        // reports none.
        DynamicButtonActions::Connections().activeStoryPlayer = [this]() -> GamePlayClosable* {
            return player;
        };
        DynamicButtonActions::Connections().rewardedVideo = &videos;
    }
    // The hooks capture this fixture and point to its fake videos, so they have to go before the
    // fixture does.
    void TearDown() override {
        DynamicButtonActions::Connections() = {};
        UiTest::TearDown();
    }

    // Wraps the story in the screens and default levels where the home story is looked up: {"id":
    // 12} ends up under screens, default, story. The hook returns a pointer to the member, so a
    // second call changes what earlier holders of that pointer see.
    void SetHomeStory(const std::string& storyJson) {
        appData = Json::Read<AppData::Payload>(
            *Json::Parse<Json::Ordered>(R"({"screens": {"default": {"story": )" + storyJson + "}}}"));
        Services().appData = [this] { return &appData; };
    }

    TestScreen* home = nullptr;
    TestScreen* popup = nullptr;
    TestStoryPlayer* player = nullptr;
    FakeVideos videos;
    AppData::Payload appData;
    std::vector<std::string> opened;
    // Flat record of chapter pushes: the cover address first, then the parameters in their order.
    std::vector<std::string> pushes;
    int homeOpened = 0;
};

// The id is given as the text "4" and read as the number 4, and the unknown member "glow" is still
// there after writing. GetAction() copies the known members but leaves out the nested
// "onCompleted", so a follow-up cannot start a further chain.
TEST(DynamicButtonRecords, UnknownMembersSurviveAndAFollowUpBecomesAnActionWithoutFollowUps) {
    const Action action = Act(R"({"name": "showRewardedVideo", "id": "4", "glow": true, "onCompleted": [
        {"name": "api", "id": 9, "target": "t", "url": "rewards/video", "method": "POST",
         "profile": {"name": "Ann", "picture": "p.png"}, "onCompleted": [{"name": "rate"}]}]})");
    EXPECT_EQ(action.id, 4);
    EXPECT_EQ(Json::Write(action)["glow"], true);
    ASSERT_TRUE(action.onCompleted && action.onCompleted->size() == 1);
    const Action followUp = action.onCompleted->front().GetAction();
    EXPECT_EQ(followUp.name, "api");
    EXPECT_EQ(followUp.id, 9);
    EXPECT_EQ(followUp.target, "t");
    EXPECT_EQ(followUp.url, "rewards/video");
    EXPECT_EQ(followUp.method, "POST");
    ASSERT_TRUE(followUp.profile);
    EXPECT_EQ(followUp.profile->name, "Ann");
    EXPECT_FALSE(followUp.onCompleted);
}

TEST_F(DynamicButtonsTest, EachActionWordDoesItsOwnThingAndAnyOtherWordClosesThePopup) {
    player = World::CreateObject("Player")->AddComponent<TestStoryPlayer>();
    // Everything after the action defaults to "nothing happened", so a row names just the effects
    // it expects and a row with the action alone expects none.
    struct Case {
        std::string action;
        bool popupClosed = false;
        std::vector<std::string> opened;
        int homeOpened = 0;
        int playerClosed = 0;
    };
    // The suffix is part of the expected text: opening an address must leave the pop-up open.
    const std::string store = Helpers::Utils::GetStoreLink() + " (pop-up open)";
    const std::vector<Case> cases{
        {R"({"name": "close", "target": "self"})", true},
        {R"({"name": "close", "target": "parent"})"},
        {R"({"name": "Close", "target": "self"})", true},
        {R"({"name": "dance"})", true},
        {R"({})", true},
        {R"({"name": "external", "url": "https://example.org/a"})",
         false,
         {"https://example.org/a (pop-up open)"}},
        {R"({"name": "rate"})", false, {store}},
        {R"({"name": "openScreen", "target": "gamesheet"})", false, {}, 1},
        {R"({"name": "openScreen", "target": "category", "id": 7})"},
        {R"({"name": "openScreen"})"},
        {R"({"name": "closeScreen", "target": "gameplay"})", false, {}, 0, 1},
        {R"({"name": "closeScreen", "target": "popup"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // A row that closed the pop-up would leave the next one without a modal, so it is pushed
        // again where needed.
        if (!BackStackManager::Instance().HasModalOpen()) {
            BackStackManager::Instance().PushModal(popup);
            World::RunFrames(1);
        }
        opened.clear();
        homeOpened = 0;
        player->closed = 0;
        DynamicButtonActions actions;
        actions.ProcessAction(Act(c.action));
        // Gives a started transition time to finish, so that it does not run on into the next row.
        World::RunFor(CustomCanvasSceneObject::ANIMATE_TIME);
        EXPECT_EQ(!BackStackManager::Instance().HasModalOpen(), c.popupClosed);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(homeOpened, c.homeOpened);
        EXPECT_EQ(player->closed, c.playerClosed);
        // Checked for every row: an action may close the pop-up, but it must leave the scene
        // beneath it in place.
        EXPECT_EQ(BackStackManager::Instance().PeekScene(), home);
    }
}

// These are known words whose hook is absent. They must end quietly and must not fall through to
// the rule that closes the pop-up, which is why the modal is still expected to be open.
TEST_F(DynamicButtonsTest, WithoutAStoryPlayerOrAHookAnActionDoesNothing) {
    DynamicButtonActions::Connections() = {};
    DynamicButtonActions actions;
    for (const char* json : {R"({"name": "closeScreen", "target": "gameplay"})",
                             R"({"name": "openScreen", "target": "gamesheet"})", R"({"name": "launchStory"})",
                             R"({"name": "showRewardedVideo"})"}) {
        actions.ProcessAction(Act(json));
    }
    EXPECT_TRUE(BackStackManager::Instance().HasModalOpen());
    EXPECT_EQ(homeOpened, 0);
    EXPECT_TRUE(pushes.empty());
}

TEST_F(DynamicButtonsTest, ATapPlaysTheSoundThenClosesThePopupAndThenOpensTheAddress) {
    SceneObject* object = World::CreateObject("Button");
    object->AddComponent<Engine::RectTransform>();
    auto* button = object->AddComponent<Engine::Button>();
    auto* view = object->AddComponent<DynamicButtonView>();
    // The actions run in the order of the list, so the close comes before the address.
    view->Customize({Act(R"({"name": "close", "target": "self"})"),
                     Act(R"({"name": "external", "url": "https://example.org/offer"})")},
                    "Go", std::nullopt);
    button->onClick.Invoke();
    EXPECT_EQ(sounds, 1);
    // The missing "(pop-up open)" suffix proves that the pop-up had left the stack before the
    // address was opened, all within one tap.
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org/offer"});
    // Customizing again replaces the earlier binding: one tap, one run.
    view->Customize({Act(R"({"name": "rate"})")}, "Rate", std::nullopt);
    button->onClick.Invoke();
    EXPECT_EQ(sounds, 2);
    // One address from the first binding and one from the second. Had the first binding stayed,
    // the second tap would have added more than one.
    EXPECT_EQ(opened.size(), 2u);
}

// The first call runs before a home story is set and must push nothing, not even a chapter with
// empty values.
TEST_F(DynamicButtonsTest, LaunchStoryPushesTheHomeStorysChapterAndNothingWithoutOne) {
    DynamicButtonActions actions;
    actions.ProcessAction(Act(R"({"name": "launchStory"})"));
    EXPECT_TRUE(pushes.empty());

    SetHomeStory(R"({"id": 12, "title": "Night Shift", "chapter_id": 345, "chapter": "Wrong Number",
                     "image": "https://cdn.example/covers/night.jpg"})");
    actions.ProcessAction(Act(R"({"name": "launchStory"})"));
    // The cover is passed separately and the numbers arrive as text, so 12 and 345 become "12" and
    // "345". The receiver depends on this order: story id, story title, chapter id, chapter title.
    EXPECT_EQ(pushes, (std::vector<std::string>{"https://cdn.example/covers/night.jpg", "12", "Night Shift",
                                                "345", "Wrong Number"}));
}

// The follow-ups are stored in the action object and run later, when the video reports its end, so
// one object is kept for all three shows.
TEST_F(DynamicButtonsTest, RewardedVideoRunsTheFollowUpsOnlyWhenWatchedToTheEnd) {
    DynamicButtonActions actions;
    const Action show = Act(R"({"name": "showRewardedVideo",
                                "onCompleted": [{"name": "openScreen", "target": "gamesheet"}]})");
    actions.ProcessAction(show);
    EXPECT_EQ(videos.shows, 1);
    // Closing early drops the follow-ups for this show, but the listener has to be removed here
    // too, or the next video would report to it again.
    videos.Close();  // closed early
    EXPECT_EQ(homeOpened, 0);
    EXPECT_TRUE(videos.listeners.empty());

    actions.ProcessAction(show);
    videos.WatchToTheEnd();
    EXPECT_EQ(homeOpened, 1);
    EXPECT_TRUE(videos.listeners.empty());

    // Without "onCompleted" the remembered follow-ups stay.
    actions.ProcessAction(Act(R"({"name": "showRewardedVideo"})"));
    videos.WatchToTheEnd();
    EXPECT_EQ(homeOpened, 2);
    // Two shows carried a follow-up list and one did not, yet there is a single entry: a new list
    // replaces the old one and is not added to it.
    ASSERT_EQ(actions.onCompletedActions.size(), 1u);
}

// Covers both points of failure. With no video available, showing is not even tried and the count
// stays 0; with a refused show it is tried once. Either way a listener left behind would run this
// button's follow-ups after somebody else's video.
TEST_F(DynamicButtonsTest, RewardedVideoThatCannotShowLeavesNoListener) {
    DynamicButtonActions actions;
    videos.available = false;
    actions.ProcessAction(Act(R"({"name": "showRewardedVideo"})"));
    EXPECT_EQ(videos.shows, 0);
    videos.available = true;
    videos.showSucceeds = false;
    actions.ProcessAction(Act(R"({"name": "showRewardedVideo"})"));
    EXPECT_EQ(videos.shows, 1);
    EXPECT_TRUE(videos.listeners.empty());
    EXPECT_FALSE(actions.AwaitsRewardedVideo());
}

// The button can vanish while the video covers the screen, and the reward callbacks would then
// reach an object that no longer exists.
TEST_F(DynamicButtonsTest, AButtonDestroyedDuringTheVideoIsForgottenWhenTheVideoEnds) {
    SceneObject* object = World::CreateObject("Button");
    object->AddComponent<Engine::Button>();
    auto* view = object->AddComponent<DynamicButtonView>();
    view->Customize({Act(R"({"name": "showRewardedVideo",
                            "onCompleted": [{"name": "openScreen", "target": "gamesheet"}]})")},
                    "", std::nullopt);
    view->OnButtonAction();
    ASSERT_EQ(videos.listeners.size(), 1u);
    // The ads manager keeps listeners it was never asked to remove: raise them after the button went.
    auto stale = videos.listeners;
    World::Destroy(object);
    // Runs a frame so that the destruction is complete before the list is checked.
    World::RunFrames(1);
    EXPECT_TRUE(videos.listeners.empty());
    // Raises both callbacks of the kept listener. They have to notice that the view is gone and do
    // nothing, so the home page is not opened.
    stale.begin()->second.first();
    stale.begin()->second.second();
    EXPECT_EQ(homeOpened, 0);
}

// Adds a fake HTTP client behind the server manager, so that "api" actions go through the real
// request path and the tests can read what was sent.
class DynamicButtonsApiTest : public DynamicButtonsTest {
protected:
    void SetUp() override {
        DynamicButtonsTest::SetUp();
        // Finished requests are delivered from this frame phase. Without the poll the count of
        // requests in flight would not drop and Send() would wait until its limit.
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        Api::ClientServerManager::Instance().Setup({.http = &http});
        // Accepts any request with the same answer, since these tests look at requests and not at
        // replies.
        http.Answer([](const Http::Request&) { return true; }, {.status = 200, .body = R"({"status":"ok"})"});
    }
    // Returns when nothing is in flight, or after 60 seconds of simulated time at most. If the
    // action was refused, the count is 0 from the start and it returns without waiting. The action
    // object lives until then, so it outlasts its own request.
    void Send(const std::string& json) {
        DynamicButtonActions actions;
        actions.ProcessAction(Act(json));
        World::RunUntil([] { return Api::ClientServerManager::Instance().InFlight() == 0; }, 60.0);
    }
    Http::FakeClient http;
};

// A blank method counts as missing and gives GET, and the word is matched without regard to case,
// so "post" is sent as POST. The query after "?" is kept as part of the path.
TEST_F(DynamicButtonsApiTest, SendsTheMethodOrGetToThePathUnderTheBaseWithTheAuthorization) {
    DynamicButtonActions::Connections().authorization = [] {
        return std::optional(DynamicButtonActions::HeaderMap{{"Authorization", "Bearer t0k"}});
    };
    Send(R"({"name": "api", "url": "rewards/claim?from=button", "method": " "})");
    Send(R"({"name": "api", "url": "offers/3", "method": "post"})");
    ASSERT_EQ(http.Sent().size(), 2u);
    EXPECT_EQ(http.Sent()[0].method, Http::Method::Get);
    EXPECT_EQ(http.Sent()[0].url, Api::RestApi::API_BASE_URL() + "rewards/claim?from=button");
    EXPECT_EQ(http.Sent()[1].method, Http::Method::Post);
    const auto& headers = http.Sent()[0].headers;
    EXPECT_NE(std::find(headers.begin(), headers.end(), Http::Header{"Authorization", "Bearer t0k"}),
              headers.end());

    // The hook is there but has no value to give, as when nobody is signed in. The request still
    // goes out, just without the header.
    DynamicButtonActions::Connections().authorization = [] {
        return std::optional<DynamicButtonActions::HeaderMap>();
    };
    Send(R"({"name": "api", "url": "offers/3"})");
    ASSERT_EQ(http.Sent().size(), 3u);
    for (const Http::Header& h : http.Sent()[2].headers) {
        EXPECT_NE(h.name, "Authorization");
    }
}

// The address may only extend the API base. Refused are full addresses and other schemes, paths
// that start with a slash, backslashes, spaces, and parent steps, also when the dots are written
// as %2e.
TEST_F(DynamicButtonsApiTest, AnAddressThatLeavesTheApiBaseOrABadMethodSendsNothing) {
    for (const char* url :
         {"https://evil.example/steal", "//evil.example/steal", "/users/current", "\\\\evil.example",
          "javascript:alert(1)", "mailto:x@example.org", "../admin", "rewards/../../admin",
          "rewards/%2e%2E/admin", "rewards/.%2e?x=1", "a b", "rewards\\..\\admin"}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(DynamicButtonActions::IsSafeApiPath(url));
        // Checks the sending as well as the rule, so that a caller that skips the rule would be
        // noticed. dump() adds the quotes and escapes the backslashes, which the JSON text needs.
        Send(R"({"name": "api", "url": )" + Json::Ordered(url).dump() + "}");
    }
    Send(R"({"name": "api", "url": "offers/3", "method": "TRACE"})");
    EXPECT_TRUE(http.Sent().empty());
    // The other side of the rule: a colon is allowed after the "?", dots within a name such as
    // "..b" are not a parent step, and an empty path stands for the base itself.
    for (const char* url : {"rewards/claim", "story/12/chapters/345", "offers?next=a:b", "a/..b/c.", ""}) {
        EXPECT_TRUE(DynamicButtonActions::IsSafeApiPath(url)) << url;
    }
}

// --- button groups ---

class DynamicButtonsGroupTest : public DynamicButtonsTest {
protected:
    // Loads the real layout file, so the button templates are the ones the UI uses. The component
    // types are registered before the load so that the layout can refer to them.
    void SetUp() override {
        DynamicButtonsTest::SetUp();
        RegisterUiComponents();
        Engine::LayoutLoadResult result = Engine::LayoutLoader::LoadFile(
            std::filesystem::path(ORVANTA_TEST_ASSETS_DIR) / "layouts" / "ui" / "dynamic_buttons.json");
        // Stops the setup here if the file did not load, before the root is used.
        ASSERT_TRUE(result) << result.error;
        templates = result.root;
        vertical = World::CreateObject("Vertical");
        vertical->AddComponent<Engine::RectTransform>();
        horizontal = World::CreateObject("Horizontal");
        horizontal->AddComponent<Engine::RectTransform>();
    }
    // Puts the group where the helper expects it, under "buttons" in the callback's data. Both
    // containers live as long as the test, so the children of several calls add up.
    std::vector<SceneObject*> Generate(const std::string& group) {
        Api::Callback callback;
        callback.data = Json::Ordered::object();
        callback.data["buttons"] = *Json::Parse<Json::Ordered>(group);
        DynamicButtonsHelper helper(callback);
        return helper.GenerateButtons(vertical, horizontal, templates->Find("Rounded"),
                                      templates->Find("Text"));
    }
    // For generated buttons only: an object without the view would end in a null access.
    static std::string Title(SceneObject* button) {
        return button->GetComponent<DynamicButtonView>()->btnText->GetText();
    }

    SceneObject* templates = nullptr;
    SceneObject* vertical = nullptr;
    SceneObject* horizontal = nullptr;
};

// Of the four items two have a known mode. The alignment is compared exactly, so "Vertical" with a
// capital is refused just like "diagonal", and the whole group is then dropped.
TEST_F(DynamicButtonsGroupTest, TheAlignmentPicksTheContainerAndUnknownModesAreSkipped) {
    const std::string items = R"("items": [{"title": "Watch", "ui": {"mode": "rounded"}},
                                           {"title": "Odd", "ui": {"mode": "pill"}},
                                           {"title": "No look"},
                                           {"title": "Later", "ui": {"mode": "text"}}])";
    EXPECT_TRUE(Generate(R"({"align": "diagonal", )" + items + "}").empty());
    EXPECT_TRUE(Generate(R"({"align": "Vertical", )" + items + "}").empty());
    // Checked before the valid group is built, because a refused group must leave no half-built
    // buttons in either container.
    EXPECT_EQ(vertical->ChildCount() + horizontal->ChildCount(), 0u);

    std::vector<SceneObject*> shown = Generate(R"({"align": "horizontal", )" + items + "}");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(horizontal->ChildCount(), 2u);
    EXPECT_EQ(vertical->ChildCount(), 0u);
    EXPECT_EQ(Title(shown[0]), "Watch");
    EXPECT_EQ(Title(shown[1]), "Later");
    // Skipped items leave no gap: "Later" is fourth in the data but second in the container, in
    // the same order as the returned list.
    EXPECT_EQ(horizontal->Child(1), shown[1]);
    EXPECT_TRUE(shown[0]->ActiveInHierarchy());
}

// The mode decides which colours count: a text button ignores "bg", a rounded one uses it. Colours
// are read with or without the "#", so "FF0000" gives red with full opacity.
TEST_F(DynamicButtonsGroupTest, ATextButtonKeepsItsBackgroundAndTakesTheTextColour) {
    // Read from the template before the buttons are built, so the later comparison shows that the
    // copy kept it.
    const Engine::Color textBackground = templates->Find("Text")->GetComponent<Engine::Image>()->GetColor();
    std::vector<SceneObject*> shown = Generate(R"({"align": "vertical", "items": [
        {"title": "A", "ui": {"mode": "text", "color": {"bg": "#FF0000", "text": "#00FF00"}}},
        {"title": "B", "ui": {"mode": "rounded", "color": {"bg": "FF0000", "text": "#0000FF"}},
         "actions": [{"name": "openScreen", "target": "gamesheet"}]}]})");
    ASSERT_EQ(shown.size(), 2u);
    auto* textView = shown[0]->GetComponent<DynamicButtonView>();
    EXPECT_EQ(textView->btnImage->GetColor(), textBackground);
    EXPECT_EQ(textView->btnText->GetColor(), (Engine::Color{0, 1, 0, 1}));
    auto* roundedView = shown[1]->GetComponent<DynamicButtonView>();
    EXPECT_EQ(roundedView->btnImage->GetColor(), (Engine::Color{1, 0, 0, 1}));
    EXPECT_EQ(roundedView->btnText->GetColor(), (Engine::Color{0, 0, 1, 1}));

    // Clicks through the button component, which shows that the item's "actions" were bound to it
    // and not merely stored.
    shown[1]->GetComponent<Engine::Button>()->onClick.Invoke();
    EXPECT_EQ(homeOpened, 1);
}

}  // namespace
}  // namespace Orvanta::UI::Testing
