// The more-games page built from its layout (covers, texts, buttons, rebuilds after a refresh), the privacy
// pop-up (asked once, forced again, the refuse switch) and the locked panel.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppData.h"
#include "engine/layout/LayoutLoader.h"
#include "engine/ui/LayoutGroup.h"
#include "screens/ScreensComponents.h"
#include "screens/more_games/LockedScreen.h"
#include "screens/more_games/MoreGamesScreen.h"
#include "screens/more_games/PrivacyPopupCanvas.h"
#include "story_views/StoryViewComponents.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/player/StoryPlayer.h"
#include "story_views/title/ChapterTitleCanvas.h"
#include "ui/UiComponents.h"
#include "unit/screens/ScreenPictures.h"
#include "unit/ui/UiFixture.h"

namespace Orvanta::Screens {
namespace {

using Engine::World;
using Story::ChapterTitleCanvas;

std::filesystem::path Assets() {
    return std::filesystem::path(ORVANTA_TEST_ASSETS_DIR);
}

using Testing::FakePictures;
using Testing::Picture;

// The fixture feeds the screens through static connection structs whose lambdas read its own
// fields, so a test steers a page or pop-up by changing appData, stored or refuseAllowed, even
// after the layout is loaded.
class MoreGamesTest : public UI::Testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        UI::RegisterUiComponents();
        Story::RegisterStoryViewComponents();
        RegisterScreenComponents();
        Story::SetPictures(&pictures);
        // Assigning an empty struct first drops hooks set earlier, so a hook that is not set below
        // stays unset.
        ChapterTitleCanvas::Connections() = {};
        // One path has a packaged cover. It ends in the file name of the first item's address
        // without folder, extension and query: "night_shift.jpg?v=3" gives "night_shift". The 800
        // by 1600 size gives a ratio of 0.5.
        ChapterTitleCanvas::Connections().builtInCover = [](const std::string& path) {
            return path == "AssetCache/StoryImages/night_shift" ? Picture(800, 1600) : nullptr;
        };
        PrivacyPopupCanvas::Connections() = {};
        // A stored refusal is 0, which is still a value, so it counts as an answer just like an
        // acceptance.
        PrivacyPopupCanvas::Connections().consentTaken = [this] { return stored.has_value(); };
        PrivacyPopupCanvas::Connections().storeConsent = [this](bool consent) { stored = consent ? 1 : 0; };
        PrivacyPopupCanvas::Connections().refuseAllowed = [this] { return refuseAllowed; };
        UI::Services().appData = [this] { return &appData; };
        dictionary["PRIVACY_ACCEPT"] = "I agree";
    }
    // The picture source and the consent lambdas point into this fixture, so they are unhooked
    // while it still exists, ahead of the base class's own teardown.
    void TearDown() override {
        Story::SetPictures(nullptr);
        ChapterTitleCanvas::Connections() = {};
        PrivacyPopupCanvas::Connections() = {};
        UiTest::TearDown();
    }

    // A fatal assertion cannot be used in a function that returns a value, so a failed load is
    // only recorded here and callers must check the returned pointer for null before using it.
    MoreGamesScreen* LoadPage() {
        Engine::LayoutLoadResult result = Engine::LayoutLoader::LoadFile(Assets() / MORE_GAMES_LAYOUT);
        EXPECT_TRUE(result) << result.error;
        return MoreGamesScreen::Instance();
    }
    PrivacyPopupCanvas* LoadPopup() {
        Engine::LayoutLoadResult result = Engine::LayoutLoader::LoadFile(Assets() / PRIVACY_POPUP_LAYOUT);
        EXPECT_TRUE(result) << result.error;
        return PrivacyPopupCanvas::Instance();
    }
    // Replaces the whole payload, not just the news section. The text must be valid JSON, because
    // the parse result is dereferenced straight away. A page already filled changes only after
    // RefillMoreGames.
    void SetNews(const std::string& newsJson) {
        appData = Json::Read<AppData::Payload>(
            *Json::Parse<Json::Ordered>(R"({"screens": {"news": )" + newsJson + "}}"));
    }
    // An unset handle reads as "?", which keeps a missing text apart from one that is present but
    // empty, and fails the comparison instead of crashing.
    static std::string Label(const Engine::Handle<Engine::Text>& text) {
        return text ? text->GetText() : "?";
    }

