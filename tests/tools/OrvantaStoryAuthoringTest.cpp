// orvanta-story over the files story authors write. A chapter file of the content folder must be checked as
// exactly the document the reference server serves for it, and explore and graph keep the exit codes and
// output forms that content CI reads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "integration/devserver_fixture.h"
#include "json/Json.h"
#include "tools/RunProgram.h"

namespace {

namespace fs = std::filesystem;
using Orvanta::Json::Ordered;
using Orvanta::Testing::ProgramRun;

ProgramRun RunTool(const std::vector<std::string>& args) {
    return Orvanta::Testing::RunProgram(ORVANTA_STORY_TOOL, args);
}

std::string Chapter(const std::string& story, const std::string& file) {
    return std::string(ORVANTA_STORIES) + "/" + story + "/" + file;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A small story folder: story.json and one chapter whose second plan nothing leads to, and which ends by
// running out of script.
fs::path SmallStory(const std::string& name) {
    fs::path folder = fs::path(testing::TempDir()) / name / "01-test";
    WriteFile(folder / "story.json",
              R"({"id": 7, "title": "Test", "mode": "classic", "assets": {"backgrounds": [
                   {"title": "Room", "asset": {"path_root": "images/", "files": [{"key": "default", "url": "room.png"}]}}]},
                  "chapters": [{"id": 701, "slug": "first", "title": "First", "file": "chapter-1.json"}]})");
    WriteFile(folder / "chapter-1.json", R"({"scenario": {"sequences": [{"title": "Room", "plans": [
        {"dialogs": [{"type": "narrative", "display": [{"text": "Hello"}]},
                     {"type": "me", "display": [
                       {"text": "Stay", "choice": 1},
                       {"text": "Leave", "choice": 2, "onclick": [{"action": "end", "params": {"value": "chapter"}}]}]}]},
        {"dialogs": [{"type": "narrative", "display": [{"text": "Later"}]}]}]}]}})");
    return folder;
}

// The same text with every address under `base` written under "CONTENT/".
std::string Rebased(std::string text, const std::string& base) {
    for (size_t at = text.find(base); at != std::string::npos; at = text.find(base, at)) {
        text.replace(at, base.size(), "CONTENT/");
    }
    return text;
}

class OrvantaStoryAuthoring : public Orvanta::DevServer::Testing::ServerTest {};

// The tool's document for chapter 1 of each sample story plays as the server's answer to a new player's
// "play" does: every branch explored alike, and the same first steps with the same pictures.
TEST_F(OrvantaStoryAuthoring, AChapterFilePlaysAsTheServedDocument) {
    const std::string token = Join();
    for (const auto& [id, folder] :
         std::vector<std::pair<int, std::string>>{{1, "01-signal-at-midnight"}, {2, "02-lantern-market"}}) {
        const auto answer = Send("PUT", "story/" + std::to_string(id) + "/play", "", token);
        ASSERT_EQ(answer.status, 200) << answer.body;
        const std::string served = testing::TempDir() + "/served-" + std::to_string(id) + ".json";
        std::ofstream(served) << answer.Payload().dump();
        const std::string file = Chapter(folder, "chapter-1.json");

        const ProgramRun fromFile = RunTool({"explore", "--json", file});
        const ProgramRun fromServer = RunTool({"explore", "--json", served});
        EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
        EXPECT_EQ(fromFile.out, fromServer.out) << folder;

        const std::vector<std::string> taps{"tap", "tap", "tap", "save=0", "assets"};
        std::vector<std::string> playFile{"play", file};
        std::vector<std::string> playServed{"play", served};
        playFile.insert(playFile.end(), taps.begin(), taps.end());
        playServed.insert(playServed.end(), taps.begin(), taps.end());
        const ProgramRun a = RunTool(playFile);
        const ProgramRun b = RunTool(playServed);
        EXPECT_EQ(a.exitCode, 0) << a.err;
        // The server serves the content folder under its own address, the tool names the files themselves.
        EXPECT_EQ(Rebased(a.out, std::string("file://") + ORVANTA_STORIES + "/"),
                  Rebased(b.out, "http://127.0.0.1:" + std::to_string(server_->Port()) + "/content/"))
            << folder;
    }
}

