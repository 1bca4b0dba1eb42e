// The chapter title screen: the request for its parameters, the hand-over to the story player, progress
// and the cover.

#include <gmock/gmock.h>

#include "ChatFixture.h"
#include "story_views/title/ChapterTitleCanvas.h"

namespace Orvanta::Story::Testing {
namespace {

// Runs the title screen against a real StoryPlayer with the chapter request replaced by a
// recorder. A test opens the screen with OnScreenInit and then plays the server by calling the
// stored answer with a body and a status.
class ChapterTitleTest : public ChatTest {
protected:
    void SetUp() override {
        ChatTest::SetUp();
        MakePlayer();
        SceneObject* screen = Child(World::CreateObject("Screens"), "ChapterTitle");
        title = screen->AddComponent<ChapterTitleCanvas>();
        title->txtGameTitle = TextChild(screen, "Game");
        title->txtChapterTitle = TextChild(screen, "Chapter");
        title->txtLoadingStatus = TextChild(screen, "Status");
        title->progressBar = Child(screen, "Bar")->AddComponent<Engine::Image>();
        title->imgBackground = Child(screen, "Cover")->AddComponent<Engine::Image>();
        title->player = player;
        // The connections are static and outlive a test, so they are emptied before the recorder
        // goes in. TearDown empties them again because the recorder captures this fixture.
        ChapterTitleCanvas::Connections() = {};
        ChapterTitleCanvas::Connections().sendChapterRequest = [this](const std::string& uri,
                                                                      ServerAnswer a) {
            // Address and answer are stored together, so without clearing, the same index in both
            // lists belongs to one request.
            uris.push_back(uri);
            answers.push_back(std::move(a));
        };
        // Counts the hand-over without switching screens.
        Services().showPlayerScreen = [this](StoryPlayer*) { ++shown; };
    }
    void TearDown() override {
        ChapterTitleCanvas::Connections() = {};
        ChatTest::TearDown();
    }
    // The size test must come first: for a text shorter than `end` the unsigned subtraction would
    // wrap round and compare would throw.
    static bool EndsWith(const std::string& s, const std::string& end) {
        return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    }

    ChapterTitleCanvas* title = nullptr;
    std::vector<std::string> uris;
    std::vector<ServerAnswer> answers;
    int shown = 0;
};

// The fifth parameter picks the request: RC restarts the chapter, RG the whole game, and a missing
// or empty one plays on from the saved place.
TEST_F(ChapterTitleTest, TheRestartOptionChoosesTheRequest) {
    struct Case {
        std::vector<std::string> parameters;
        std::string uriEnd;
    };
    const std::vector<Case> cases{
        {{"12", "Title", "345", "Chapter 3", "RC"}, "story/12/chapters/345/restart"},
        {{"12", "Title", "345", "Chapter 3", "RG"}, "story/12/restart"},
        {{"12", "Title", "345", "Chapter 3"}, "story/12/play"},
        {{"12", "Title", "345", "Chapter 3", ""}, "story/12/play"},
    };
    for (const Case& c : cases) {
        // One screen serves all the cases, so the list is emptied to make uris[0] the request of
        // the present case. Reusing the screen also shows that an earlier restart option does not
        // stick.
        uris.clear();
        title->OnScreenInit(c.parameters);
        ASSERT_EQ(uris.size(), 1u);
        // Comparing the tail keeps the test independent of the server's base address.
        EXPECT_TRUE(EndsWith(uris[0], c.uriEnd)) << uris[0];
        EXPECT_EQ(title->currentGameId, 12);
        EXPECT_EQ(title->currentChapterId, 345);
        EXPECT_EQ(title->txtChapterTitle->GetText(), "Chapter 3");
    }
}

TEST_F(ChapterTitleTest, AnAcceptedChapterGoesToThePlayerAndShowsWhenItsPicturesAreReady) {
    title->OnScreenInit({"12", "Title", "345", "Chapter 3"});
    // A busy page is neither a good status nor JSON; the player must stay closed and the bar
    // empty.
    answers[0]("<html>busy</html>", 503);
    EXPECT_FALSE(player->IsChapterOpen());
    EXPECT_FLOAT_EQ(title->progressBar->fillAmount, 0.0f);

    title->OnScreenInit({"12", "Title", "345", "Chapter 3"});
    // The second opening made a second request, hence index 1. The story document sits under
    // "payload", its mode is chat, and its one background gives the loader something to wait for.
    answers[1](R"({"payload": {"scenario": {"sequences": [{"title": "A", "plans": [{"dialogs": [
        {"type": "narrative", "display": [{"text": "One"}]}]}]}]},
        "infos": {"userData": {"game_id": 12, "chapters": [], "choices": [], "inputs": {}}},
        "chapter": {"id": 345, "mode": "chat"}, "assets": {"backgrounds": [{"title": "A",
          "asset": {"path_root": "https://cdn.example/bg/", "files": [{"key": "day", "url": "a.png"}]}}]}}})",
               200);
    EXPECT_TRUE(player->IsChapterOpen());
    // The chapter is open in the player by now, but the screen change waits for the picture batch.
    EXPECT_EQ(shown, 0);
    ASSERT_TRUE(loader.finished);
    loader.finished(true);
    EXPECT_EQ(shown, 1);
    World::RunFrames(2);
    // One step in the chat view shows that the title screen also started the story, since the test
    // makes no SetupScene call itself.
    EXPECT_EQ(chat->shown.size(), 1u);
}