    // A packaged cover, a downloaded one and one whose download fails; a bare list of buttons and a group.
    static constexpr const char* THREE_ITEMS = R"({"title": "More stories", "enable": true, "items": [
        {"image": "https://cdn.example/covers/night_shift.jpg?v=3", "title": "Night Shift",
         "description": "Calls at 3 a.m.", "state": "NEW",
         "buttons": [{"title": "Play", "actions": [{"name": "openUrl", "url": "https://a.example"}]}]},
        {"image": "https://cdn.example/covers/harbour.png", "title": "Harbour", "description": "Fog.",
         "state": "SOON", "buttons": {"align": "vertical", "items": [{"title": "Notify me", "actions": []}]}},
        {"image": "https://cdn.example/covers/gone.png", "title": "Gone", "description": "Lost.",
         "state": "", "buttons": [{"title": "Look", "actions": []}]}]})";

    // Fetched pictures are twice as wide as high, ratio 2.0, so they cannot be mistaken for the
    // packaged cover with its 0.5.
    FakePictures pictures{1200, 600};
    AppData::Payload appData;
    // Empty means not asked yet, 0 refused and 1 accepted.
    std::optional<int> stored;
    bool refuseAllowed = false;
};

TEST_F(MoreGamesTest, ItemsShowTheirTextsButtonAndPackagedOrFetchedCoverAndAFailedCoverKeepsTheRest) {
    SetNews(THREE_ITEMS);
    MoreGamesScreen* page = LoadPage();
    ASSERT_NE(page, nullptr);
    page->Init();
    EXPECT_EQ(Label(page->txtTitle), "More stories");
    std::vector<MoreGamesItemView*> items = page->Items();
    ASSERT_EQ(items.size(), 3u);

    // The packaged picture of the same file name: shown at once, nothing fetched for it.
    ASSERT_EQ(pictures.fetches.size(), 2u);
    EXPECT_EQ(pictures.fetches[0].first, "https://cdn.example/covers/harbour.png");
    EXPECT_EQ(pictures.fetches[1].first, "https://cdn.example/covers/gone.png");
    ASSERT_NE(items[0]->coverImage->sprite, nullptr);
    EXPECT_EQ(items[0]->coverImage->sprite->Width(), 800);
    EXPECT_FLOAT_EQ(items[0]->coverImage->GetComponent<Engine::AspectRatioFitter>()->AspectRatio(), 0.5f);

    // The downloads finish here by hand, one well and one badly. The loop further down then shows
    // that the failed one cost its item nothing but the picture.
    pictures.fetches[0].second(true);
    pictures.fetches[1].second(false);
    ASSERT_NE(items[1]->coverImage->sprite, nullptr);
    EXPECT_FLOAT_EQ(items[1]->coverImage->GetComponent<Engine::AspectRatioFitter>()->AspectRatio(), 2.0f);
    EXPECT_EQ(items[2]->coverImage->sprite, nullptr);

    const std::vector<std::array<std::string, 4>> expected = {
        {"Night Shift", "Calls at 3 a.m.", "NEW", "Play"},
        {"Harbour", "Fog.", "SOON", "Notify me"},
        {"Gone", "Lost.", "", "Look"}};
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(expected[i][0]);
        EXPECT_EQ(Label(items[i]->txtTitle), expected[i][0]);
        EXPECT_EQ(Label(items[i]->txtDescription), expected[i][1]);
        EXPECT_EQ(Label(items[i]->txtState), expected[i][2]);
        // A bare button list and a group with "items" must both end up as one button view, so the
        // same check serves all three items.
        ASSERT_TRUE(items[i]->buttonView);
        EXPECT_EQ(Label(items[i]->buttonView->btnText), expected[i][3]);
    }
    ASSERT_EQ(items[0]->buttonView->buttonActions.size(), 1u);
    EXPECT_EQ(items[0]->buttonView->buttonActions[0].url.value_or(""), "https://a.example");
}

TEST_F(MoreGamesTest, ARefillWithFewerItemsLeavesOnlyTheNewItemsAndALateCoverOfARemovedItemIsDropped) {
    SetNews(THREE_ITEMS);
    MoreGamesScreen* page = LoadPage();
    ASSERT_NE(page, nullptr);
    page->Init();
    ASSERT_EQ(pictures.fetches.size(), 2u);

    // The title is looked up in the dictionary: this key turns into "News", while "More stories"
    // in the test above has no entry there and is shown as it stands.
    dictionary["NEWS_TITLE"] = "News";
    SetNews(R"({"title": "NEWS_TITLE", "items": [{"image": "", "title": "Only", "description": "One left.",
        "state": "", "buttons": [{"title": "Go", "actions": []}]}]})");
    // The page itself survives a refill but its item views are rebuilt, so they have to be asked
    // for again afterwards.
    RefillMoreGames();
    std::vector<MoreGamesItemView*> items = page->Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(Label(items[0]->txtTitle), "Only");
    EXPECT_EQ(Label(page->txtTitle), "News");
    pictures.fetches[0].second(true);  // the removed "Harbour" item's cover arrives late
    EXPECT_EQ(page->Items().size(), 1u);
    // The new item has no image of its own, so a sprite here would mean that the late "Harbour"
    // picture had landed on the wrong item.
    EXPECT_EQ(items[0]->coverImage->sprite, nullptr);

    // A section that is present with an empty list and a section that is absent altogether take
    // different paths but must both clear the page.
    SetNews(R"({"title": "Empty", "items": []})");
    RefillMoreGames();
    EXPECT_TRUE(page->Items().empty());
    appData = {};  // a refresh without the section: an empty page, not the old items
    RefillMoreGames();
    EXPECT_TRUE(page->Items().empty());
}

