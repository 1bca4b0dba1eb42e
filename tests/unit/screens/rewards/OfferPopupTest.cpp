// The offer pop-up built from its layout: sections into grids, start-up, closing and the queue; the reward
// items' looks and countdowns on the unscaled clock; gift and video claims through the request pipeline.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>

#include "app/AppData.h"
#include "engine/Timers.h"
#include "engine/layout/LayoutLoader.h"
#include "platform/http/FakeClient.h"
#include "screens/ScreensComponents.h"
#include "screens/rewards/OfferPopup.h"
#include "screens/rewards/RewardItemView.h"
#include "screens/rewards/StoreCallabcksScreen.h"
#include "server/ClientServerManager.h"
#include "server/RestApi.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "ui/UiComponents.h"
#include "unit/ui/FakeVideos.h"
#include "unit/ui/UiFixture.h"

namespace Orvanta::Screens {
namespace {

namespace Http = Platform::Http;
using Engine::SceneObject;
using Engine::World;

// Downloads the test finishes by hand.
class FakePictures : public Story::BubblePictures {
public:
    // The callback is kept and not run, so a picture stays pending until a test calls the stored
    // function with success or failure.
    void Fetch(const std::string& url, Done done) override { fetches.emplace_back(url, std::move(done)); }
    void FetchAll(const std::vector<std::string>&, Done done) override { done(true); }
    bool LoadInto(Engine::Image&, const std::string&, bool) override { return false; }
    // Every path yields the same shared sprite, so tests can recognise an arrived picture by
    // comparing pointers.
    std::shared_ptr<Engine::Sprite> Load(const std::string&) override { return picture; }
    std::shared_ptr<Engine::Texture> LoadTexture(const std::string&) override { return nullptr; }

    std::shared_ptr<Engine::Sprite> picture = std::make_shared<Engine::Sprite>(
        Engine::SpriteDef{.texture = Engine::Texture::Solid(300, 200, {255, 200, 0, 255})});
    std::vector<std::pair<std::string, Done>> fetches;
};

using UI::Testing::FakeVideos;

// The game manager's dispatcher: records what it is handed.
class RecordingDispatcher : public Engine::Cloneable<RecordingDispatcher>, public UI::CallbackDispatcher {
public:
    std::vector<std::string> types;
    // A callback without a type is recorded as an empty string, so it still counts as handed over.
    void CheckOneCallback(const Api::Callback& callback) override {
        types.push_back(callback.type.value_or(""));
    }
};

// Active with a timer of zero is the claimable state. The id matches the second gift of the cached
// offer that SetUp builds, which is how a claim finds its entry there.
constexpr const char* GIFT = R"({"id": 1, "label": "DAILY_GIFT_LABEL", "picture": "", "reward": 25,
                                 "is_active": true, "timer": 0})";
constexpr const char* VIDEO = R"({"id": 2, "label": "VIDEO_REWARD_LABEL", "picture": "", "reward": 10,
                                  "is_active": true, "timer": 0})";

// The first argument is spliced in as a bare JSON member, such as "gift": {...}, without outer
// braces or a trailing comma. The second is the user's balance as the server reports it after the
// claim.
std::string RewardAnswer(const std::string& timers, int soft) {
    return R"({"status": "ok", "payload": {"user": {"id": 7, "soft_currency": )" + std::to_string(soft) +
           R"(}, "message": "DAILY_GIFT_RECEIVED", )" + timers + "}}";
}

