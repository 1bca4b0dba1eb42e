#include <gtest/gtest.h>

#include "json/Log.h"
#include "platform/notifications/LibnotifyNotifier.h"

namespace Orvanta::Platform {
namespace {

// Headless machines and CI have no session bus: the notifier must say so once and touch nothing.
TEST(LibnotifyNotifier, WithoutASessionBusThereIsNoServiceAndNothingIsShown) {
    for (const std::optional<std::string>& bus :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        Log::Capture capture;
        LibnotifyNotifier notifier({.getEnvironment = [bus](const char*) { return bus; }});
        EXPECT_FALSE(notifier.Available());
        bool opened = false;
        EXPECT_EQ(notifier.Show({.title = "t", .body = "b"}, [&] { opened = true; }), std::nullopt);
        notifier.Close(1);
        notifier.Poll();
        EXPECT_FALSE(opened);
        EXPECT_EQ(capture.Count(Log::Level::Info), 1U);
        EXPECT_TRUE(capture.Contains(Log::Level::Info, "no D-Bus session"));
        EXPECT_EQ(capture.Count(Log::Level::Error), 0U);
    }
}

}  // namespace
}  // namespace Orvanta::Platform
