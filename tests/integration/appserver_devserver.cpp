// A whole join-play-save run against the reference server, with an error report and a failed request on
// the way, then a search of everything the client wrote (log lines, reports, files) for the bearer token;
// and the server's refusals as the caller of the pipeline gets them.
//
// The configuration is built once per process, so each case needs a process of its own (CTest runs every
// case on its own).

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

// A fresh temporary directory for one test, removed with its contents when the object goes. The
// fixture declares it before the settings and the data folder that live inside it, so it is made
// before them and destroyed after them.
class Folder {
public:
    Folder() {
        // mkdtemp replaces the six X's in place and returns a pointer into the same buffer, so it
        // needs a writable string, and path_ takes its own copy before that string goes out of
        // scope.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-appserver-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        // The error_code form reports a failed removal through ec, so the destructor does not
        // throw on it.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

class AppServerRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The port is known once the server runs, so the start comes first and the API base is set
        // from it. A failed assertion here ends SetUp before the pipeline is wired.
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        ASSERT_TRUE(Config::OverrideApiBase(server.ApiBase()));
        admin = std::make_unique<httplib::Client>("127.0.0.1", server.Port());
        World::Reset();
        World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        // Holds the frame until the real exchanges are answered, so game time stands still while
        // the server works. The ten seconds are real time and cap a stuck exchange.
        World::AddPhaseHook(Engine::Phase::EndOfFrame, [this] {
            if (http.Pending() > 0) {
                http.WaitAll(std::chrono::seconds(10));
            }
        });
        // Reports travel through the same client as the game's requests, so http.Pending() counts
        // them too. The user is looked up through a function because none exists before Join;
        // until then it yields null.
        ErrorReporting::Install(
            {.http = &http,
             .appVersion = "0.1.0",
             .deviceModel = "Loopback",
             .osVersion = "Test OS",
             .currentUser = [this]() -> const UserProfile* { return game.User ? &*game.User : nullptr; },
             .onReport = [this](const std::string& text) { reports.push_back(text); }});
        ClientServerManager::Instance().Setup({.http = &http});
    }
    // The pipeline of the world made in SetUp.
    static ClientServerManager& Pipeline() { return ClientServerManager::Instance(); }
    void TearDown() override {
        // The reporter holds a pointer to http and functions that capture this fixture, so it is
        // uninstalled while those members still exist.
        ErrorReporting::Uninstall();
        World::Reset();
    }
    void Settle() {
        // One frame runs unconditionally, then frames follow until both counters are zero or 120
        // seconds of game time have passed. Running out of time is not reported here: callers
        // notice it by a flag or token that was not set.
        World::RunFrames(1);
        World::RunUntil([&] { return Pipeline().InFlight() == 0 && http.Pending() == 0; }, 120.0);
    }
    // Signs a device in; returns its token.
    std::string Join() {
        AppData::InputParams join{.udid = "udid-run-1",
                                  .language_id = 1,
                                  .platform = RestApi::GetPlatform(),
                                  .gameId = "",
                                  .adjust_id = "",
                                  .app_version = "0.1.0"};
        std::string token;
        Pipeline().SendServerCall<std::string>(
            {.Uri = RestApi::PostAPI_Auth(), .Method = "POST", .BodyString = Json::WriteText(join)},
            [&](const std::string& body, int status) {
                // A fatal assertion inside a lambda leaves just the lambda. On a refused sign-in
                // the token therefore stays empty, which is what both tests check after Join.
                ASSERT_EQ(status, 200);
                auto root = Json::Read<AppData::RootObject>(Json::Value::parse(body));
                game.CacheAppData(root);
                // The user's stats go in before the next line dereferences game.User, and the
                // authorization headers are built after the token is in place. Swapping these
                // steps would touch a missing user or build headers without the token.
                game.UpdateUserStats(root.payload->user);
                game.User->AuthToken = root.payload->token;
                game.BuildAuthDict(true);
                token = root.payload->token.value_or("");
                // Puts the user's text form into the log. The token search in the play-and-save
                // test covers this line, because its capture starts before Join.
                Log::Info("Logged in: {}", game.User->ToString());
            });
        Settle();
        return token;
    }