// Each test starts with a home screen, an empty callback queue link to the recorder, and a loaded
// offer template that ShowOfferPopup copies. Requests, videos and pictures go to fakes held here,
// so a test decides when each one completes.
class OfferPopupTest : public UI::Testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // LoadOfferTemplate takes no path of its own, so the root must be set before it is called
        // at the end of this function.
        Engine::LayoutLoader::SetAssetsRoot(ORVANTA_TEST_ASSETS_DIR);
        UI::RegisterUiComponents();
        RegisterScreenComponents();
        Story::SetPictures(&pictures);
        dictionary.insert({{"CLAIM", "Claim"}, {"DAILY_GIFT_LABEL", "Daily gift"}, {"SKIP", "Skip"}});

        // Answers are delivered by this poll during a frame's completion phase, so a claim makes
        // no progress until the world runs frames.
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        Api::ClientServerManager::Instance().Setup({.http = &http});
        UI::DynamicButtonActions::Connections() = {};
        UI::DynamicButtonActions::Connections().authorization = [] {
            return std::optional(UI::DynamicButtonActions::HeaderMap{{"Authorization", "Bearer t0k"}});
        };
        OfferConnections() = {};
        // Read through the fixture so that a test can begin inside start-up and end it later by
        // changing one flag.
        OfferConnections().startUpRunning = [this] { return startingUp; };
        OfferConnections().refreshUser = [this](const Api::User& user) {
            refreshed.push_back(user.soft_currency);
        };
        OfferConnections().appData = [this] { return &appData; };
        OfferConnections().rewardedVideo = &videos;
        OfferConnections().playRewardBurst = [this] { ++bursts; };
        // The gift with id 9 stands ahead of the one with id 1, so an update that went by position
        // instead of id would change the wrong entry and be noticed.
        appData = Json::Read<AppData::Payload>(*Json::Parse<Json::Ordered>(
            R"({"screens": {"store": {"offers": [{"gifts": [{"id": 9, "is_active": true}, {"id": 1, "is_active": true}],
                                                  "videoRewards": [{"id": 2, "is_active": true}]}]}}})"));

        MakeBlocker();
        home = MakeScreen("Home");
        UI::BackStackManager::Instance().ReplaceAllScenes(home);
        // The world owns this object. The fixture keeps a plain pointer to it, and the link is
        // cleared in TearDown before the base class takes the world down.
        dispatcher = World::CreateObject("_GameManager")->AddComponent<RecordingDispatcher>();
        UI::CallbackDispatcherLink::Set(dispatcher);
        std::string error;
        // Without the template ShowOfferPopup returns false, so a failed load ends the set-up here
        // instead of failing later in a less obvious place.
        ASSERT_TRUE(LoadOfferTemplate(error)) << error;
    }
    void TearDown() override {
        // The dispatcher, pictures and connections all lead to objects of this test, so they are
        // unhooked before the base teardown.
        UI::CallbackDispatcherLink::Clear();
        Story::SetPictures(nullptr);
        OfferConnections() = {};
        UI::DynamicButtonActions::Connections() = {};
        UiTest::TearDown();
    }

    // Shows an offer whose "content" is `content` (JSON), runs `frames`, and returns its pop-up.
    StoreCallabcksScreen* Show(const std::string& content, int frames = 2) {
        Api::Callback callback;
        callback.type = "bank";
        // The content is pasted in as raw JSON and must parse, since the result is dereferenced
        // unchecked.
        callback.data = *Json::Parse<Json::Ordered>(R"({"ui": "offer", "content": )" + content + "}");
        EXPECT_TRUE(ShowOfferPopup(callback));
        // With zero frames the pop-up is returned before time passes, which lets a countdown be
        // read at its full starting value.
        World::RunFrames(frames);
        // The newest pop-up is the last root, so this returns the one just shown even when an
        // earlier one is still open.
        return Popups().empty() ? nullptr : Popups().back();
    }
    // The offer pop-ups in the world (the template aside).
    static std::vector<StoreCallabcksScreen*> Popups() {
        std::vector<StoreCallabcksScreen*> found;
        for (size_t i = 0; i < World::RootCount(); ++i) {
            SceneObject* root = World::Root(i);
            auto* popup = root->GetComponent<StoreCallabcksScreen>();
            // The template carries the same component; having no containers is what sets it apart
            // from the copies. Objects already destroyed but still listed are skipped too.
            if (popup != nullptr && root->IsAlive() && !popup->containers.empty()) {
                found.push_back(popup);
            }
        }
        return found;
    }
    template <class View>
    static std::vector<View*> Items(StoreCallabcksScreen& popup, size_t container) {
        // An index beyond the containers throws and fails the test instead of reading past the
        // end.
        return popup.containers.at(container)->GetSceneObject().GetComponentsInChildren<View>();
    }
    // Returns null unless exactly one gift was built, so the callers' null check also catches
    // duplicates and gifts that were left out.
    GiftItemView* ShowOneGift(const std::string& gift, int frames = 2) {
        StoreCallabcksScreen* popup = Show(R"([{"ui": {"cols": 1}, "gifts": [)" + gift + "]}]", frames);
        auto items = Items<GiftItemView>(*popup, 0);
        return items.size() == 1 ? items[0] : nullptr;
    }
    RewardItemView* ShowOneVideo(const std::string& video) {
        StoreCallabcksScreen* popup = Show(R"([{"ui": {"cols": 1}, "rewardsVideo": [)" + video + "]}]");
        auto items = Items<RewardItemView>(*popup, 0);
        return items.size() == 1 ? items[0] : nullptr;
    }
    template <class View>
    static void Tap(View& item) {
        // The click event is raised directly, without going through input or the button's state,
        // so a tap that does nothing proves that the item's own lock refused it.
        item.button->onClick.Invoke();
    }
    void SettleRequests() {
        // Runs frames until no request is in flight, for at most 60 seconds of world time. Tests
        // also call it before asserting that nothing was sent, to give a stray request its chance
        // to show.
        World::RunUntil([] { return Api::ClientServerManager::Instance().InFlight() == 0; }, 60.0);
    }
    // Both signs are needed: the greyscale flag on the image and a darkened colour, with red below
    // one half.
    static bool Grey(const Engine::Image& image) { return image.greyscale && image.GetColor().r < 0.5f; }
    static std::string TimerText(const Engine::Text* text) { return text ? text->GetText() : "<none>"; }

    FakePictures pictures;
    FakeVideos videos;
    Http::FakeClient http;
    AppData::Payload appData;
    bool startingUp = false;
    // Balances in the order they were handed on. An empty list means that the user was not
    // refreshed at all.
    std::vector<int> refreshed;
    int bursts = 0;
    UI::Testing::TestScreen* home = nullptr;
    RecordingDispatcher* dispatcher = nullptr;
};

