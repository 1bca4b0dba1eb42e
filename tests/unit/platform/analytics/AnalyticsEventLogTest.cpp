/*
 * These tests check a log that appends analytics events to a file as one JSON object per line.
 * They append events, then read the file back, either as raw text or parsed line by line, so the
 * log is judged by what reaches the disk. Around that they cover the limits it keeps: redaction of
 * credentials, rotation at a size cap, bounded texts, repair of a torn last line, and failure
 * reported by a false result without an exception.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/World.h"
#include "json/Log.h"
#include "platform/analytics/AnalyticsEventLog.h"
#include "support/TempFolder.h"

namespace Orvanta::Platform {
namespace {

using Testing::TempFolder;

// A file that cannot be opened reads as empty text, so Lines returns no lines for it and the count
// check in the test fails.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every line of a file, each parsed; fails the test for a line that is not one JSON object or a file that
// does not end with a line end.
std::vector<Json::Value> Lines(const std::filesystem::path& path) {
    const std::string text = ReadAll(path);
    std::vector<Json::Value> lines;
    if (text.empty()) {
        return lines;
    }
    EXPECT_EQ(text.back(), '\n') << path;
    std::istringstream in(text);
    std::string line;
    // Splitting at line ends means that an unescaped line end inside a value would break its
    // object in two, and both halves would fail to parse.
    while (std::getline(in, line)) {
        std::optional<Json::Value> parsed = Json::Parse<Json::Value>(line);
        EXPECT_TRUE(parsed && parsed->is_object()) << "not one JSON object: " << line;
        // A line that does not parse is left out of the result, so later checks on the count fail
        // as well.
        if (parsed) {
            lines.push_back(*parsed);
        }
    }
    return lines;
}

class AnalyticsEventLogTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::World::Reset(); }
    void TearDown() override { Engine::World::Reset(); }

    // The clock is fixed so that the time text can be compared exactly. The last three digits of
    // the milliseconds, 123, appear as ".123Z" in the expected lines.
    AnalyticsEventLogOptions Options(uint64_t maxBytes = uint64_t{1024} * 1024) {
        return {.folder = temp.Path() / "analytics", .maxBytes = maxBytes, .now = [] {
                    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1798186912123));
                }};
    }

    TempFolder temp;
};

TEST_F(AnalyticsEventLogTest, EveryEventIsOneJsonObjectOnALineOfItsOwn) {
    AnalyticsEventLog log(Options());
    ASSERT_TRUE(log.Append({.sdk = "game", .kind = "design", .name = "chapter:done", .value = 2.5}));
    ASSERT_TRUE(log.Append({.sdk = "attribution",
                            .kind = "event",
                            .name = "abc123",
                            .parameters = {{"story", "Line one\nline \"two\""}, {"chapter", "3"}}}));
    ASSERT_TRUE(log.Append({.sdk = "app", .kind = "event", .name = "caf\xc3\xa9 \xff"}));

    std::vector<Json::Value> lines = Lines(log.FilePath());
    ASSERT_EQ(lines.size(), 3U);
    // Dumping the parsed value sorts its keys, so this checks the content of the line but says
    // nothing about the order on disk. The raw text is compared further down for that.
    EXPECT_EQ(
        lines[0].dump(),
        R"({"kind":"design","name":"chapter:done","sdk":"game","time":"2026-12-25T08:21:52.123Z","value":2.5})");
    EXPECT_EQ(lines[1]["parameters"]["story"], "Line one\nline \"two\"");
    EXPECT_EQ(lines[1]["parameters"]["chapter"], "3");
    // An event without a value has no such key at all, rather than a null or a zero.
    EXPECT_FALSE(lines[1].contains("value"));
    // A byte that is not UTF-8 is replaced, the line is still written.
    EXPECT_EQ(lines[2]["name"], "caf\xc3\xa9 \xef\xbf\xbd");
    // Written in the declared order: time, sdk, kind, name, value, parameters.
    EXPECT_EQ(ReadAll(log.FilePath())
                  .rfind(R"({"time":"2026-12-25T08:21:52.123Z","sdk":"game","kind":"design")", 0),
              0U);
}

TEST_F(AnalyticsEventLogTest, NoCredentialReachesTheFile) {
    AnalyticsEventLog log(Options());
    // Some entries are caught by their key, such as "password", and others by their value. The
    // note has a harmless key but starts with "bearer" after two spaces and in lower case. The
    // event's name is checked in the same way as parameter values.
    ASSERT_TRUE(log.Append({.sdk = "attribution",
                            .kind = "event",
                            .name = "Bearer SECRET-0",
                            .parameters = {{"Authorization", "Bearer SECRET-1"},
                                           {"auth_token", "SECRET-2"},
                                           {"password", "SECRET-3"},
                                           {"client_secret", "SECRET-4"},
                                           {"note", "  bearer SECRET-5"},
                                           {"story", "kept"}}}));
    const std::string text = ReadAll(log.FilePath());
    // The search runs over the raw file, so a secret left in any field is found, including those
    // the checks below do not look at.
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    std::vector<Json::Value> lines = Lines(log.FilePath());
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0]["name"], "[redacted]");
    EXPECT_EQ(lines[0]["parameters"]["Authorization"], "[redacted]");
    EXPECT_EQ(lines[0]["parameters"]["note"], "[redacted]");
    EXPECT_EQ(lines[0]["parameters"]["story"], "kept");
}

TEST_F(AnalyticsEventLogTest, RotatesOnceAtTheCapWithoutSplittingALine) {
    AnalyticsEventLog probe(Options());
    // Format gives the line without its line end, hence the added byte. The names e0 to e9 are
    // equally long, so this size holds for all ten events.
    const uint64_t lineBytes = probe.Format({.sdk = "app", .kind = "event", .name = "e0"}).size() + 1;
    // Exactly three lines fit. The tenth event therefore follows three full files: e0 to e2 and e3
    // to e5 have been replaced in turn, e6 to e8 are in the rotated file, and e9 starts the
    // current one.
    AnalyticsEventLog log(Options(3 * lineBytes));
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(log.Append({.sdk = "app", .kind = "event", .name = "e" + std::to_string(i)}));
        EXPECT_LE(std::filesystem::file_size(log.FilePath()), 3 * lineBytes);
    }
    auto names = [](const std::vector<Json::Value>& lines) {
        std::vector<std::string> out;
        out.reserve(lines.size());
        for (const auto& l : lines) {
            out.push_back(l["name"].get<std::string>());
        }
        return out;
    };
    EXPECT_EQ(names(Lines(log.FilePath())), (std::vector<std::string>{"e9"}));
    EXPECT_EQ(names(Lines(log.RotatedFilePath())), (std::vector<std::string>{"e6", "e7", "e8"}));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "analytics" / "events.jsonl.2"));
}

TEST_F(AnalyticsEventLogTest, ATornLastLineLeftByACrashIsCutBeforeTheNextLine) {
    std::filesystem::create_directories(temp.Path() / "analytics");
    {
        std::ofstream torn(temp.Path() / "analytics" / "events.jsonl", std::ios::binary);
        // The first line is complete and the second stops inside a key-value pair with no line
        // end. Appending straight after it would join the new event to the fragment and lose both.
        torn << R"({"sdk":"app","kind":"event","name":"whole"})" << '\n' << R"({"sdk":"app","kind":"ev)";
    }
    AnalyticsEventLog log(Options());
    ASSERT_TRUE(log.Append({.sdk = "app", .kind = "event", .name = "after"}));
    std::vector<Json::Value> lines = Lines(log.FilePath());
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0]["name"], "whole");
    EXPECT_EQ(lines[1]["name"], "after");
}

TEST_F(AnalyticsEventLogTest, TextsAreBoundedAndAnOversizedLineIsRefused) {
    // The cap is small enough for the second event below to exceed it, while the first fits after
    // its texts have been cut.
    AnalyticsEventLog log(Options(2048));
    std::string longName;
    for (int i = 0; i < 1000; ++i) {
        longName += "\xc3\xa9";  // two bytes each: the cut must not split one
    }
    std::vector<std::pair<std::string, std::string>> many;
    for (size_t i = 0; i < AnalyticsEventLog::MAX_PARAMETERS + 5; ++i) {
        many.emplace_back("k" + std::to_string(i), "v");
    }
    ASSERT_TRUE(log.Append({.sdk = "game", .kind = "design", .name = longName, .parameters = many}));
    std::vector<Json::Value> lines = Lines(log.FilePath());
    ASSERT_EQ(lines.size(), 1U);
    // The size may fall below the limit, because the cut has to move back when it would land
    // inside a two-byte character.
    EXPECT_LE(lines[0]["name"].get<std::string>().size(), AnalyticsEventLog::MAX_TEXT_BYTES);
    EXPECT_EQ(lines[0]["parameters"].size(), AnalyticsEventLog::MAX_PARAMETERS);

    std::vector<std::pair<std::string, std::string>> wide;
    wide.reserve(8);
    for (int i = 0; i < 8; ++i) {
        wide.emplace_back("k" + std::to_string(i), std::string(400, 'x'));
    }
    // Eight values of 400 bytes make 3200, more than the 2048 a whole file may hold, so rotation
    // could not make room either. The event is refused, and the line already in the file stays.
    EXPECT_FALSE(log.Append({.sdk = "game", .kind = "design", .parameters = wide}));
    EXPECT_EQ(Lines(log.FilePath()).size(), 1U);
}

TEST_F(AnalyticsEventLogTest, AFolderThatCannotBeMadeIsLoggedOnceAndNeverThrown) {
    { std::ofstream blocker(temp.Path() / "file"); }
    // A plain file sits where the parent folder should be, so the log's folder cannot be created.
    AnalyticsEventLog log({.folder = temp.Path() / "file" / "analytics"});
    Log::Capture capture;
    EXPECT_FALSE(log.Append({.sdk = "app", .kind = "event", .name = "a"}));
    EXPECT_FALSE(log.Append({.sdk = "app", .kind = "event", .name = "b"}));
    // Both appends return false, but the second adds no error, so a lasting failure does not fill
    // the log.
    EXPECT_EQ(capture.Count(Log::Level::Error), 1U);
}

}  // namespace
}  // namespace Orvanta::Platform
