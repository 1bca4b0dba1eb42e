#include "json/Log.h"

#include <gtest/gtest.h>

namespace Orvanta::Log {
namespace {

TEST(Log, CaptureSeesLevelsAndFormatting) {
    Capture capture;
    Info("plain");
    Warning("value {} of {}", 3, "x");
    Error("bad");
    ASSERT_EQ(capture.Entries().size(), 3u);
    EXPECT_TRUE(capture.Contains(Level::Warning, "value 3 of x"));
    EXPECT_FALSE(capture.Contains(Level::Error, "plain"));
    EXPECT_EQ(capture.Count(Level::Error), 1u);
    EXPECT_STREQ(LevelName(Level::Warning), "warning");
}

TEST(Log, ListenerRemovedStopsReceiving) {
    int seen = 0;
    int id = AddListener([&](Level, std::string_view) { ++seen; });
    Info("one");
    RemoveListener(id);
    Info("two");
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace Orvanta::Log
