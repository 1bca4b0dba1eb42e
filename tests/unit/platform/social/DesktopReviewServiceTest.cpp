/*
 * Plays the two-step review flow: a request yields an info, and a launch spends it, asks the
 * player and opens the store page on a yes. The fixture supplies the question and keeps its answer
 * callback in pendingAnswer, so a test decides when the player replies, or whether they do at all.
 * Results are delivered in a later frame, so the tests run the World between an action and its
 * check. A recording browser shows which pages were opened.
 */
#include <gtest/gtest.h>

#include "engine/World.h"
#include "platform/UrlOpener.h"
#include "platform/social/DesktopReviewService.h"

namespace Orvanta::Platform::Social {
namespace {

using Engine::World;

constexpr const char* kStore = "https://play.google.com/store/apps/details?id=com.orvanta.stories";

class DesktopReviewServiceTest : public ::testing::Test {
protected:
    void SetUp() override { World::Reset(); }
    void TearDown() override { World::Reset(); }

    // The options point at the fixture's browser and the question captures the fixture, so a
    // service built from them must not be used after it.
    DesktopReviewServiceOptions Options(std::string store = kStore) {
        return {.storeAddress = std::move(store),
                .browser = &browser,
                .askToRate = [this](std::function<void(bool)> answer) {
                    ++questions;
                    pendingAnswer = std::move(answer);
                }};
    }
    // The checks here are EXPECT because ASSERT cannot be used in a function that returns a value.
    // The fallback result then keeps a missing answer from ending in a read of an empty optional.
    ReviewRequestResult Request(DesktopReviewService& review) {
        std::optional<ReviewRequestResult> result;
        review.RequestReviewFlow([&](const ReviewRequestResult& r) { result = r; });
        EXPECT_FALSE(result.has_value());  // never from inside the call
        World::RunFrames(1);
        EXPECT_TRUE(result.has_value());
        return result.value_or(ReviewRequestResult{});
    }

    RecordingUrlOpener browser;
    int questions = 0;
    std::function<void(bool)> pendingAnswer;
};

TEST_F(DesktopReviewServiceTest, TheLaunchAsksThePlayerAndYesOpensTheStorePage) {
    struct Case {
        bool rate;
        size_t opened;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        SCOPED_TRACE(c.rate ? "yes" : "no");
        // Both cases share this browser; without clearing it the page opened by "yes" would still
        // be counted for "no".
        browser.Clear();
        DesktopReviewService review(Options());
        const ReviewRequestResult request = Request(review);
        ASSERT_FALSE(request.error.has_value());
        std::vector<std::optional<ReviewError>> launches;
        review.LaunchReviewFlow(request.info,
                                [&](const std::optional<ReviewError>& e) { launches.push_back(e); });
        ASSERT_TRUE(pendingAnswer);
        World::RunFor(30);
        EXPECT_TRUE(launches.empty());  // waits for the player as long as it takes
        // Empties pendingAnswer before the call, so the check in the next case can pass only if
        // the player is asked again.
        std::exchange(pendingAnswer, nullptr)(c.rate);
        World::RunFrames(1);
        ASSERT_EQ(launches.size(), 1U);
        EXPECT_EQ(launches[0], std::nullopt);  // success either way: whether they rated is not told
        EXPECT_EQ(browser.Opened().size(), c.opened);
        if (c.opened == 1) {
            EXPECT_EQ(browser.Opened()[0], kStore);
        }
    }
}

TEST_F(DesktopReviewServiceTest, ALaunchNeedsAFreshRequest) {
    DesktopReviewService review(Options());
    const ReviewRequestResult request = Request(review);
    std::vector<std::optional<ReviewError>> launches;
    auto record = [&](const std::optional<ReviewError>& e) { launches.push_back(e); };
    review.LaunchReviewFlow(ReviewInfo{.id = 999}, record);
    // This accepted launch is the only one that asks the player. Nobody answers, so it reports
    // nothing, and the two results below belong to the unknown id 999 and to the reused info.
    review.LaunchReviewFlow(request.info, record);
    review.LaunchReviewFlow(request.info, record);  // the same information again
    World::RunFrames(1);
    ASSERT_EQ(launches.size(), 2U);
    EXPECT_EQ(launches[0], ReviewError::InvalidRequest);
    EXPECT_EQ(launches[1], ReviewError::InvalidRequest);
    EXPECT_EQ(questions, 1);
    EXPECT_STREQ(ReviewErrorName(ReviewError::InvalidRequest), "INVALID_REQUEST");
}

TEST_F(DesktopReviewServiceTest, WithoutAStoreToOpenTheRequestFails) {
    for (const char* store : {"", "file:///etc/passwd"}) {
        DesktopReviewService review(Options(store));
        EXPECT_EQ(Request(review).error, ReviewError::StoreNotFound) << store;
    }
    // The store address is fine here but there is no way to ask the player, which is reported as a
    // different error.
    DesktopReviewService noQuestion({.storeAddress = kStore, .browser = &browser});
    EXPECT_EQ(Request(noQuestion).error, ReviewError::ServiceUnavailable);
}

TEST_F(DesktopReviewServiceTest, AnAnswerAfterTheServiceIsGoneIsDropped) {
    // Declared outside the inner scope because the callback holds a reference to it and could
    // still run once the service is gone.
    std::vector<std::optional<ReviewError>> launches;
    {
        DesktopReviewService review(Options());
        const ReviewRequestResult request = Request(review);
        review.LaunchReviewFlow(request.info,
                                [&](const std::optional<ReviewError>& e) { launches.push_back(e); });
    }
    ASSERT_TRUE(pendingAnswer);
    // The player says yes to a question whose service has been destroyed. The callback must notice
    // that, and neither report a result nor open the store.
    pendingAnswer(true);
    World::RunFrames(2);
    EXPECT_TRUE(launches.empty());
    EXPECT_TRUE(browser.Opened().empty());
}

}  // namespace
}  // namespace Orvanta::Platform::Social
