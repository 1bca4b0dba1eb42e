// The cross-promotion interstitial against a scripted game server and the real asset cache.

#include <gmock/gmock.h>

#include <nlohmann/json.hpp>

#include "AdsFixture.h"
#include "content/AssetCache.h"
#include "content/Utils.h"
#include "server/RestApi.h"
#include "services/ads/CrossPromoInterstitial.h"
#include "unit/platform/ads/UiTap.h"

namespace Orvanta::Services::Testing {
namespace {

namespace Http = Platform::Http;
using Orvanta::Testing::TapElement;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// The parts of the scripted answer that tests vary. The defaults describe an external target with
// both addresses filled in and a five second countdown, so a test names only what it changes, as
// in {.type = "internal"}.
struct Advert {
    std::string type = "external";
    std::string adjust = "https://app.adjust.example/moonlit";
    std::string android = "https://play.example/moonlit";
    int timer = 5;
};

class CrossPromoInterstitialTest : public AdsTest {
protected:
    void SetUp() override {
        AdsTest::SetUp();
        AnswerPictures();
    }
    void AnswerPictures() {
        // The body spells out the fake picture's width and height. 30 by 40 gives the ratio 0.75
        // and 40 by 30 gives 4/3, the figures the shape test expects, so change them together.
        http.Answer(PORTRAIT, {.headers = {{"content-type", "image/png"}}, .body = "IMG 30 40"});
        http.Answer(LANDSCAPE, {.headers = {{"content-type", "image/png"}}, .body = "IMG 40 30"});
    }
    std::string Backfill(const Advert& a) const {
        nlohmann::ordered_json body = {
            {"status", "ok"},
            {"errors", {{"messages", nlohmann::json::array()}}},
            {"payload",
             {{"title", "Moonlit Manor"},
              {"icon", "https://cdn.example/promo/icon.png"},
              {"media", {{"type", "image"}, {"portrait", PORTRAIT}, {"landscape", LANDSCAPE}}},
              {"button", {{"text", "Play now"}, {"color", "FFB627"}}},
              {"target",
               {{"type", a.type},
                {"url", {{"adjust", a.adjust}, {"android", a.android}, {"ios", "https://ios"}}},
                {"gameId", 7}}},
              {"timer", a.timer}}}};
        return body.dump();
    }
    // The action test calls this once per case without clearing earlier answers, so it relies on
    // the latest answer for an address being the one served.
    void AnswerWith(const Advert& advert) {
        http.Answer(Api::RestApi::GetAPI_RewardedBackFill(), {.status = 200, .body = Backfill(advert)});
    }
    // Asks for the advert and runs until its overlay has its picture.
    CrossPromoInterstitial* Show() {
        CrossPromoInterstitial::ShowInterstitial([this](int result) { results.push_back(result); });
        // The outcome of the wait is dropped: after a timeout Show still returns whatever Overlay
        // finds. Callers therefore check the pointer for null before using it.
        World::RunUntil([] { return CrossPromoInterstitial::IsLoaded(); }, 5);
        return Overlay();
    }
    // Looks the root up by name on each call instead of keeping a pointer, because the overlay is
    // destroyed after a press. Null means that there is no root object or that it lacks the
    // component.
    static CrossPromoInterstitial* Overlay() {
        Engine::SceneObject* root = World::Find(CrossPromoInterstitial::ROOT_NAME);
        return root != nullptr ? root->GetComponent<CrossPromoInterstitial>() : nullptr;
    }
    // Holds the server call and the picture downloads together, in sending order, which is why
    // tests look for one address with Contains instead of comparing the whole list.
    std::vector<std::string> SentUrls() const {
        std::vector<std::string> urls;
        for (const Http::Request& r : http.Sent()) {
            urls.push_back(r.url);
        }
        return urls;
    }

