// Runs orvanta-story over fixture documents and compares its output with the expected JSON Lines exactly:
// other tools and continuous integration of story content read this format.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/RunProgram.h"

namespace {

using ToolRun = Orvanta::Testing::ProgramRun;

ToolRun RunTool(const std::vector<std::string>& args) {
    return Orvanta::Testing::RunProgram(ORVANTA_STORY_TOOL, args);
}

// The tool echoes the path it is given, so the lint test builds its expected summary line from
// this same string.
std::string Fixture(const std::string& name) {
    return std::string(ORVANTA_STORY_FIXTURES) + "/" + name;
}

// Splits at newlines. A final newline adds no empty element, so "a\nb\n" gives two lines, and text
// with nothing in it gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A missing file is recorded as a failure and then reads as no lines, so the caller's size check
// normally fails too. An ASSERT cannot be used here, since googletest allows fatal assertions only
// in functions that return void.
std::vector<std::string> ExpectedLines(const std::string& name) {
    std::ifstream in(Fixture(name));
    EXPECT_TRUE(in) << "missing expected output " << name;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return Lines(buffer.str());
}

// `document` and `expected` are fixture names without their folder. `actions` follow the document
// on the command line in this order, and since the tool applies them to one running chapter,
// moving one can change the lines expected after it.
struct PlayCase {
    const char* document;
    std::vector<std::string> actions;
    const char* expected;
};

TEST(OrvantaStoryPlay, PrintsExactlyTheExpectedLines) {
    const std::vector<PlayCase> cases{
        {"chapter.json",
         {"tap", "tap", "input=Zed", "choice=1", "tap", "tap", "tap", "tap", "tap", "tap", "tap",
          "inventory=2", "wear=" + Fixture("wardrobe-answer.json"), "tap", "save=0", "assets"},
         "chapter.expected.jsonl"},
        {"resume.json", {"history", "choice=2", "save=1"}, "resume.expected.jsonl"},
        {"broken.json", {"tap", "choice=1", "save=0"}, "broken.expected.jsonl"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"play", Fixture(c.document)};
        args.insert(args.end(), c.actions.begin(), c.actions.end());
        const ToolRun run = RunTool(args);
        EXPECT_EQ(run.exitCode, 0) << c.document << ": " << run.err;
        // This holds for broken.json as well: play exits with 0 and stays silent on standard error
        // for a document in which lint finds errors.
        EXPECT_EQ(run.err, "") << c.document;
        const auto actual = Lines(run.out);
        const auto expected = ExpectedLines(c.expected);
        // The sizes must agree before the loop below indexes `expected`. A mismatch ends the whole
        // test, so later cases do not run; the full output is printed to show what differs.
        ASSERT_EQ(actual.size(), expected.size()) << c.document << "\n" << run.out;
        for (size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i], expected[i]) << c.document << " line " << i + 1;
        }
    }
}

TEST(OrvantaStoryPlay, ExitCodesAndMessages) {
    const std::string bad = testing::TempDir() + "/orvanta-story-bad.json";
    std::ofstream(bad) << "{\"scenario\": [1,\n 2,, 3]}";
    // Exit code 2 stands for a command line the tool rejects, 1 for a document it cannot read or
    // parse. A bad action is a matter of the command line even when the chapter before it is fine.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* inStderr;
    };
    const std::vector<Case> cases{
        {{"play", Fixture("chapter.json"), "jump"}, 2, "unknown action"},
        {{"play", Fixture("chapter.json"), "choice=two"}, 2, "whole number"},
        {{"play", Fixture("chapter.json"), "save=3"}, 2, "LEAVE is 0 or 1"},
        {{"play"}, 2, "FILE is required"},
        {{"frobnicate"}, 2, ""},
        {{"play", Fixture("missing.json")}, 1, "missing.json: cannot be read"},
        {{"play", bad}, 1, "line 2, column 4"},
        {{"play", Fixture("chapter.json"), "wear=" + Fixture("missing.json")},
         1,
         "missing.json: cannot be read"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.back() << ": " << run.err;
        EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << run.err;
        // In several rows a readable chapter comes before the bad action or the missing wardrobe
        // file, so the tool has to find the problem before it prints its first line.
        EXPECT_EQ(run.out, "") << "nothing is played after an error";
    }
    // The table checks only the position in the broken document; this checks that the message also
    // gives its full path.
    EXPECT_NE(RunTool({"play", bad}).err.find(bad), std::string::npos);
}