TEST(OrvantaStoryAuthoringFiles, EveryCommandTakesAChapterFile) {
    const std::string file = Chapter("01-signal-at-midnight", "chapter-1.json");
    const ProgramRun lint = RunTool({"lint", file});
    EXPECT_EQ(lint.exitCode, 0) << lint.out;
    EXPECT_EQ(lint.out, file + ": no findings\n");

    const ProgramRun graph = RunTool({"graph", file, "--format", "mermaid"});
    EXPECT_EQ(graph.exitCode, 0) << graph.err;
    EXPECT_NE(graph.out.find("subgraph s1[\"sequence 1: "), std::string::npos) << graph.out;

    // A chapter file whose story does not say where it belongs is refused with the reason.
    const fs::path folder = SmallStory("authoring-files");
    const fs::path stray = folder.parent_path() / "loose" / "chapter-9.json";
    fs::create_directories(stray.parent_path());
    fs::copy_file(folder / "chapter-1.json", stray, fs::copy_options::overwrite_existing);
    const fs::path unlisted = folder / "chapter-2.json";
    fs::copy_file(folder / "chapter-1.json", unlisted, fs::copy_options::overwrite_existing);
    struct Case {
        fs::path file;
        const char* inStderr;
    };
    for (const Case& c : {Case{stray, "story.json does not exist to say which story it belongs to"},
                          Case{unlisted, "not among the \"chapters\" of"}}) {
        for (const char* command : {"play", "lint", "explore"}) {
            const ProgramRun run = RunTool({command, c.file.string()});
            EXPECT_EQ(run.exitCode, 1) << command << " " << c.file;
            EXPECT_NE(run.err.find(c.inStderr), std::string::npos) << run.err;
            EXPECT_EQ(run.out, "") << command;
        }
    }
}

TEST(OrvantaStoryExploreTool, ReportsAndExitCodes) {
    const fs::path folder = SmallStory("authoring-explore");
    const std::string file = (folder / "chapter-1.json").string();

    // Running out of script is an engine error: exit 1, and the JSON form says where and how to get there.
    const ProgramRun json = RunTool({"explore", "--json", file});
    EXPECT_EQ(json.exitCode, 1) << json.err;
    const Ordered report = Ordered::parse(json.out);
    EXPECT_EQ(report["clean"], false);
    EXPECT_EQ(report["complete"], true);
    EXPECT_EQ(report["bound"], nullptr);
    EXPECT_EQ(report["dialogs"]["total"], 3);
    EXPECT_EQ(report["dialogs"]["reached"], 3);
    EXPECT_EQ(report["endings"][0]["path"], Ordered::parse(R"(["tap", "choice=2"])"));
    EXPECT_EQ(report["errors"][0]["message"], "Out of plans/sequences, no end action encountered");
    EXPECT_EQ(report["errors"][0]["path"], Ordered::parse(R"(["tap", "choice=1", "tap"])"));
    for (const char* key : {"deadEnds", "loops", "paid"}) {
        EXPECT_TRUE(report.contains(key)) << key;
    }

    const ProgramRun text = RunTool({"explore", file, "--max-states", "2"});
    EXPECT_EQ(text.exitCode, 0) << text.out;
    EXPECT_NE(text.out.find("2 states explored, stopped at the states bound"), std::string::npos) << text.out;

    struct Usage {
        std::vector<std::string> args;
        const char* inStderr;
    };
    for (const Usage& u :
         {Usage{{"explore", file, "--max-states", "0"}, "a number of states from 1"},
          Usage{{"explore", file, "--seconds", "-1"}, "a number of seconds from 0"},
          Usage{{"graph", file, "--format", "png"}, "png"}, Usage{{"graph", file}, "--format"}}) {
        const ProgramRun run = RunTool(u.args);
        EXPECT_EQ(run.exitCode, 2) << u.args[2];
        EXPECT_NE(run.err.find(u.inStderr), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// Graphviz takes the DOT form; where it is not installed the test says so and is skipped.
TEST(OrvantaStoryGraphTool, DotRendersWithGraphviz) {
    std::string dot;
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        if (fs::exists(fs::path(folder) / "dot")) {
            dot = (fs::path(folder) / "dot").string();
            break;
        }
    }
    if (dot.empty()) {
        GTEST_SKIP() << "Graphviz (dot) is not installed";
    }
    const ProgramRun graph =
        RunTool({"graph", Chapter("02-lantern-market", "chapter-1.json"), "--format", "dot"});
    ASSERT_EQ(graph.exitCode, 0) << graph.err;
    const fs::path source = fs::path(testing::TempDir()) / "lantern-1.dot";
    const fs::path svg = fs::path(testing::TempDir()) / "lantern-1.svg";
    std::ofstream(source) << graph.out;
    const ProgramRun render =
        Orvanta::Testing::RunProgram(dot, {"-Tsvg", source.string(), "-o", svg.string()});
    EXPECT_EQ(render.exitCode, 0) << render.err;
    EXPECT_EQ(render.err, "");
    EXPECT_GT(fs::file_size(svg), 1000U);
}

}  // namespace