    // The same two members key the scripted answers, fill the advert's media block and serve as
    // expected addresses, so the three cannot drift apart.
    const std::string PORTRAIT = "https://cdn.example/promo/portrait.png";
    const std::string LANDSCAPE = "https://cdn.example/promo/landscape.png";
    std::vector<int> results;
};

TEST_F(CrossPromoInterstitialTest, AsksTheServerAndShowsItsAdvert) {
    AnswerWith({});
    // Called directly and not through Show, because the state before the picture arrives is
    // checked first.
    CrossPromoInterstitial::ShowInterstitial([this](int result) { results.push_back(result); });
    EXPECT_FALSE(CrossPromoInterstitial::IsLoaded());
    // One frame is enough for the request to leave. The count is asserted, not merely expected,
    // since the next line indexes the list.
    World::RunFrames(1);
    ASSERT_EQ(http.Sent().size(), 1U);
    const Http::Request& request = http.Sent()[0];
    EXPECT_EQ(request.method, Http::Method::Get);
    // The path is written out here, while AnswerWith takes it from RestApi, so a changed endpoint
    // fails this line even though the scripted answer would still match.
    EXPECT_EQ(request.url, Config::GetString("apiUrlBase") + "ad/rewarded/backfill?os=android");
    EXPECT_THAT(request.headers, Contains(Http::Header{"Authorization", "Bearer tok-1"}));

    ASSERT_TRUE(World::RunUntil([] { return CrossPromoInterstitial::IsLoaded(); }, 5));
    CrossPromoInterstitial* overlay = Overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->txtTitle->GetText(), "Moonlit Manor");
    EXPECT_EQ(overlay->txtAction->GetText(), "Play now");
    EXPECT_EQ(overlay->txtAction->GetColor(), Helpers::Utils::GetColor("FFB627"));
    EXPECT_GT(overlay->GetComponent<Engine::Canvas>()->sortOrder, 1000);

    // The picture through the asset cache: named by its digest, with the default expiry.
    ASSERT_NE(overlay->adImage->GetSprite(), nullptr);
    // 30 is the width scripted for the portrait picture; 40 would mean the landscape one was
    // chosen. The test sets no screen, so it depends on starting with one that picks portrait.
    EXPECT_EQ(overlay->adImage->GetSprite()->Width(), 30);
    const std::optional<Helpers::LocalAsset> cached = Helpers::AssetCache::Instance().GetValue(PORTRAIT);
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->fileName, Helpers::AssetCache::GenMD5(PORTRAIT));
    EXPECT_EQ(cached->expirationDays, Helpers::Host().assetsExpirationDefault);
    EXPECT_THAT(results, IsEmpty());
}