    // Declared first and so destroyed last, after the clients that talk to it. The admin option
    // goes with the /admin paths used below to script faults and to read back requests and
    // reports.
    DevServer::Server server{{.admin = true}};
    std::unique_ptr<httplib::Client> admin;
    Folder folder;
    Platform::Settings settings{folder.Path() / "settings"};
    Platform::DataFolder data{folder.Path() / "data"};
    Http::CurlClient http;
    // Keeps pointers to settings and data, so it must stay declared after them.
    GameData game{GameDataServices{.settings = &settings,
                                   .dataFolder = &data,
                                   .reportError = [](const std::string& text) { ErrorReporting::Send(text); },
                                   .restartStartUp = {}}};
    std::vector<std::string> reports;
};

// The game's refusals (nothing there by that id, a chapter not reached) reach the caller at once with their
// status and error list: no re-sending, no report.
TEST_F(AppServerRun, RefusalsReachTheCallerAtOnceWithTheirErrors) {
    ASSERT_FALSE(Join().empty());
    // Each row is a request and the error code it must bring back. The two restart rows differ in
    // the chapter alone: 999 does not exist, while 103 exists but is not reached yet, and the
    // codes must tell these apart.
    struct Case {
        std::string uri, body, code;
    } cases[] = {
        {RestApi::PutAPI_StartStory(99), "", "STORY_NOT_FOUND"},
        {RestApi::PutAPI_RestartChapter(1, 999), "", "CHAPTER_NOT_FOUND"},
        {RestApi::PutAPI_RestartChapter(1, 103), "", "CHAPTER_LOCKED"},
        {RestApi::PutAPI_UnlockChoice(1, 101),
         R"({"chapter":"wrong-number","sequence":1,"plan":1,"choice":999,"price":5})", "CHOICE_NOT_FOUND"},
        {RestApi::PostAPI_UnlockCollection(1, 101), R"({"token":"no-such-token"})", "MEDIA_NOT_FOUND"},
        {RestApi::PutAPI_UnlockWearItem(2, 202), R"({"item_id":77})", "ITEM_NOT_FOUND"},
    };
    Log::Capture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        // Fresh for each row, so a callback that did not run shows as 0 calls and a repeated one
        // as 2.
        int calls = 0;
        int status = 0;
        std::string code;
        Pipeline().SendServerCall<BaseRootObject>(
            {.Uri = c.uri, .Method = "PUT", .Headers = game.BuildAuthDict(false), .BodyString = c.body},
            [&](const BaseRootObject& answer, int answered) {
                ++calls;
                status = answered;
                // An answer without errors gives an empty code, which then fails the comparison
                // with the expected one instead of reading a missing list.
                code = answer.HasErrors() ? answer.errors->messages[0].code.value_or("") : "";
            });
        Settle();
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(status == 409 || status == 422) << status;
        EXPECT_EQ(code, c.code);
    }
    // The capture spans the whole loop, so one retry in any row would show here.
    EXPECT_FALSE(log.Contains(Log::Level::Info, "Retrying.. => "));
    EXPECT_TRUE(reports.empty());
}

