// The sample stories: they load, use every kind of step between them, and every file they name is served.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "devserver_fixture.h"

namespace Orvanta::DevServer::Testing {
namespace {

class DevServerContent : public ServerTest {
protected:
    // Plays every chapter of a story in order, finishing each one so the next is answered.
    void ForEachChapter(const std::string& token, int story,
                        const std::function<void(const Ordered&)>& visit) {
        const std::string base = "story/" + std::to_string(story);
        for (int chapter = 1;; ++chapter) {
            const Ordered doc = Send("PUT", base + "/play", "", token).Payload();
            ASSERT_EQ(doc["chapter"]["id"], story * 100 + chapter);
            visit(doc);
            if (chapter == doc["chapter"]["count"]) {
                return;
            }
            Ordered record = doc["infos"]["userData"]["chapters"][0];
            record["completed"] = 1;
            Ordered save{{"data",
                          {{"game_id", story},
                           {"inputs", Ordered::object()},
                           {"choices", Ordered::array()},
                           {"chapters", Ordered::array({record})}}},
                         {"leave", 0}};
            ASSERT_EQ(Send("PUT", base + "/save?leave=0", save, token).status, 200);
        }
    }
};

void Walk(const Ordered& value, const std::function<void(const Ordered&)>& visit) {
    visit(value);
    if (value.is_structured()) {
        for (const auto& child : value) {
            Walk(child, visit);
        }
    }
}

TEST_F(DevServerContent, TheSampleStoriesUseEveryKindOfStep) {
    const std::string token = Join();
    std::set<std::string> seen;
    std::set<std::string> modes;
    int chapters = 0;
    for (int story : {1, 2}) {
        ForEachChapter(token, story, [&](const Ordered& doc) {
            ++chapters;
            const Ordered& assets = doc["assets"];
            if (assets.contains("avatar")) {
                seen.insert("avatar");
            }
            if (assets.contains("boyfriends")) {
                seen.insert("dressable");
            }
            modes.insert(doc["chapter"]["mode"]);
            if (doc.contains("topbar")) {
                seen.insert("topbar");
            }
            Walk(doc["scenario"], [&](const Ordered& v) {
                if (!v.is_object()) {
                    return;
                }
                if (auto mode = Json::ReadText(v, "mode"); mode && v.contains("dialogs")) {
                    seen.insert("plan:" + *mode);
                }
                if (auto type = Json::ReadText(v, "type"); type && v.contains("display")) {
                    seen.insert("dialog:" + *type);
                    const auto& display = v["display"];
                    if (*type == "me" && display.size() == 1 && display[0].contains("input")) {
                        seen.insert("prompt");
                    }
                    if (*type == "me" && v.contains("options") &&
                        v["options"].value("display", "") == "thoughts") {
                        seen.insert("thoughts");
                    }
                    if (*type == "me" && display.size() > 1) {
                        seen.insert("options");
                    }
                    if (v.value("is_customisable", false)) {
                        seen.insert("dressable line");
                    }
                }
                if (auto kind = Json::ReadText(v, "type");
                    kind && (*kind == "direction" || *kind == "inventory")) {
                    seen.insert("option:" + *kind);
                }
                if (v.contains("media")) {
                    const auto& media = v["media"];
                    seen.insert("media:" + media.value("type", "") + media.value("name", ""));
                    seen.insert(media["params"].contains("token") ? "picture locked" : "media free");
                }
                if (v.contains("condition")) {
                    seen.insert("condition:" + v["condition"].value("type", ""));
                }
                if (auto action = Json::ReadText(v, "action"); action && v.contains("params")) {
                    const auto& params = v["params"];
                    seen.insert("action:" + *action + params.value("action", ""));
                    if (*action == "goto" && params.contains("actor")) {
                        seen.insert("goto actor");
                    }
                }
                if (v.contains("items") && v.contains("title")) {
                    for (const auto& piece : v["items"]) {
                        seen.insert(piece.value("amount", 0) == 0
                                        ? "wear free"
                                        : "wear " + piece.value("currency", std::string()));
                    }
                }
            });
        });
    }
    EXPECT_GE(chapters, 6);
    EXPECT_EQ(modes, (std::set<std::string>{"chat", "classic"}));
    for (const char* wanted : {"dialog:narrative",
                               "dialog:actor",
                               "dialog:voice",
                               "dialog:me",
                               "dialog:wear",
                               "thoughts",
                               "prompt",
                               "options",
                               "option:direction",
                               "option:inventory",
                               "condition:choice",
                               "condition:compare",
                               "action:storeset",
                               "action:storeincrement",
                               "action:storedecrement",
                               "action:goto",
                               "goto actor",
                               "action:end",
                               "action:purchase",
                               "media:images",
                               "picture locked",
                               "media:sounds",
                               "media:videos",
                               "media:unknownvibrate",
                               "media:unknownshaking",
                               "plan:sms",
                               "plan:call",
                               "plan:black",
                               "topbar",
                               "avatar",
                               "dressable",
                               "dressable line",
                               "wear free",
                               "wear soft",
                               "wear hard"}) {
        EXPECT_TRUE(seen.contains(wanted)) << wanted;
    }
}

TEST_F(DevServerContent, EveryAddressInTheStoriesIsServedWithItsTypeAndValidators) {
    const std::string token = Join();
    std::set<std::string> addresses;
    auto collect = [&](const Ordered& v) {
        if (v.is_object() && v.contains("path_root") && v.contains("files")) {
            const std::string root = v["path_root"];
            for (const auto& file : v["files"]) {
                addresses.insert(root + (file.is_object() ? file.value("url", "") : file.get<std::string>()));
            }
        }
        if (v.is_string() && v.get<std::string>().starts_with(server_->RootUrl() + "content/")) {
            addresses.insert(v.get<std::string>());
        }
    };
    for (int story : {1, 2}) {
        ForEachChapter(token, story, [&](const Ordered& doc) { Walk(doc, collect); });
    }
    Walk(Send("POST", "auth/join", JoinBody("device-1")).Payload(), collect);
    std::erase_if(addresses,
                  [](const std::string& a) { return a.ends_with("/"); });  // bare "path_root" values
    ASSERT_GT(addresses.size(), 50u);
    std::set<std::string> types;
    for (const auto& address : addresses) {
        const std::string path = "/" + address.substr(server_->RootUrl().size());
        auto got = client_->Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_EQ(got->status, 200) << path;
        EXPECT_FALSE(got->body.empty()) << path;
        types.insert(got->get_header_value("Content-Type"));
        EXPECT_FALSE(got->get_header_value("Last-Modified").empty()) << path;
        const std::string etag = got->get_header_value("ETag");
        ASSERT_FALSE(etag.empty()) << path;
        auto again = client_->Get(path, {{"If-None-Match", etag}});
        EXPECT_EQ(again->status, 304) << path;
        EXPECT_TRUE(again->body.empty());
    }
    for (const char* type : {"image/png", "audio/wav", "video/mp4", "text/html; charset=utf-8"}) {
        EXPECT_TRUE(types.contains(type)) << type;
    }
    // Scripts, hidden files and anything outside the content folder are not served.
    for (const char* path :
         {"/content/01-signal-at-midnight/story.json", "/content/../CMakeLists.txt",
          "/content/%2e%2e/CMakeLists.txt", "/content/01-signal-at-midnight/images/none.png",
          "/content/tools/make_art.py"}) {
        auto got = client_->Get(path);
        ASSERT_TRUE(got) << path;
        EXPECT_EQ(got->status, 404) << path;
    }
}

#ifdef ORVANTA_STORY_PROGRAM
TEST_F(DevServerContent, AContentPathWithAControlByteIsRefused) {
    // The part after the byte must not pick the type of what the part before it names.
    for (const char* path : {"/content/01-signal-at-midnight/chapter-1.json%00.png",
                             "/content/01-signal-at-midnight/images/cover.png%00.html",
                             "/content/01-signal-at-midnight/images/cover.png%0A",
                             "/content/01-signal-at-midnight/images%1F/cover.png"}) {
        Answer got = Send("GET", path);
        EXPECT_EQ(got.status, 404) << path;
        EXPECT_EQ(got.FirstErrorCode(), "NOT_FOUND") << path;
        EXPECT_EQ(got.body.find("\"sequences\""), std::string::npos) << path;
    }
    auto cover = client_->Get("/content/01-signal-at-midnight/images/cover.png");
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->status, 200);
    EXPECT_EQ(cover->get_header_value("Content-Type"), "image/png");
}

TEST_F(DevServerContent, EveryChapterPassesTheStoryLint) {
    const std::string token = Join();
    const auto folder =
        std::filesystem::temp_directory_path() / ("orvanta-lint-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (int story : {1, 2}) {
        ForEachChapter(token, story, [&](const Ordered& doc) {
            const auto file =
                folder / ("chapter-" + std::to_string(Json::ReadInt(doc["chapter"], "id")) + ".json");
            std::ofstream(file) << Ordered{{"payload", doc}}.dump();
            const std::string command =
                std::string(ORVANTA_STORY_PROGRAM) + " lint " + file.string() + " 2>&1";
            FILE* pipe = ::popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            std::string findings;
            char buffer[1024];
            for (size_t n = 0; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
                findings.append(buffer, n);
            }
            EXPECT_EQ(::pclose(pipe), 0) << file << "\n" << findings;
            EXPECT_EQ(findings.find("error"), std::string::npos) << file << "\n" << findings;
        });
    }
    std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace Orvanta::DevServer::Testing