TEST_F(CrossPromoInterstitialTest, PicksThePictureForTheDisplaysShape) {
    struct Case {
        const char* name;
        Engine::ScreenInfo screen;
        bool pictureArrives;
        std::string url;
        float aspect;  // width / height the image keeps; 0: no picture shown
    };
    // The missing picture comes before the case that loads the same address. In the other order a
    // copy cached by the loop could stand in for the 404.
    const Case cases[] = {
        {"picture missing", {.width = 1080, .height = 1920}, false, PORTRAIT, 0},
        {"portrait", {.width = 1080, .height = 1920}, true, PORTRAIT, 0.75F},
        {"landscape", {.width = 1920, .height = 1080}, true, LANDSCAPE, 4.0F / 3.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::Screen::Set(c.screen);
        // Requests left from the previous case could satisfy or break the address checks below.
        // Clearing the answers also drops the pictures scripted in SetUp and the server's advert,
        // so AnswerWith has to run again.
        http.ClearSent();
        http.ClearAnswers();
        if (c.pictureArrives) {
            AnswerPictures();
        } else {
            http.Answer(c.url, {.status = 404, .body = "gone"});
        }
        AnswerWith({});
        CrossPromoInterstitial* overlay = Show();
        ASSERT_NE(overlay, nullptr);
        EXPECT_TRUE(CrossPromoInterstitial::IsLoaded());  // failures end the picture step too
        EXPECT_EQ(overlay->imageUrl, c.url);
        EXPECT_THAT(SentUrls(), Contains(c.url));
        EXPECT_THAT(SentUrls(), Not(Contains(c.url == PORTRAIT ? LANDSCAPE : PORTRAIT)));
        auto* fitter = overlay->adImage->GetComponent<Engine::AspectRatioFitter>();
        if (c.aspect > 0) {
            EXPECT_NE(overlay->adImage->sprite, nullptr);
            EXPECT_FLOAT_EQ(fitter->AspectRatio(), c.aspect);
        } else {
            EXPECT_EQ(overlay->adImage->sprite, nullptr);
        }
        // Calls the handler directly, so the countdown need not run out. The frame after it lets
        // the overlay go; otherwise the next lookup by name could find the old one.
        overlay->OnNoClicked();
        World::RunFrames(1);
    }
}

TEST_F(CrossPromoInterstitialTest, CountsDownTheServersSecondsThenOffersTheClose) {
    AnswerWith({.timer = 5});
    CrossPromoInterstitial* overlay = Show();
    ASSERT_NE(overlay, nullptr);
    // Show runs for a time the test does not know, so the samples are counted from the moment the
    // overlay recorded for itself.
    const double shownAt = *overlay->adShownAt;
    Engine::SceneObject* close = &overlay->btnClose->GetSceneObject();
    std::vector<std::string> shown;
    // Samples fall halfway between the changes of the text. At 0.5 there are 4.5 seconds left and
    // the text reads 5, so the remainder is rounded up; at 4.5 the last half second reads 1.
    for (double at : {0.5, 1.5, 2.5, 3.5, 4.5}) {
        // Runs only the difference between the wanted moment and the clock, so a frame that
        // overshoots does not add up over the samples.
        World::RunFor(shownAt + at - World::GetClock().Time());
        EXPECT_FALSE(close->ActiveSelf());
        EXPECT_TRUE(overlay->timer->ActiveSelf());
        shown.push_back(overlay->txtTimer->GetText());
    }
    EXPECT_THAT(shown, ElementsAre("5", "4", "3", "2", "1"));
    // Takes the clock from 4.5 to about 5.1, just past the five seconds of the advert.
    World::RunFor(0.6);
    EXPECT_TRUE(close->ActiveSelf());
    EXPECT_FALSE(overlay->timer->ActiveSelf());

    ASSERT_TRUE(TapElement(close));
    EXPECT_THAT(results, ElementsAre(CrossPromoInterstitial::BUTTON_CANCEL));
    EXPECT_THAT(opener.Opened(), IsEmpty());
    World::RunFrames(1);
    EXPECT_EQ(World::Find(CrossPromoInterstitial::ROOT_NAME), nullptr);
    EXPECT_FALSE(CrossPromoInterstitial::IsLoaded());
    EXPECT_THAT(Helpers::AssetCache::Instance().Sprites(), IsEmpty());  // the picture was let go
}

TEST_F(CrossPromoInterstitialTest, TheActionOpensExternalTargetsAndReportsYes) {
    struct Case {
        const char* name;
        Advert advert;
        std::vector<std::string> opened;
    };
    // The store address replaces only an empty attribution address. One that is filled in but not
    // a web address opens nothing, although the store address is there, and the press is still
    // reported as yes.
    const Case cases[] = {
        {"attribution address", {}, {"https://app.adjust.example/moonlit"}},
        {"store address when the attribution one is empty", {.adjust = ""}, {"https://play.example/moonlit"}},
        {"internal target", {.type = "internal"}, {}},
        {"an address that is not a web one", {.adjust = "file:///etc/passwd"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives for the whole loop, so results and opened addresses of the previous
        // case are cleared before the exact comparisons.
        results.clear();
        opener.Clear();
        AnswerWith(c.advert);
        CrossPromoInterstitial* overlay = Show();
        ASSERT_NE(overlay, nullptr);
        ASSERT_TRUE(TapElement(&overlay->btnAction->GetSceneObject()));  // no need to wait for the close
        EXPECT_EQ(opener.Opened(), c.opened);
        EXPECT_THAT(results, ElementsAre(CrossPromoInterstitial::BUTTON_YES));
        // The pointer is still usable here because the object goes only with the frame that runs
        // below.
        overlay->OnYesClick();  // a second press in the same frame reports nothing more
        EXPECT_EQ(results.size(), 1U);
        World::RunFrames(1);
        EXPECT_EQ(World::Find(CrossPromoInterstitial::ROOT_NAME), nullptr);
    }
}

TEST_F(CrossPromoInterstitialTest, WithoutAnAdvertNothingShowsAndNobodyIsTold) {
    struct Case {
        const char* name;
        Http::FakeAnswer answer;
    };
    const Case cases[] = {
        {"the server cannot be reached", {.error = Http::TransportError::ConnectFailed}},
        {"an answer without an advert",
         {.status = 200, .body = R"({"status":"ok","errors":{"messages":[]}})"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        http.Answer(Api::RestApi::GetAPI_RewardedBackFill(), c.answer);
        http.ClearSent();
        // Show would spend its whole limit waiting for a load that does not come, so the call is
        // made directly.
        CrossPromoInterstitial::ShowInterstitial([this](int result) { results.push_back(result); });
        // Lets the request leave first. Without this frame the count in flight could already be
        // zero and the wait would end before the exchange began.
        World::RunFrames(1);
        ASSERT_TRUE(World::RunUntil([] { return Api::ClientServerManager::Instance().InFlight() == 0; }, 60));
        EXPECT_THAT(SentUrls(), Contains(Api::RestApi::GetAPI_RewardedBackFill()));  // the exchange is over
        // Gives an overlay created late, after the answer was handled, time to appear before its
        // absence is checked.
        World::RunFrames(2);
        EXPECT_EQ(World::Find(CrossPromoInterstitial::ROOT_NAME), nullptr);
        EXPECT_FALSE(CrossPromoInterstitial::IsLoaded());
        EXPECT_THAT(results, IsEmpty());
    }
}

}  // namespace
}  // namespace Orvanta::Services::Testing