// Every command reads its documents through one loader, which takes only regular files of at most 64 MB:
// a device never ends, a pipe waits for a writer, and a runaway file would fill memory.
TEST(OrvantaStoryPlay, RefusesSpecialFilesAndOversizeDocuments) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "orvanta-story-special";
    // A pipe left by an interrupted run would make mkfifo fail because the name exists, so the
    // folder starts out empty.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "pipe.json").string();
    // Nothing ever opens this pipe for writing. A tool that opened it for reading in the usual way
    // would block until the alarm in RunProgram ended it, and the exit code would be -1 instead of
    // 1.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = (dir / "huge.json").string();
    std::ofstream(huge) << "{}";
    std::filesystem::resize_file(huge, 65ull * 1024 * 1024);  // sparse: nothing is written
    const std::string limit = (dir / "limit.json").string();
    std::ofstream(limit) << "{}";
    // Exactly 64 * 1024 * 1024 = 67108864 bytes, the largest size still accepted. The growth is
    // filled with zero bytes after "{}", so the file passes the size check and then fails as JSON,
    // which tells the two refusals apart.
    std::filesystem::resize_file(limit, 64ull * 1024 * 1024);
    const std::string special = "not a regular file";
    const std::string oversize = "larger than 64 MB";
    struct Case {
        std::vector<std::string> args;
        std::string inStderr;
    };
    const std::vector<Case> cases{
        {{"play", "/dev/zero"}, special},
        {{"lint", "/dev/zero"}, special},
        {{"play", Fixture("chapter.json"), "wear=/dev/zero"}, special},
        {{"play", fifo}, special},
        {{"lint", fifo}, special},
        {{"play", dir.string()}, "is a directory"},
        {{"play", Fixture("chapter.json"), "wear=" + dir.string()}, "is a directory"},
        {{"play", huge}, oversize},
        {{"lint", huge}, oversize},
        {{"play", Fixture("chapter.json"), "wear=" + huge}, oversize},
        {{"lint", limit}, "not valid JSON"},  // at the cap the document is read (and found to be no JSON)
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args.back() << ": " << run.err;
        // Takes the file name out of the last argument. "wear=/dev/zero" has its '=' at index 4,
        // so the name starts at 5. Without a '=', find returns npos, npos + 1 wraps to 0, and the
        // whole argument is the name.
        EXPECT_NE(run.err.find(c.args.back().substr(c.args.back().find('=') + 1)), std::string::npos)
            << "the message names the file: " << run.err;
        EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << c.args.back() << ": " << run.err;
        EXPECT_EQ(run.out, "");
    }
    std::filesystem::remove_all(dir);
}

// Findings go to standard output and the exit code sums them up: 0 for none or for warnings alone,
// 1 as soon as there is an error.
TEST(OrvantaStoryLint, ReportsFindingsAndFailsOnErrors) {
    const ToolRun clean = RunTool({"lint", Fixture("chapter.json")});
    EXPECT_EQ(clean.exitCode, 0) << clean.out;
    EXPECT_EQ(clean.out, Fixture("chapter.json") + ": no findings\n") << "one summary line";
    // Warnings alone do not fail.
    const ToolRun warned = RunTool({"lint", Fixture("resume.json")});
    EXPECT_EQ(warned.exitCode, 0);
    const std::vector<std::string> warnings{
        "warning: sequence 1, plan 1, dialog 3: option number 1 is also used by dialog 1 of this plan; a "
        "resumed chapter replays both with the first pick",
        "warning: sequence 1, plan 1, dialog 3: option number 2 is also used by dialog 1 of this plan; a "
        "resumed chapter replays both with the first pick"};
    // Options 1 and 2 are each shared by dialogs 1 and 3, and each shared number gets its own
    // warning. The lines are compared whole and in order, so rewording a message means changing it
    // here too.
    EXPECT_EQ(Lines(warned.out), warnings);
    const ToolRun broken = RunTool({"lint", Fixture("broken.json")});
    EXPECT_EQ(broken.exitCode, 1);
    // An error does not stop the check: the finding for the sequence comes first, then those for
    // its dialogs, and the warning is still printed after the two errors.
    EXPECT_EQ(
        Lines(broken.out),
        (std::vector<std::string>{
            R"(error: sequence 1: background "Void" is not in the catalogue ("assets"."backgrounds"))",
            R"(error: sequence 1, plan 1, dialog 0: "display" is not an array; the step shows nothing)",
            R"(warning: sequence 1, plan 1, dialog 1: variable "ghost" is read but never set in this chapter )"
            R"(or the player's variables)"}));
}

}  // namespace
