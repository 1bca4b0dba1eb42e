#pragma once
// Every social test starts from an empty world on the fixed-step clock, with the SDK doubles in the seams
// and development mode as the test chooses; the managers' events are recorded as text.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/Utils.h"
#include "engine/World.h"
#include "platform/social/FakeAppleSignIn.h"
#include "platform/social/FakeReviewService.h"
#include "platform/social/FakeSocialLogin.h"
#include "services/social/SocialServices.h"

namespace Orvanta::Services::Testing {

using Engine::World;
using Platform::Social::Reply;

class SocialTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    // A clean world with fresh doubles in the seams (for each case of a table).
    void Restart() {
        World::Reset();
        facebook = std::make_unique<Platform::Social::FakeSocialLogin>();
        apple = std::make_unique<Platform::Social::FakeAppleSignIn>();
        review = std::make_unique<Platform::Social::FakeReviewService>();
        SocialServices() = {
            .facebook = facebook.get(), .apple = apple.get(), .review = review.get(), .isDevMode = [this] {
                return devMode;
            }};
        events.clear();
    }
    void TearDown() override {
        World::Reset();
        SocialServices() = {};
        Helpers::Utils::SetStoreLinkForFB(nullptr);
    }

    std::unique_ptr<Platform::Social::FakeSocialLogin> facebook;
    std::unique_ptr<Platform::Social::FakeAppleSignIn> apple;
    std::unique_ptr<Platform::Social::FakeReviewService> review;
    bool devMode = false;
    std::vector<std::string> events;
};

}  // namespace Orvanta::Services::Testing