TEST_F(OfferPopupTest, SectionsWithItemsFillTheContainersInOrder) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::pair<std::string, size_t>> grids;  // kind and item count of each used container
        // Columns expected in the first container. With no grids it is 0 and is not checked.
        int firstColumns;
    };
    const std::string gifts = std::string("[") + GIFT + "," + GIFT + "]";
    const std::string videos1 = std::string("[") + VIDEO + "]";
    const std::vector<Case> cases = {
        {"separator, gifts, videos",
         R"([{"ui": {"separator": true}}, {"ui": {"cols": 2}, "gifts": )" + gifts +
             R"(}, {"ui": {"cols": 1}, "rewardsVideo": )" + videos1 + "}]",
         {{"gift", 2}, {"video", 1}},
         2},
        {"an empty gift list is skipped",
         R"([{"ui": {"cols": 4}, "gifts": []}, {"ui": {"cols": 1}, "rewardsVideo": )" + videos1 + "}]",
         {{"video", 1}},
         1},
        {"gifts win over videos in one section",
         R"([{"ui": {"cols": 3}, "gifts": )" + gifts + R"(, "rewardsVideo": )" + videos1 + "}]",
         {{"gift", 2}},
         3},
        {"nothing to show", R"([{"title": "x"}, {"ui": {"separator": true}}])", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first case the separator uses up no container: the two gifts go to container 0
        // with two columns, the video to container 1, and container 2 is switched off.
        StoreCallabcksScreen* popup = Show(c.content);
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->containers.size(), 3u);
        for (size_t i = 0; i < popup->containers.size(); ++i) {
            SceneObject& grid = popup->containers[i]->GetSceneObject();
            if (i >= c.grids.size()) {
                EXPECT_FALSE(grid.ActiveSelf()) << "container " << i;
                continue;
            }
            EXPECT_TRUE(grid.ActiveSelf());
            const bool gift = c.grids[i].first == "gift";
            // Both kinds are counted in each grid, with zero expected for the other one, so gifts
            // and videos mixed in one container would fail.
            EXPECT_EQ(Items<GiftItemView>(*popup, i).size(), gift ? c.grids[i].second : 0u);
            EXPECT_EQ(Items<RewardItemView>(*popup, i).size(), gift ? 0u : c.grids[i].second);
        }
        if (!c.grids.empty()) {
            EXPECT_EQ(popup->containers[0]->Columns(), c.firstColumns);
        }
        // Even an offer with nothing to show counts as open, so it too has to be skipped, or it
        // would still hold the queue in the next case.
        EXPECT_TRUE(UI::BackStackManager::Instance().IsCallbackPopupOpen());
        popup->OnSkipClickEvent();
        World::RunFor(0.5);
    }
}