TEST_F(ChapterTitleTest, AChapterThatCannotBeHadSaysWhyUntilTheScreenOpensAgain) {
    // The panel is built here and not in SetUp, so the other tests run the screen with no failure
    // parts linked.
    SceneObject* panel = Child(&title->GetSceneObject(), "Failure");
    title->failurePanel = panel;
    title->txtFailure = TextChild(panel, "Message");
    SceneObject* back = Child(panel, "Back");
    title->btnFailureBack = back->AddComponent<Engine::Button>();
    Engine::Text* caption = TextChild(back, "Label");
    // A refusal and a 200 reply without a story both say the story is not available, while status
    // 0, no reply at all, says that loading failed.
    struct Case {
        const char* name;
        std::string body;
        int status;
        const char* key;
    } cases[] = {
        {"refused", R"({"errors":{"messages":[{"code":"CHAPTER_LOCKED"}]}})", 409, "STORY_NOT_AVAILABLE"},
        {"no answer", "", 0, "CHAPTER_LOAD_FAILED"},
        {"no story document", R"({"payload":null})", 200, "STORY_NOT_AVAILABLE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        title->OnScreenInit({"12", "Title", "345", "Chapter 3"});
        // From the second round on this checks that opening the screen again took down the failure
        // of the round before.
        EXPECT_FALSE(title->IsFailureShown());
        // Answers pile up over the rounds, so the newest one belongs to the request just made.
        answers.back()(c.body, c.status);
        EXPECT_TRUE(title->IsFailureShown());
        // The text is compared with the message key itself, as is the caption below.
        EXPECT_EQ(title->txtFailure->GetText(), c.key);
        EXPECT_EQ(caption->GetText(), "BACK");
        EXPECT_FALSE(player->IsChapterOpen());
    }
    title->OnScreenInit({"12", "Title", "345", "Chapter 3"});
    EXPECT_FALSE(title->IsFailureShown());
}

TEST_F(ChapterTitleTest, ProgressShowsDownloadedOfTotalAndACountOfZeroChangesNothing) {
    title->ShowProgress(3, 10);
    EXPECT_EQ(title->txtLoadingStatus->GetText(), "Downloading: 3/10");
    EXPECT_FLOAT_EQ(title->progressBar->fillAmount, 0.3f);
    // A total of 0 gives no fraction to show, so both the text and the bar keep the 3 of 10 from
    // before.
    title->ShowProgress(0, 0);
    EXPECT_EQ(title->txtLoadingStatus->GetText(), "Downloading: 3/10");
    EXPECT_FLOAT_EQ(title->progressBar->fillAmount, 0.3f);
}

TEST_F(ChapterTitleTest, CoverIsBlackWithoutAddressBuiltInWhenPackagedElseDownloaded) {
    // No address means nothing to look up or fetch: the image loses its sprite and is tinted
    // black.
    title->PreloadCoverImage("");
    EXPECT_TRUE(pictures.fetches.empty());
    EXPECT_FLOAT_EQ(title->imgBackground->GetColor().r, 0.0f);
    EXPECT_EQ(title->imgBackground->sprite, nullptr);

    std::vector<std::string> looked;
    // Stands in for the packaged pictures and knows one path. The screen gets there from
    // packaged.cover.jpg by taking the last part of the address and dropping both endings, which
    // leaves "packaged".
    ChapterTitleCanvas::Connections().builtInCover = [&looked](const std::string& path) {
        looked.push_back(path);
        return path == "AssetCache/StoryImages/packaged"
                   ? std::make_shared<Engine::Sprite>(Engine::SpriteDef{})
                   : nullptr;
    };
    title->PreloadCoverImage("https://cdn.example/covers/packaged.cover.jpg");
    EXPECT_TRUE(pictures.fetches.empty());
    EXPECT_NE(title->imgBackground->sprite, nullptr);
    // The tint must go back from black to full, or the new sprite would be drawn black.
    EXPECT_FLOAT_EQ(title->imgBackground->GetColor().r, 1.0f);

    title->PreloadCoverImage("https://cdn.example/covers/other.jpg");
    ASSERT_EQ(pictures.fetches.size(), 1u);
    // The packaged cover is taken off as soon as the download starts, so an old cover is not seen
    // under a new title.
    EXPECT_EQ(title->imgBackground->sprite, nullptr);
    pictures.ArriveAll();
    EXPECT_EQ(pictures.SpriteUrl(title->imgBackground.Get()), "https://cdn.example/covers/other.jpg");
}

}  // namespace
}  // namespace Orvanta::Story::Testing