TEST_F(MoreGamesTest, ThePrivacyPopUpAsksUntilAnsweredAndShowsAgainOnlyWhenForced) {
    PrivacyPopupCanvas* popup = LoadPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->IsShown());
    int closed = 0;
    ASSERT_TRUE(ShowPrivacyPopup([&closed] { ++closed; }));
    EXPECT_TRUE(popup->IsShown());
    EXPECT_EQ(Label(popup->txtAccept), "I agree");
    // The panel starts at scale zero and reaches full size after GROW_TIME, so the world has to
    // run that long before the second check.
    EXPECT_FLOAT_EQ(popup->panel->Scale().x, 0.0f);
    World::RunFor(PrivacyPopupCanvas::GROW_TIME);
    EXPECT_FLOAT_EQ(popup->panel->Scale().x, 1.0f);

    // Refusing is not offered: only the accept button is there, and accepting stores 1.
    EXPECT_FALSE(popup->btnRefuse->GetSceneObject().ActiveSelf());
    // Invoking the event skips the hidden button's visibility, which shows that the click handler
    // itself checks whether refusing is allowed.
    popup->btnRefuse->onClick.Invoke();
    EXPECT_FALSE(stored.has_value());
    popup->btnAccept->onClick.Invoke();
    popup->btnAccept->onClick.Invoke();  // a second tap before the close does nothing more
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(popup->IsShown());
    // One sound for three taps: the ignored refusal and the second accept are silent.
    EXPECT_EQ(sounds, 1);

    // Consent is stored by now, so an unforced request returns false and its callback is dropped
    // rather than called.
    EXPECT_FALSE(PrivacyPopupCanvas::ShowDialog(false, [&closed] { ++closed; }));
    EXPECT_FALSE(popup->IsShown());
    EXPECT_EQ(closed, 1);

    refuseAllowed = true;
    // Forcing shows the pop-up despite the stored 1, and the refusal then overwrites it with 0.
    // The flag is read again for this showing, which is why the refuse button now appears.
    ASSERT_TRUE(PrivacyPopupCanvas::ShowDialog(true, [&closed] { ++closed; }));
    EXPECT_TRUE(popup->btnRefuse->GetSceneObject().ActiveSelf());
    popup->btnRefuse->onClick.Invoke();
    EXPECT_EQ(stored, 0);
    EXPECT_EQ(closed, 2);
}

TEST_F(MoreGamesTest, AskingWhileThePopUpIsOpenKeepsBothCallersAndWithoutAPopUpNothingWaits) {
    int closed = 0;
    EXPECT_FALSE(ShowPrivacyPopup([&closed] { ++closed; }));  // no pop-up loaded: start-up goes on
    PrivacyPopupCanvas* popup = LoadPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(ShowPrivacyPopup([&closed] { ++closed; }));
    // The callbacks add different amounts so that the sum tells who was called: 1 + 10 = 11. A
    // total of 12 would mean that the request made before the pop-up was loaded had been kept
    // waiting.
    ASSERT_TRUE(PrivacyPopupCanvas::ShowDialog(true, [&closed] { closed += 10; }));
    popup->OnYesClickEvent();
    EXPECT_EQ(closed, 11);
}

TEST_F(MoreGamesTest, TheLockedPanelShowsItsTextsAndKeepsTheBackgroundWhenTheFetchFails) {
    Engine::LayoutLoadResult result = Engine::LayoutLoader::LoadFile(Assets() / LOCKED_PANEL_LAYOUT);
    ASSERT_TRUE(result) << result.error;
    auto* panel = result.root->GetComponent<LockedScreen>();
    ASSERT_NE(panel, nullptr);
    panel->Init("https://cdn.example/locked/night_shift.jpg", "Locked", "Finish chapter 3 first.");
    EXPECT_EQ(Label(panel->headingText), "Locked");
    EXPECT_EQ(Label(panel->descriptionText), "Finish chapter 3 first.");
    ASSERT_EQ(pictures.fetches.size(), 1u);  // always fetched, even with a packaged picture of that name
    pictures.fetches[0].second(true);
    ASSERT_NE(panel->background->sprite, nullptr);
    // The address of the sprite is kept, so the check after the failed fetch proves that the very
    // same picture stayed, not merely some picture.
    const Engine::Sprite* shown = panel->background->sprite.get();

    // Init may be called again on a panel in use, and an empty description is accepted.
    panel->Init("https://cdn.example/locked/other.jpg", "Locked", "");
    pictures.fetches[1].second(false);
    EXPECT_EQ(panel->background->sprite.get(), shown);
}

}  // namespace
}  // namespace Orvanta::Screens