TEST_F(OfferPopupTest, AnOfferDuringStartUpShowsOnlyOnceTheGameHasLoaded) {
    startingUp = true;
    StoreCallabcksScreen* popup = Show(std::string("[{\"gifts\": [") + GIFT + "]}]");
    ASSERT_NE(popup, nullptr);
    World::RunFor(1.0);
    EXPECT_FALSE(UI::BackStackManager::Instance().HasModalOpen());
    // The copy exists at this point but is kept inactive and off the modal stack, so the player
    // sees nothing of it while loading goes on.
    EXPECT_FALSE(popup->GetSceneObject().ActiveSelf());
    EXPECT_TRUE(UI::BackStackManager::Instance().IsCallbackPopupOpen());  // the queue waits meanwhile

    startingUp = false;
    ActionEvents::GameLoadedCompletely();
    World::RunFor(0.5);
    EXPECT_TRUE(UI::BackStackManager::Instance().HasModalOpen());
    EXPECT_TRUE(popup->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(popup->WaitsForStartUp());
    ActionEvents::GameLoadedCompletely();  // a second raise pushes nothing more
    // One entry after two raises: the first one ended the waiting, so the second finds nothing
    // left to show.
    EXPECT_EQ(home->arrModalScreens.size(), 1u);
}

TEST_F(OfferPopupTest, SkipClosesDestroysTheCopyAndShowsTheNextQueuedCallback) {
    StoreCallabcksScreen* popup = Show(std::string("[{\"gifts\": [") + GIFT + "]}]");
    ASSERT_NE(popup, nullptr);
    World::RunFor(0.5);
    ASSERT_TRUE(UI::BackStackManager::Instance().HasModalOpen());
    Api::Callback first, second;
    first.type = "adjust";
    second.type = "message";
    UI::BackStackManager::Instance().AddCallbackList({first, second});
    EXPECT_TRUE(dispatcher->types.empty());  // held while the offer is open

    // A handle turns null when its object is destroyed. The plain popup pointer would dangle after
    // the skip, so it is not used again below.
    Engine::Handle<SceneObject> object(&popup->GetSceneObject());
    popup->btnSkip->onClick.Invoke();
    World::RunFor(0.5);
    EXPECT_EQ(sounds, 1);
    EXPECT_FALSE(UI::BackStackManager::Instance().HasModalOpen());
    EXPECT_FALSE(UI::BackStackManager::Instance().IsCallbackPopupOpen());
    // Closing hands on a single callback. "adjust" was added first and has not been dispatched by
    // this point.
    EXPECT_EQ(dispatcher->types, std::vector<std::string>{"message"});  // the newest first
    EXPECT_EQ(object.Get(), nullptr);
}

TEST_F(OfferPopupTest, WithoutATemplateNothingIsShownNorMarkedOpen) {
    // The matches are collected before anything is destroyed, because destroying a root at once
    // changes the list that the loop walks by index.
    std::vector<SceneObject*> templates;
    for (size_t i = 0; i < World::RootCount(); ++i) {
        if (World::Root(i)->GetComponent<StoreCallabcksScreen>() != nullptr) {
            templates.push_back(World::Root(i));
        }
    }
    for (SceneObject* t : templates) {
        World::DestroyImmediate(t);
    }
    const size_t roots = World::RootCount();
    Api::Callback callback;
    EXPECT_FALSE(ShowOfferPopup(callback));
    // An unchanged root count shows that the failed call left no half-built copy behind.
    EXPECT_EQ(World::RootCount(), roots);
    EXPECT_FALSE(UI::BackStackManager::Instance().IsCallbackPopupOpen());

    // The bad root does not reach other tests, since SetUp sets it anew. The error has to name the
    // missing layout so that a failed load can be traced.
    Engine::LayoutLoader::SetAssetsRoot("/nonexistent");
    std::string error;
    EXPECT_FALSE(LoadOfferTemplate(error));
    EXPECT_NE(error.find("offer_popup.json"), std::string::npos) << error;
}

TEST_F(OfferPopupTest, ItemsShowTheirRecordAndAPictureOnlyWhenItArrives) {
    GiftItemView* gift =
        ShowOneGift(R"({"id": 1, "label": "DAILY_GIFT_LABEL", "reward": 25, "is_active": true,
                                         "picture": "https://cdn.example/gift.png"})");
    ASSERT_NE(gift, nullptr);
    EXPECT_EQ(gift->rewardAmount->GetText(), "25");
    EXPECT_EQ(gift->rewardText->GetText(), "Daily gift");
    EXPECT_EQ(gift->rewardType->spriteName, "pictures/ui/coin");
    EXPECT_FALSE(gift->CountdownShown());
    EXPECT_TRUE(gift->claimText->ActiveSelf());
    ASSERT_EQ(pictures.fetches.size(), 1u);
    EXPECT_EQ(pictures.fetches[0].first, "https://cdn.example/gift.png");
    pictures.fetches[0].second(false);  // a failed picture leaves the background
    EXPECT_EQ(gift->bg->sprite, nullptr);
    // The fake keeps its callbacks, so the same fetch can be answered a second time, now with
    // success, and the view still takes the picture.
    pictures.fetches[0].second(true);
    EXPECT_EQ(gift->bg->sprite, pictures.picture);
}

