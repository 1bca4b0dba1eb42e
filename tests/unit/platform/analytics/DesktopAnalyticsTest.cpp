/*
 * Runs three analytics front ends over one shared AnalyticsEventLog and checks what reaches the
 * disk. The fixture derives the log's options from a data folder inside a temporary folder, so a
 * test works on files of its own. A call on a front end becomes one JSON line in the log, and the
 * tests compare lines by position, so the order of calls is part of what is checked. The
 * attribution id lives in a separate file, which is tested by building several instances in turn
 * over the same options.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/World.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolder.h"
#include "platform/analytics/DesktopAnalytics.h"
#include "support/TempFolder.h"

namespace Orvanta::Platform {
namespace {

using Testing::TempFolder;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a missing file
// shows up as a failed comparison and not as an exception.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line that is not valid JSON becomes a null value but keeps its place, so indexes and the count
// still match the lines of the file.
std::vector<Json::Value> Lines(const std::filesystem::path& path) {
    std::istringstream in(ReadAll(path));
    std::vector<Json::Value> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(Json::Parse<Json::Value>(line).value_or(Json::Value()));
    }
    return lines;
}

class DesktopAnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::World::Reset(); }
    void TearDown() override { Engine::World::Reset(); }

    // The order of these three members matters: data takes its path from temp and options come
    // from data, and members are initialised in the order they are declared.
    TempFolder temp;
    DataFolder data{temp.Path() / "data"};
    AnalyticsEventLogOptions options = AnalyticsEventLog::OptionsFor(data);
};

TEST_F(DesktopAnalyticsTest, EveryRoleWritesEachCallToTheDataFoldersAnalyticsFile) {
    AnalyticsEventLog log(options);
    DesktopAttribution attribution(log, DesktopAttribution::OptionsFor(options));
    DesktopGameAnalytics game(log);
    DesktopAppAnalytics app(log);

    attribution.Start({.appToken = "k7r2m9x4p1qz",
                       .environment = AttributionEnvironment::Sandbox,
                       .logLevel = AttributionLogLevel::Verbose});
    attribution.TrackEvent({.token = "ev1234", .callbackParameters = {{"story", "12"}}});
    game.Initialize();
    game.DesignEvent("chapter:done", std::nullopt);
    game.DesignEvent("gems", 5.0);
    game.AdEvent(AdAction::Show, AdType::RewardedVideo, "", "");
    std::vector<DependencyStatus> answers;
    // No frame is run before answers is checked, so the status has to arrive without the World's
    // help.
    app.CheckAndFixDependencies([&](DependencyStatus s) { answers.push_back(s); });
    app.LogEvent("tutorial_done");

    EXPECT_EQ(answers, std::vector<DependencyStatus>{DependencyStatus::Available});
    const std::filesystem::path file = temp.Path() / "data" / "analytics" / "events.jsonl";
    // The log is still alive here, so the lines must be in the file without waiting for its
    // destructor.
    std::vector<Json::Value> lines = Lines(file);
    // The loop below runs over lines but also indexes expected, which has eight rows. Stopping
    // here keeps a ninth line from reading past the table.
    ASSERT_EQ(lines.size(), 8U);
    struct Expected {
        const char* sdk;
        const char* kind;
        const char* name;  // nullptr: no name
    } expected[] = {{"attribution", "start", nullptr},    {"attribution", "event", "ev1234"},
                    {"game", "initialize", nullptr},      {"game", "design", "chapter:done"},
                    {"game", "design", "gems"},           {"game", "ad", nullptr},
                    {"app", "dependencies", "available"}, {"app", "event", "tutorial_done"}};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(lines[i]["sdk"], expected[i].sdk);
        EXPECT_EQ(lines[i]["kind"], expected[i].kind);
        // A call without a name must leave the key out altogether; a null or blank name would fail
        // here.
        EXPECT_EQ(lines[i].contains("name"), expected[i].name != nullptr);
        if (expected[i].name != nullptr) {
            EXPECT_EQ(lines[i]["name"], expected[i].name);
        }
        EXPECT_TRUE(lines[i]["time"].is_string());
    }
    EXPECT_EQ(lines[0]["parameters"]["environment"], "sandbox");
    EXPECT_EQ(lines[0]["parameters"]["logLevel"], "verbose");
    EXPECT_EQ(lines[1]["parameters"]["story"], "12");
    // A design event with no value has no "value" key, while the gems event on the next line keeps
    // its 5.0.
    EXPECT_FALSE(lines[3].contains("value"));
    EXPECT_EQ(lines[4]["value"], 5.0);
    EXPECT_EQ(lines[5]["parameters"]["action"], "show");
    EXPECT_EQ(lines[5]["parameters"]["adType"], "rewarded_video");
    // The app token identifies the game to a real service; the desktop file does not need it.
    EXPECT_EQ(ReadAll(file).find("k7r2m9x4p1qz"), std::string::npos);
}

TEST_F(DesktopAnalyticsTest, TheAttributionIdIsKnownFromStartAndKeptBetweenRuns) {
    AnalyticsEventLog log(options);
    const DesktopAttributionOptions idOptions = DesktopAttribution::OptionsFor(options);
    std::optional<std::string> first;
    {
        // The inner scope destroys this instance before the next one is built, as at the end of a
        // run, so the id cannot be handed over in the object itself.
        DesktopAttribution attribution(log, idOptions);
        EXPECT_EQ(attribution.DeviceId(), std::nullopt);
        attribution.Start({});
        first = attribution.DeviceId();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->size(), 36U);
    }
    DesktopAttribution again(log, idOptions);
    again.Start({});
    EXPECT_EQ(again.DeviceId(), first);

    // A damaged id file is replaced by a fresh id.
    ASSERT_TRUE(WriteFileAtomically(idOptions.idFile, "not an id").Ok());
    DesktopAttribution repaired(log, idOptions);
    repaired.Start({});
    ASSERT_TRUE(repaired.DeviceId());
    EXPECT_NE(repaired.DeviceId(), first);
    // The fresh id must also be written back, and with nothing around it, not even a newline.
    // Otherwise the next run would not find the same id.
    EXPECT_EQ(ReadAll(idOptions.idFile), *repaired.DeviceId());
}

}  // namespace
}  // namespace Orvanta::Platform
