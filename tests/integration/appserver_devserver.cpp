// A whole join-play-save run against the reference server, with an error report and a failed request on
// the way, then a search of everything the client wrote (log lines, reports, files) for the bearer token.

#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "app/AppData.h"
#include "app/Config.h"
#include "app/GameData.h"
#include "devserver/DevServer.h"
#include "engine/World.h"
#include "json/Log.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "platform/http/CurlClient.h"
#include "server/ClientServerManager.h"
#include "server/ErrorReporting.h"
#include "server/RestApi.h"

namespace Orvanta::Api {
namespace {

namespace Http = Platform::Http;
using Engine::World;

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-appserver-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(AppServerRun, JoinPlaySaveLeavesNoBearerTokenBehind) {
    DevServer::Server server({.admin = true});
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    ASSERT_TRUE(Config::OverrideApiBase(server.ApiBase()));
    httplib::Client admin("127.0.0.1", server.Port());

    Folder folder;
    Platform::Settings settings(folder.Path() / "settings");
    Platform::DataFolder data(folder.Path() / "data");
    Log::Capture log;
    std::vector<std::string> reports;

    World::Reset();
    Http::CurlClient http;
    World::AddPhaseHook(Engine::Phase::HttpCompletions, [&] { http.Poll(); });
    World::AddPhaseHook(Engine::Phase::EndOfFrame, [&] {
        if (http.Pending() > 0) {
            http.WaitAll(std::chrono::seconds(10));
        }
    });
    GameData game(GameDataServices{.settings = &settings,
                                   .dataFolder = &data,
                                   .reportError = [](const std::string& text) { ErrorReporting::Send(text); },
                                   .restartStartUp = {}});
    ErrorReporting::Install(
        {.http = &http,
         .appVersion = "0.1.0",
         .deviceModel = "Loopback",
         .osVersion = "Test OS",
         .currentUser = [&]() -> const UserProfile* { return game.User ? &*game.User : nullptr; },
         .onReport = [&](const std::string& text) { reports.push_back(text); }});
    ClientServerManager& pipeline = ClientServerManager::Instance();
    pipeline.Setup({.http = &http});
    auto settle = [&] {
        World::RunFrames(1);
        World::RunUntil([&] { return pipeline.InFlight() == 0 && http.Pending() == 0; }, 120.0);
    };

    // Join.
    AppData::InputParams join{.udid = "udid-run-1",
                              .language_id = 1,
                              .platform = RestApi::GetPlatform(),
                              .gameId = "",
                              .adjust_id = "",
                              .app_version = "0.1.0"};
    std::string token;
    pipeline.SendServerCall<std::string>(
        {.Uri = RestApi::PostAPI_Auth(), .Method = "POST", .BodyString = Json::WriteText(join)},
        [&](const std::string& body, int status) {
            ASSERT_EQ(status, 200);
            auto root = Json::Read<AppData::RootObject>(Json::Value::parse(body));
            game.CacheAppData(root);
            game.UpdateUserStats(root.payload->user);
            game.User->AuthToken = root.payload->token;
            game.BuildAuthDict(true);
            token = root.payload->token.value_or("");
            Log::Info("Logged in: {}", game.User->ToString());
        });
    settle();
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(game.IsUserLoggedIn());
    ASSERT_TRUE(game.appData && game.appData->screens);

    // Play the first story.
    bool played = false;
    pipeline.SendServerCall<std::string>(
        {.Uri = RestApi::PutAPI_StartStory(1), .Method = "PUT", .Headers = game.BuildAuthDict(false)},
        [&](const std::string& body, int status) {
            EXPECT_EQ(status, 200) << body;
            played = status == 200;
        });
    settle();
    ASSERT_TRUE(played);

    // Save progress in the first chapter.
    Json::Ordered save = Json::Ordered::parse(R"({"data":{"game_id":1,
        "chapters":[{"chapter_slug":"wrong-number","completed":0}],"choices":[],"inputs":{}}})");
    bool saved = false;
    pipeline.SendServerCall<std::string>({.Uri = RestApi::PutAPI_SaveStory(1, 0),
                                          .Method = "POST",
                                          .Headers = game.BuildAuthDict(false),
                                          .BodyString = save.dump()},
                                         [&](const std::string& body, int status) {
                                             auto root = Json::Read<BaseRootObject>(Json::Value::parse(body));
                                             EXPECT_EQ(status, 200) << body;
                                             EXPECT_FALSE(root.HasErrors()) << body;
                                             auto parsed = Json::Value::parse(body);
                                             game.UpdateUserStats(Json::Find(parsed["payload"], "user"));
                                             saved = status == 200;
                                         });
    settle();
    ASSERT_TRUE(saved);

    // A request that keeps failing, reported with its details; and a report of the client's own.
    auto fault = admin.Post(
        "/admin/faults",
        R"({"method":"POST","path":"/api/v1/rewards/store/daily","times":2,"kind":"status","status":500})",
        "application/json");
    ASSERT_TRUE(fault && fault->status == 200);
    pipeline.SendServerCall<std::string>({.Uri = RestApi::PostAPI_DailyReward(),
                                          .Method = "POST",
                                          .Headers = game.BuildAuthDict(false),
                                          .retryCounter = 1},
                                         [](const std::string&, int) {});
    settle();
    ErrorReporting::Send("Something unexpected");
    http.WaitAll(std::chrono::seconds(10));
    ASSERT_TRUE(game.gameDataLocal.Save());
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_NE(reports[0].find("Error Type: Server error"), std::string::npos);

    // The token went to the server as the credential it is ...
    auto requests = admin.Get("/admin/requests");
    ASSERT_TRUE(requests);
    EXPECT_NE(requests->body.find("Bearer …" + TokenTag(token)), std::string::npos);
    auto stored = admin.Get("/admin/reports");
    ASSERT_TRUE(stored);
    EXPECT_EQ(Json::Value::parse(stored->body)["reports"].size(), 2U);

    // ... and nowhere else.
    for (const Log::Entry& entry : log.Entries()) {
        EXPECT_EQ(entry.message.find(token), std::string::npos) << entry.message;
    }
    for (const std::string& report : reports) {
        EXPECT_EQ(report.find(token), std::string::npos) << report;
        EXPECT_NE(report.find("User Token: " + TokenTag(token)), std::string::npos) << report;
    }
    EXPECT_EQ(stored->body.find(token), std::string::npos);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
        if (entry.is_regular_file()) {
            ++files;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            EXPECT_EQ(content.str().find(token), std::string::npos) << entry.path();
        }
    }
    EXPECT_GE(files, 2U);  // the stored settings and the local story-files list

    ErrorReporting::Uninstall();
    World::Reset();
}

}  // namespace
}  // namespace Orvanta::Api