TEST_F(OfferPopupTest, ATimerOfZeroShowsNoCountdown) {
    // An inactive item with no time left must not show 00:00:00 either; it falls back to the claim
    // text just like an active one.
    for (const char* active : {"true", "false"}) {
        SCOPED_TRACE(active);
        GiftItemView* gift =
            ShowOneGift(std::string(R"({"id": 1, "timer": 0, "is_active": )") + active + "}");
        ASSERT_NE(gift, nullptr);
        World::RunFrames(3);
        EXPECT_FALSE(gift->CountdownShown());
        EXPECT_TRUE(gift->claimText->ActiveSelf());
    }
}

// Waits of a day or more count every hour: a daily gift just claimed must not read 00:00:00.
TEST_F(OfferPopupTest, ACountdownOfADayOrMoreShowsAllItsHours) {
    // Hours are not wrapped at 24: 86400 / 3600 = 24, and 90061 = 25 * 3600 + 61 gives 25:01:01.
    // The last case, 3725 = 3600 + 2 * 60 + 5, shows the padding of small values.
    for (const auto& [timer, shown] : std::vector<std::pair<int, std::string>>{
             {86400, "24:00:00"}, {90061, "25:01:01"}, {3725, "01:02:05"}}) {
        GiftItemView* gift =
            ShowOneGift(R"({"id": 1, "is_active": false, "timer": )" + std::to_string(timer) + "}", 0);
        ASSERT_NE(gift, nullptr);
        EXPECT_EQ(TimerText(gift->timerText.Get()), shown);
    }
}

TEST_F(OfferPopupTest, ALockedItemCountsDownOnTheUnscaledClockStaysGreyAndIgnoresTaps) {
    GiftItemView* gift = ShowOneGift(R"({"id": 1, "reward": 25, "is_active": false, "timer": 90})", 0);
    ASSERT_NE(gift, nullptr);
    EXPECT_EQ(TimerText(gift->timerText.Get()), "00:01:30");
    EXPECT_TRUE(gift->CountdownShown());
    EXPECT_FALSE(gift->claimText->ActiveSelf());
    ASSERT_FALSE(gift->grayscaleImages.empty());
    for (const auto& image : gift->grayscaleImages) {
        EXPECT_TRUE(Grey(*image));
    }
    EXPECT_EQ(gift->rewardAmount->GetColor().r, 0x2A / 255.0f);  // texts keep their colours

    World::GetClock().SetTimeScale(0);  // a paused game does not stop the countdown
    // 90 - 30.5 leaves 59.5 seconds, shown as 59: fractions are cut off, not rounded.
    World::RunFor(30.5);
    EXPECT_EQ(TimerText(gift->timerText.Get()), "00:00:59");
    // 89.5 seconds have now passed. With half a second left the countdown must still be visible,
    // and the next second takes it past the end.
    World::RunFor(59.0);
    EXPECT_TRUE(gift->CountdownShown());
    World::RunFor(1.0);
    EXPECT_FALSE(gift->CountdownShown());
    EXPECT_TRUE(gift->claimText->ActiveSelf());
    // The end of the countdown brings the claim text back but does not unlock the item: is_active
    // is still false, so the images stay grey and the tap below is refused.
    for (const auto& image : gift->grayscaleImages) {
        EXPECT_TRUE(Grey(*image));
    }

    Tap(*gift);  // still locked: no sound, no claim
    World::RunFrames(3);
    EXPECT_EQ(sounds, 0);
    EXPECT_TRUE(http.Sent().empty());

    // This opens a second pop-up on top of the first. A locked video item must not even start a
    // video, so the number of shows is checked as well as the sound.
    RewardItemView* video = ShowOneVideo(R"({"id": 2, "is_active": false, "timer": 60})");
    ASSERT_NE(video, nullptr);
    Tap(*video);
    EXPECT_EQ(sounds, 0);
    EXPECT_EQ(videos.shows, 0);
}