TEST_F(AppServerRun, JoinPlaySaveLeavesNoBearerTokenBehind) {
    // Opened before the sign-in, the moment the token first reaches the client, so the search at
    // the end covers those lines as well.
    Log::Capture log;
    const std::string token = Join();
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(game.IsUserLoggedIn());
    ASSERT_TRUE(game.appData && game.appData->screens);

    // Play the first story.
    bool played = false;
    Pipeline().SendServerCall<std::string>(
        {.Uri = RestApi::PutAPI_StartStory(1), .Method = "PUT", .Headers = game.BuildAuthDict(false)},
        [&](const std::string& body, int status) {
            EXPECT_EQ(status, 200) << body;
            // Stays false both on another status and when no answer came, so the assertion after
            // Settle catches either.
            played = status == 200;
        });
    Settle();
    ASSERT_TRUE(played);

    // Save progress in the first chapter.
    Json::Ordered save = Json::Ordered::parse(R"({"data":{"game_id":1,
        "chapters":[{"chapter_slug":"wrong-number","completed":0}],"choices":[],"inputs":{}}})");
    bool saved = false;
    Pipeline().SendServerCall<std::string>({.Uri = RestApi::PutAPI_SaveStory(1, 0),
                                            .Method = "POST",
                                            .Headers = game.BuildAuthDict(false),
                                            .BodyString = save.dump()},
                                           [&](const std::string& body, int status) {
                                               // The body is read twice: as the typed root to look
                                               // for errors, and as plain JSON to take payload.user
                                               // out for the stats update.
                                               auto root =
                                                   Json::Read<BaseRootObject>(Json::Value::parse(body));
                                               EXPECT_EQ(status, 200) << body;
                                               EXPECT_FALSE(root.HasErrors()) << body;
                                               auto parsed = Json::Value::parse(body);
                                               game.UpdateUserStats(Json::Find(parsed["payload"], "user"));
                                               saved = status == 200;
                                           });
    Settle();
    ASSERT_TRUE(saved);

    // A request that keeps failing, reported with its details; and a report of the client's own.
    auto fault = admin->Post(
        "/admin/faults",
        R"({"method":"POST","path":"/api/v1/rewards/store/daily","times":2,"kind":"status","status":500})",
        "application/json");
    ASSERT_TRUE(fault && fault->status == 200);
    // retryCounter = 1 allows one re-send, so the request goes out twice and meets both scripted
    // 500s. With fewer faults the second send would succeed and no report would be written.
    Pipeline().SendServerCall<std::string>({.Uri = RestApi::PostAPI_DailyReward(),
                                            .Method = "POST",
                                            .Headers = game.BuildAuthDict(false),
                                            .retryCounter = 1},
                                           [](const std::string&, int) {});
    Settle();
    ErrorReporting::Send("Something unexpected");
    // This report was sent outside the pipeline and outside a frame, so it is waited for directly;
    // it must have arrived before /admin/reports is read.
    http.WaitAll(std::chrono::seconds(10));
    // Writes the local data out now, so that the file search below has it to look at.
    ASSERT_TRUE(game.gameDataLocal.Save());
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_NE(reports[0].find("Error Type: Server error"), std::string::npos);

    // The token went to the server as the credential it is ...
    auto requests = admin->Get("/admin/requests");
    ASSERT_TRUE(requests);
    // The server's request list shows the credential as an ellipsis and the token's tag, so the
    // expected text is built from the tag, not the token.
    EXPECT_NE(requests->body.find("Bearer …" + TokenTag(token)), std::string::npos);
    auto stored = admin->Get("/admin/reports");
    ASSERT_TRUE(stored);
    EXPECT_EQ(Json::Value::parse(stored->body)["reports"].size(), 2U);

    // ... and nowhere else.
    for (const Log::Entry& entry : log.Entries()) {
        EXPECT_EQ(entry.message.find(token), std::string::npos) << entry.message;
    }
    for (const std::string& report : reports) {
        EXPECT_EQ(report.find(token), std::string::npos) << report;
        // The tag must be present where the token is not: a report still has to tell which session
        // it came from.
        EXPECT_NE(report.find("User Token: " + TokenTag(token)), std::string::npos) << report;
    }
    EXPECT_EQ(stored->body.find(token), std::string::npos);
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
        if (entry.is_regular_file()) {
            ++files;
            // Binary mode, so the search sees the bytes as they are stored.
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream content;
            content << in.rdbuf();
            EXPECT_EQ(content.str().find(token), std::string::npos) << entry.path();
        }
    }
    // Guards against an empty pass: with no files written, the loop above would have found nothing
    // to fail on.
    EXPECT_GE(files, 2U);  // the stored settings and the local story-files list
}

}  // namespace
}  // namespace Orvanta::Api
