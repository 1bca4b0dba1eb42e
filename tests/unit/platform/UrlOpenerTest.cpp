/*
 * These tests cover the small desktop services: opening addresses, vibration, the quit request and
 * the rotation setting. The recording versions keep what they were asked to do so that a test can
 * read it back, while the desktop versions start a program or write to the log.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/TempFolder.h"
#include "json/Log.h"
#include "platform/Haptics.h"
#include "platform/System.h"
#include "platform/UrlOpener.h"

namespace Orvanta::Platform {
namespace {

TEST(UrlOpener, OnlyWebMailAndStoreAddressesAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    // Schemes match in any letter case, as HTTP shows. A path, a text that looks like a
    // command-line option and an address with a line end inside are refused along with the
    // unlisted schemes.
    const Case cases[] = {
        {"https://orvanta.example/privacy", true},
        {"HTTP://orvanta.example/", true},
        {"mailto:support@orvanta.example", true},
        {"market://details?id=com.orvanta.stories", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"-e xterm", false},
        {"", false},
        {"https://a.example/\nsecond", false},
    };
    RecordingUrlOpener opener;
    Log::Capture log;
    for (const auto& c : cases) {
        EXPECT_EQ(IsOpenableUrl(c.url), c.opened) << c.url;
        EXPECT_EQ(opener.Open(c.url), c.opened) << c.url;
    }
    ASSERT_EQ(opener.Opened().size(), 4U);
    EXPECT_EQ(opener.Opened()[0], "https://orvanta.example/privacy");
    // The table has four accepted and six refused addresses. Six warnings mean one for each
    // refused Open and none from IsOpenableUrl.
    EXPECT_EQ(log.Count(Log::Level::Warning), 6U);
}

TEST(UrlOpener, DesktopOpenerStartsTheHandlerWithoutAShell) {
    Testing::TempFolder temp;
    const auto marker = temp.Path() / "marker";
    DesktopUrlOpener opener;
    // "true" stands in for xdg-open: it must be found on PATH and started with the address as its argument.
    // Through a shell, the address below would also create the marker file.
    opener.SetProgram("true");
    // In a shell the semicolon would end the first command and ${IFS} would expand to white space,
    // giving "touch" its argument without a space in the address.
    EXPECT_TRUE(opener.Open("https://orvanta.example/a;touch${IFS}" + marker.string()));
    EXPECT_FALSE(opener.Open("file:///etc/passwd"));
    opener.SetProgram("orvanta-no-such-program");
    Log::Capture log;
    EXPECT_FALSE(opener.Open("https://orvanta.example/"));
    EXPECT_TRUE(log.Contains(Log::Level::Error, "failed to start"));
    // A started program runs on its own, so checking for the marker at once could pass before a
    // shell had time to create it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Haptics, DesktopLogsAndTheRecorderKeepsPatterns) {
    Log::Capture log;
    DesktopHaptics desktop;
    desktop.VibratePattern({0, 200, 100, 300});
    desktop.VibrateOnce();
    EXPECT_TRUE(log.Contains(Log::Level::Info, "0, 200, 100, 300"));

    RecordingHaptics recorder;
    recorder.VibratePattern({0, 500});
    recorder.VibrateOnce();
    // Single vibrations are counted apart from patterns, so the list holds one entry after two
    // calls.
    ASSERT_EQ(recorder.patterns.size(), 1U);
    EXPECT_EQ(recorder.patterns[0], (std::vector<int>{0, 500}));
    EXPECT_EQ(recorder.onceCount, 1);
}

TEST(System, QuitIsARequestAndDesktopsDoNotAutoRotate) {
    QuitRequest quit;
    EXPECT_FALSE(quit.Requested());
    quit.Request();
    EXPECT_TRUE(quit.Requested());
    EXPECT_FALSE(IsAutoRotationEnabled());
}

}  // namespace
}  // namespace Orvanta::Platform