TEST_F(OfferPopupTest, AGiftClaimLocksTheItemRefreshesTheBalanceAndTheCachedEntry) {
    http.Answer(Api::RestApi::PostAPI_DailyReward(),
                {.body = RewardAnswer(R"("gift": {"id": 1, "is_active": false, "timer": 3600})", 125)});
    OfferConnections().playRewardBurst = [this] {
        // Counted before the throw, so the test can tell a burst that was tried and failed from
        // one that was never started.
        ++bursts;
        throw std::runtime_error("no particles");  // swallowed: the claim stands
    };
    GiftItemView* gift = ShowOneGift(GIFT);
    ASSERT_NE(gift, nullptr);
    Tap(*gift);
    SettleRequests();

    ASSERT_EQ(http.Sent().size(), 1u);
    EXPECT_EQ(http.Sent()[0].method, Http::Method::Post);
    const auto& headers = http.Sent()[0].headers;
    // The header comes from the authorization hook set in SetUp, which shows that a claim passes
    // through it.
    EXPECT_NE(std::find(headers.begin(), headers.end(), Http::Header{"Authorization", "Bearer t0k"}),
              headers.end());
    EXPECT_EQ(sounds, 1);
    // The balance is passed on as the answer gives it; the gift's reward of 25 is not added to it
    // on the client.
    EXPECT_EQ(refreshed, std::vector<int>{125});
    EXPECT_EQ(bursts, 1);
    EXPECT_FALSE(gift->item.is_active);
    EXPECT_EQ(gift->item.timer, 3600);
    EXPECT_TRUE(gift->CountdownShown());
    EXPECT_EQ(TimerText(gift->timerText.Get()), "01:00:00");
    EXPECT_TRUE(Grey(*gift->bg));
    const auto& offer = appData.screens->store->offers.front();
    // The claim is also written into the cached offer, so a pop-up built from that data later
    // finds the gift locked. Index 1 is the entry with id 1.
    EXPECT_FALSE(offer.gifts[1].is_active);
    EXPECT_EQ(offer.gifts[1].timer, 3600);
    EXPECT_TRUE(offer.gifts[0].is_active);  // another id stays
    EXPECT_TRUE(offer.videoRewards[0].is_active);

    // The count of sent requests stays at one, because the answer has made the item inactive.
    Tap(*gift);  // claimed: locked now
    SettleRequests();
    EXPECT_EQ(http.Sent().size(), 1u);
}

// A gift claimed already in this period (the pop-up's data was older than the claim): the server refuses and
// says how long is left, which the item shows; nothing is paid. A refusal that says nothing changes nothing.
TEST_F(OfferPopupTest, AClaimTheServerRefusesPaysNothingAndShowsTheWaitItGives) {
    // The refusal carries both a user and a gift. The gift part is to be used and the user part
    // ignored, and the odd balance of 999 would show up in the refreshed list if it were not.
    http.Answer(Api::RestApi::PostAPI_DailyReward(),
                {.status = 429,
                 .body = R"({"errors": {"messages": [{"code": "REWARD_NOT_READY", "message": "not yet"}]},
                             "payload": {"user": {"id": 7, "soft_currency": 999},
                                         "gift": {"id": 1, "is_active": false, "timer": 500}}})"});
    GiftItemView* gift = ShowOneGift(GIFT);
    ASSERT_NE(gift, nullptr);
    Tap(*gift);
    SettleRequests();
    EXPECT_EQ(http.Sent().size(), 1u);  // answered, not re-sent
    EXPECT_TRUE(refreshed.empty());
    EXPECT_EQ(bursts, 0);
    EXPECT_FALSE(gift->item.is_active);
    EXPECT_TRUE(gift->CountdownShown());
    // 500 seconds are 8 * 60 + 20.
    EXPECT_EQ(gift->timerText->GetText(), "00:08:20");
    EXPECT_TRUE(Grey(*gift->bg));
    // A refusal that tells the wait corrects the cached entry too, not just the item on screen.
    EXPECT_FALSE(appData.screens->store->offers.front().gifts[1].is_active);

    // This refusal has no payload, so there is no gift record to take over and the item must stay
    // claimable.
    http.Answer(
        Api::RestApi::PostAPI_DailyReward(),
        {.status = 429,
         .body = R"({"errors": {"messages": [{"code": "REWARD_NOT_READY", "message": "not yet"}]}})"});
    // The new item is active although the cached entry is locked by now, because the pop-up shows
    // the record in its own content and not the cached one.
    GiftItemView* other = ShowOneGift(GIFT);
    ASSERT_NE(other, nullptr);
    Tap(*other);
    SettleRequests();
    EXPECT_TRUE(other->item.is_active);
    EXPECT_FALSE(other->CountdownShown());
    EXPECT_FALSE(Grey(*other->bg));
}

