/*
 * Checks that a log message reaches captures, listeners and the log file, and stops reaching a
 * listener or file once it is removed or closed. The log is shared by the whole process, so tests
 * undo what they attach. The file tests work in a temporary folder of their own, which TearDown
 * deletes after closing the log.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "json/Log.h"

namespace Orvanta::Log {
namespace {

TEST(Log, CaptureSeesLevelsAndFormatting) {
    Capture capture;
    Info("plain");
    Warning("value {} of {}", 3, "x");
    Error("bad");
    ASSERT_EQ(capture.Entries().size(), 3u);
    EXPECT_TRUE(capture.Contains(Level::Warning, "value 3 of x"));
    // Level and text must match in the same entry: "plain" was logged, but as info.
    EXPECT_FALSE(capture.Contains(Level::Error, "plain"));
    EXPECT_EQ(capture.Count(Level::Error), 1u);
    EXPECT_STREQ(LevelName(Level::Warning), "warning");
}

TEST(Log, ListenerRemovedStopsReceiving) {
    int seen = 0;
    int id = AddListener([&](Level, std::string_view) { ++seen; });
    Info("one");
    // The listener refers to a local counter, so it must be removed before the test returns.
    RemoveListener(id);
    Info("two");
    EXPECT_EQ(seen, 1);
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-log-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and
        // pattern holds the real folder name afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        CloseLogFile();
        // With an error code, a failed clean-up does not throw out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::filesystem::path root;
};

TEST_F(LogFileTest, EveryLevelReachesTheFileAsItIsLogged) {
    ASSERT_TRUE(OpenLogFile(root / "game.log", size_t{1024} * 1024, 3));
    Info("started {}", 1);
    Warning("low disk");
    Error("broken");
    // Read while the file is still open: nothing waits in a buffer.
    const std::string text = ReadAll(root / "game.log");
    EXPECT_NE(text.find("[info] started 1"), std::string::npos) << text;
    EXPECT_NE(text.find("[warning] low disk"), std::string::npos) << text;
    EXPECT_NE(text.find("[error] broken"), std::string::npos) << text;

    CloseLogFile();
    Info("after closing");
    EXPECT_EQ(ReadAll(root / "game.log").find("after closing"), std::string::npos);
}

TEST_F(LogFileTest, RotatesAtItsSizeAndKeepsTheOlderFilesAsked) {
    ASSERT_TRUE(OpenLogFile(root / "game.log", 1000, 2));
    SetConsoleOutput(false);
    const std::string line(100, 'x');
    // One hundred lines of over 100 bytes exceed 10000 bytes, while three files of 1000 hold only
    // 3000, so the oldest lines must be dropped and not moved to a game.3.log.
    for (int i = 0; i < 100; ++i) {
        Info("{} {}", i, line);
    }
    SetConsoleOutput(true);
    EXPECT_NE(ReadAll(root / "game.log").find("99 x"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(root / "game.1.log"));
    EXPECT_TRUE(std::filesystem::exists(root / "game.2.log"));
    EXPECT_FALSE(std::filesystem::exists(root / "game.3.log"));
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        EXPECT_LE(entry.file_size(), 1000U) << entry.path();
    }
}

TEST_F(LogFileTest, AFileThatCannotBeOpenedSaysWhyAndLoggingGoesOn) {
    // A regular file stands where the path needs a folder, so opening fails whatever the user's
    // permissions are.
    std::ofstream(root / "plain") << "a file, not a folder";
    std::string error;
    EXPECT_FALSE(OpenLogFile(root / "plain" / "game.log", 1000, 2, &error));
    EXPECT_FALSE(error.empty());
    Capture capture;
    Info("still logged");
    EXPECT_TRUE(capture.Contains(Level::Info, "still logged"));
}

}  // namespace
}  // namespace Orvanta::Log
