// The command lines of the three programs (the game, orvanta-story, orvanta-devserver) keep one rule for
// exit codes: 0 success, 1 failure or findings, 2 a usage error, with the reason on standard error. Every
// case here is refused while the command line is read, so no window opens and no server starts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/RunProgram.h"

namespace {

using Orvanta::Testing::RunProgram;

struct Case {
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    const char* inStderr;
};

TEST(CommandLines, UsageErrorsExitWith2AndSayWhy) {
    const std::string automation = std::string(ORVANTA_E2E_DIR) + "/missing_text.txt";
    const std::vector<Case> cases{
        // CLI11's own faults (an unknown flag, a missing value, a missing argument) exit 2, not 105 or 109.
        {ORVANTA_GAME, {"--no-such-flag"}, 2, "--no-such-flag"},
        {ORVANTA_GAME, {"--data-dir"}, 2, "--data-dir"},
        {ORVANTA_STORY_TOOL, {"lint"}, 2, "FILE is required"},
        {ORVANTA_STORY_TOOL, {"play", "--no-such-flag", "x.json"}, 2, "--no-such-flag"},
        {ORVANTA_STORY_TOOL, {}, 2, "subcommand"},
        {ORVANTA_DEVSERVER, {"--no-such-flag"}, 2, "--no-such-flag"},
        {ORVANTA_DEVSERVER, {"--port"}, 2, "--port"},
        // A headless game has no one to play it.
        {ORVANTA_GAME,
         {"--headless"},
         2,
         "--headless needs --automation FILE: a headless game has no player"},
        {ORVANTA_GAME,
         {"--headless", "--story", "1"},
         2,
         "--headless needs --automation FILE: a headless game has no player"},
        {ORVANTA_GAME, {"--automation", "/no/such/script.txt"}, 2, "--automation"},
        // A server is an http:// or https:// address with a host.
        {ORVANTA_GAME, {"--server", "127.0.0.1:8080"}, 2, "expected an http:// or https:// address"},
        {ORVANTA_GAME, {"--server", "ftp://example.org/"}, 2, "expected an http:// or https:// address"},
        {ORVANTA_GAME, {"--server", "http://"}, 2, "expected an http:// or https:// address"},
        {ORVANTA_GAME, {"--server", "https:///api/v1/"}, 2, "expected an http:// or https:// address"},
        {ORVANTA_GAME, {"--server", "http://a b/"}, 2, "expected an http:// or https:// address"},
        {ORVANTA_GAME, {"--server", ""}, 2, "expected an http:// or https:// address"},
        {ORVANTA_GAME,
         {"--server", "localhost", "--headless", "--automation", automation},
         2,
         "expected an http:// or https:// address"},
        // Numbers say their range in whole numbers.
        {ORVANTA_GAME, {"--story", "0"}, 2, "--story: expected a story id from 1 to 999999999"},
        {ORVANTA_GAME, {"--story", "1000000000"}, 2, "a story id from 1 to 999999999"},
        {ORVANTA_GAME, {"--story", "1.5"}, 2, "a story id from 1 to 999999999"},
        {ORVANTA_GAME, {"--story", "two"}, 2, "a story id from 1 to 999999999"},
        {ORVANTA_GAME, {"--story", "-3"}, 2, "a story id from 1 to 999999999"},
        {ORVANTA_GAME, {"--story", "99999999999999999999"}, 2, "a story id from 1 to 999999999"},
        {ORVANTA_GAME, {"--window", "10x10"}, 2, "a width from 90 to 8192 and a height from 160 to 8192"},
        {ORVANTA_DEVSERVER, {"--port", "65536"}, 2, "--port: expected a port from 0 to 65535"},
        {ORVANTA_DEVSERVER, {"--port", "-1"}, 2, "a port from 0 to 65535"},
        {ORVANTA_DEVSERVER, {"--port", "80.5"}, 2, "a port from 0 to 65535"},
    };
    for (const Case& c : cases) {
        const auto run = RunProgram(c.program, c.args);
        const std::string shown = std::string(c.program) + " " + testing::PrintToString(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << "\n" << run.err;
        EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << shown << "\n" << run.err;
    }
}

// Help is not an error, and the help of a number option says its range.
TEST(CommandLines, HelpExitsWith0AndNamesTheRanges) {
    const std::vector<Case> cases{
        {ORVANTA_GAME, {"--help"}, 0, "a story id from 1 to 999999999"},
        {ORVANTA_GAME, {"--help"}, 0, "an http:// or https:// address"},
        {ORVANTA_STORY_TOOL, {"--help"}, 0, "lint"},
        {ORVANTA_STORY_TOOL, {"play", "--help"}, 0, "ACTION"},
        {ORVANTA_DEVSERVER, {"--help"}, 0, "a port from 0 to 65535"},
    };
    for (const Case& c : cases) {
        const auto run = RunProgram(c.program, c.args);
        EXPECT_EQ(run.exitCode, 0) << c.program << "\n" << run.err;
        EXPECT_NE(run.out.find(c.inStderr), std::string::npos) << c.program << "\n" << run.out;
    }
}

}  // namespace
