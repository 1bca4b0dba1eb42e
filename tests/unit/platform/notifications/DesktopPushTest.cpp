/*
 * Calls the desktop push methods in a row and checks that permission is answered with false and
 * that the whole run leaves a single Info entry in the log.
 */
#include <gtest/gtest.h>

#include "json/Log.h"
#include "platform/notifications/DesktopPush.h"

namespace Orvanta::Platform {
namespace {

TEST(DesktopPush, RegistersNothingAndSaysSoOnce) {
    // Starts before push is built, so a message from its constructor would count too.
    Log::Capture capture;
    DesktopPush push;
    push.Init({.appId = "5f2c8e1a-9b4d-4c7e-a3f6-0d8b2e7c1a95"});
    std::vector<bool> answers;
    push.PromptForPermission([&](bool granted) { answers.push_back(granted); });
    push.SetExternalUserId("42");
    push.SendTag("level", "3");
    push.SetSubscription(false);
    EXPECT_EQ(answers, std::vector<bool>{false});
    ASSERT_EQ(capture.Entries().size(), 1U);
    EXPECT_TRUE(capture.Contains(Log::Level::Info, "not registered"));
}

}  // namespace
}  // namespace Orvanta::Platform