TEST_F(OfferPopupTest, AVideoPaysOnlyWhenWatchedToTheEndAndOnlyOnce) {
    // The answer names its record "videoReward" where the gift claim has "gift", and it goes to
    // the video address, which is checked further down.
    http.Answer(
        Api::RestApi::PostAPI_VideoReward(),
        {.body = RewardAnswer(R"("videoReward": {"id": 2, "is_active": false, "timer": 1800})", 110)});
    RewardItemView* video = ShowOneVideo(VIDEO);
    ASSERT_NE(video, nullptr);

    videos.available = false;  // the click sound, then nothing
    Tap(*video);
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(videos.shows, 0);

    videos.available = true;
    Tap(*video);
    EXPECT_EQ(videos.shows, 1);
    // Closing early must both remove the listener and end the waiting. A listener left behind
    // would let the next video pay for this one.
    videos.Close();  // closed early
    EXPECT_TRUE(videos.listeners.empty());
    EXPECT_FALSE(video->AwaitsVideo());
    SettleRequests();
    EXPECT_TRUE(http.Sent().empty());
    EXPECT_TRUE(video->item.is_active);

    // An early close leaves the item active, so the same item can be tried again without reopening
    // the pop-up.
    Tap(*video);
    // These 30 seconds make the later countdown check meaningful: counted from the opening of the
    // pop-up, 1800 would read 00:29:30 or less instead of 00:30:00.
    World::RunFor(30.0);  // the video plays
    videos.WatchToTheEnd();
    EXPECT_TRUE(videos.listeners.empty());
    SettleRequests();
    videos.WatchToTheEnd();  // a later video reaches this item no more
    SettleRequests();
    // One request after three taps and two finished videos: the video watched to its end while the
    // item was waiting is the one that pays.
    ASSERT_EQ(http.Sent().size(), 1u);
    EXPECT_EQ(http.Sent()[0].url, Api::RestApi::PostAPI_VideoReward());
    EXPECT_EQ(refreshed, std::vector<int>{110});
    EXPECT_EQ(bursts, 1);
    EXPECT_FALSE(video->item.is_active);
    EXPECT_EQ(TimerText(video->timerText.Get()),
              "00:30:00");  // from the answer, not from the pop-up's opening
    EXPECT_FALSE(appData.screens->store->offers.front().videoRewards[0].is_active);
    EXPECT_EQ(appData.screens->store->offers.front().videoRewards[0].timer, 1800);
}

TEST_F(OfferPopupTest, AVideoItemClosedWithThePopupLeavesNoListener) {
    RewardItemView* video = ShowOneVideo(VIDEO);
    ASSERT_NE(video, nullptr);
    // The pop-up needs this moment to open, so that it is the modal that PopModal takes away
    // below.
    World::RunFor(0.5);
    Tap(*video);
    ASSERT_EQ(videos.listeners.size(), 1u);
    // Closes the pop-up through the back stack while the video is still running, so no skip click
    // takes part in the clean-up.
    UI::BackStackManager::Instance().PopModal(false);
    World::RunFor(0.5);
    EXPECT_TRUE(videos.listeners.empty());
    // The video ends after its item is gone. With no listener left, nothing touches the destroyed
    // view and no claim is sent.
    videos.WatchToTheEnd();
    SettleRequests();
    EXPECT_TRUE(http.Sent().empty());
}

}  // namespace
}  // namespace Orvanta::Screens
