// The admin interface of the reference server (faults, pushed callbacks, request log) and persistence.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "devserver/RequestLog.h"
#include "devserver_fixture.h"
#include "json/Digest.h"

namespace Orvanta::DevServer::Testing {
namespace {

// Drives a live server through its admin calls and checks what they do to ordinary player calls:
// planned faults, queued callbacks, a movable clock, a request log and a reset. A test usually
// joins a device for a token, changes the server with Admin(), then looks at what Send() gets
// back. Join() also leaves the player's id in userId_, so the device joined last is the one a test
// can address. Tests that need other options stop the fixture's server first and start another,
// and the last test does so twice on one database to see what a restart keeps.
class DevServerAdmin : public ServerTest {};

// Each fault goes through the same steps: queue it, show that a join passes it by, spend it on a
// play call, then show that the next play call is normal. The end covers a wildcard method, a
// repeat count and fault bodies that are refused.
TEST_F(DevServerAdmin, InjectedFaultsAnswerTheirKindForMatchingRequestsOnly) {
    const std::string token = Join();
    struct Case {
        Ordered fault;
        int status;            // 0 = no answer at all
        std::string type;      // expected Content-Type ("-" = none)
        std::string contains;  // in the body
    };
    const std::vector<Case> cases{
        {{{"kind", "status"}, {"status", 503}}, 503, "application/json", "INJECTED_FAULT"},
        {{{"kind", "status"}, {"status", 409}, {"body", {{"errors", {{"messages", {{{"code", "X"}}}}}}}}},
         409,
         "application/json",
         "\"X\""},
        {{{"kind", "html"}, {"page", "proxy"}}, 502, "text/html", "<html"},
        {{{"kind", "html"}, {"page", "cloudflare"}}, 400, "text/html", "cloudflare"},
        {{{"kind", "html"}, {"page", "miner"}}, 200, "text/html", "<iframe"},
        {{{"kind", "empty"}}, 200, "application/json", ""},
        {{{"kind", "no_content_type"}}, 200, "-", "\"status\""},
        {{{"kind", "delay"}, {"delay_ms", 50}}, 200, "application/json", "\"scenario\""},
        {{{"kind", "drop"}}, 0, "", ""},
    };
    for (const auto& c : cases) {
        Ordered fault = c.fault;
        fault["method"] = "PUT";
        // The path is matched as a beginning: /api/v1/story/ catches story/1/play, while the join
        // fails to match on both method and path and so must not use the fault up.
        fault["path"] = "/api/v1/story/";
        ASSERT_EQ(Admin("POST", "faults", fault).status, 200) << fault.dump();
        EXPECT_EQ(Send("POST", "auth/join", JoinBody("device-1")).status, 200)
            << "not matched: " << fault.dump();
        Answer answer = Send("PUT", "story/1/play", "", token);
        EXPECT_EQ(answer.status, c.status) << fault.dump();
        if (c.status != 0) {
            // A missing header is turned into "-", which lets the table tell an absent
            // Content-Type from a wrong one. With status 0 there is no answer, so neither headers
            // nor body are looked at.
            const bool hasType = answer.headers.find("Content-Type") != answer.headers.end();
            EXPECT_EQ(hasType ? answer.headers.find("Content-Type")->second : "-", c.type) << fault.dump();
            EXPECT_NE(answer.body.find(c.contains), std::string::npos)
                << fault.dump() << " -> " << answer.body;
            // Searching for an empty string succeeds in any body, so the check above proves
            // nothing for the empty fault. Here the body itself must be empty.
            if (c.contains.empty()) {
                EXPECT_TRUE(answer.body.empty());
            }
        }
        // One fault, one request: the next one is served normally.
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
        // Sent over the new client, so whatever the fault did to the previous connection has no
        // part in this result.
        EXPECT_EQ(Send("PUT", "story/1/play", "", token).status, 200) << fault.dump();
    }

    // Without a kind, the status alone makes a status fault. With times 2 the three calls below
    // get 500, 500 and 200.
    ASSERT_EQ(Admin("POST", "faults",
                    {{"method", "*"}, {"path", "/api/v1/rewards/"}, {"times", 2}, {"status", 500}})
                  .status,
              200);
    EXPECT_EQ(Send("POST", "rewards/store/video", "", token).status, 500);
    EXPECT_EQ(Send("POST", "rewards/store/video", "", token).status, 500);
    EXPECT_EQ(Send("POST", "rewards/store/video", "", token).status, 200);
    // An unknown kind and a count of zero are refused when the fault is posted.
    EXPECT_EQ(Admin("POST", "faults", {{"kind", "explode"}}).status, 400);
    EXPECT_EQ(Admin("POST", "faults", {{"times", 0}}).status, 400);
}

TEST_F(DevServerAdmin, StoppingDoesNotWaitForADelayedAnswer) {
    // The delay is two minutes, so a stop that waited for the handler would hold the test that
    // long.
    ASSERT_EQ(
        Admin("POST", "faults", {{"kind", "delay"}, {"delay_ms", 120000}, {"path", "/api/v1/auth/"}}).status,
        200);
    // The thread has its own client, because this thread goes on polling with the fixture's, and
    // its own copy of the port, so it does not touch server_ while the server is being stopped.
    std::thread pending([port = server_->Port()] {
        httplib::Client client("127.0.0.1", port);
        client.Post("/api/v1/auth/join", R"({"udid": "late"})", "application/json");
    });
    // Wait until the request has arrived, then stop: the delayed handler is woken instead of sleeping on.
    while (Admin("GET", "requests").json["requests"].empty()) {
        // The log lists a request while its handler is still waiting, which is what lets this loop
        // end early. Admin calls are not logged, so the first entry can only be the late join.
        std::this_thread::yield();
    }
    // Stopping has to come before join(): the thread is blocked in Post() until the handler is
    // woken, and joining first would wait out the delay.
    StopServer();
    pending.join();
}

TEST_F(DevServerAdmin, QueuedCallbacksRideOnTheNextAnswerToTheirPlayer) {
    // device-1 joins last, so userId_ below is its id and not that of device-2.
    const std::string other = Join("device-2");
    const std::string token = Join("device-1");
    const Ordered popup{{"type", "message"},
                        {"data", {{"ui", "popup"}, {"title", "Hello"}, {"message", "Welcome"}}}};
    const Ordered anyone{{"type", "in-app-rating"}, {"data", Ordered::object()}};
    ASSERT_EQ(
        Admin("POST", "callbacks", {{"player_id", userId_}, {"callbacks", Ordered::array({popup})}}).status,
        200);
    // The other player calls first and gets an empty list. This must not use up the callback,
    // which is still there for its owner on the next line.
    EXPECT_TRUE(Send("PUT", "story/1/play", "", other).json["callbacks"].empty());
    Answer mine = Send("PUT", "story/1/play", "", token);
    ASSERT_EQ(mine.json["callbacks"].size(), 1u);
    EXPECT_EQ(mine.json["callbacks"][0], popup);
    EXPECT_TRUE(Send("PUT", "story/1/play", "", token).json["callbacks"].empty());  // delivered once

    // Without a player_id the callback goes out with the next answer, here the join of a device
    // the server has not seen before.
    Admin("POST", "callbacks", {{"callbacks", Ordered::array({anyone})}});
    EXPECT_EQ(Send("POST", "auth/join", JoinBody("device-3")).json["callbacks"][0], anyone);
    EXPECT_EQ(Admin("POST", "callbacks", {{"callbacks", "nope"}}).status, 400);
}

// An offer pop-up queued without its sections shows the player's free rewards as they stand when it is
// delivered: a claimed gift arrives locked with the time still to wait.
TEST_F(DevServerAdmin, AnOfferQueuedWithoutContentCarriesThePlayersRewards) {
    const std::string token = Join("device-1");
    // With the clock frozen no second passes between claim and delivery, so the timer can be
    // compared with exactly 86400 (24 hours).
    Admin("POST", "clock", {{"freeze", true}});
    ASSERT_EQ(Send("POST", "rewards/store/daily", "", token).status, 200);
    const Ordered offer{{"type", "bank"}, {"data", {{"ui", "offer"}}}};
    // An empty content array counts as given content. Only the offer with no content member at all
    // is filled in.
    const Ordered given{{"type", "bank"}, {"data", {{"ui", "offer"}, {"content", Ordered::array()}}}};
    Admin("POST", "callbacks", {{"player_id", userId_}, {"callbacks", Ordered::array({offer, given})}});
    Answer answer = Send("PUT", "story/1/play", "", token);
    ASSERT_EQ(answer.json["callbacks"].size(), 2u);
    const Ordered& content = answer.json["callbacks"][0]["data"]["content"];
    // The filled sections are the gifts, a separator and the video rewards, in this order.
    // Claiming the daily gift locks only the gift; the video stays available.
    ASSERT_EQ(content.size(), 3u);
    EXPECT_EQ(content[0]["gifts"][0]["is_active"], false);
    EXPECT_EQ(content[0]["gifts"][0]["timer"], 86400);
    EXPECT_EQ(content[1]["ui"]["separator"], true);
    EXPECT_EQ(content[2]["rewardsVideo"][0]["is_active"], true);
    EXPECT_EQ(answer.json["callbacks"][1], given);  // what the admin gave stays as given
}

TEST_F(DevServerAdmin, TheRequestLogKeepsWhatWasReceivedUntilReset) {
    const std::string token = Join();
    Send("PUT", "story/1/save?leave=1", Ordered{{"data", Ordered::object()}, {"leave", 1}}, token);
    Answer log = Admin("GET", "requests");
    const Ordered& requests = log.json["requests"];
    // Two entries, the join and the save: the admin call that reads the log does not add itself.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["method"], "POST");
    EXPECT_EQ(requests[0]["path"], "/api/v1/auth/join");
    // The body is kept as text rather than as JSON, so it has to be parsed a second time. Query
    // values are strings as well, hence "1" below.
    EXPECT_EQ(Json::Parse<Ordered>(requests[0]["body"].get<std::string>())->at("udid"), "device-1");
    EXPECT_EQ(requests[0]["headers"]["Content-Type"], "application/json; charset=UTF-8");
    EXPECT_EQ(requests[1]["query"]["leave"], "1");
    // The token is shown only by its fingerprint, the one the client's error reports carry.
    EXPECT_EQ(requests[1]["headers"]["Authorization"], "Bearer …" + Json::Sha256Hex(token).substr(0, 8));
    // The raw answer is searched, so the token would be found in whatever field or entry it stood.
    EXPECT_EQ(log.body.find(token), std::string::npos);

    // This fault names no method or path. If the reset left it pending, the claim below would
    // answer 500 instead of 200. That claim also shows that players and their tokens outlive a
    // reset.
    Admin("POST", "faults", {{"status", 500}});
    Admin("POST", "clock", {{"advance_seconds", 100000}});
    Admin("POST", "reset");
    EXPECT_TRUE(Admin("GET", "requests").json["requests"].empty());
    EXPECT_EQ(Send("POST", "rewards/store/daily", "", token).status, 200);
    EXPECT_EQ(Send("POST", "rewards/store/daily", "", token).status, 429);  // the clock is back to now
}

TEST_F(DevServerAdmin, TheRequestLogHoldsTheLastRequestsWithTheirBodiesCut) {
    const size_t extra = 5;
    for (size_t i = 0; i < RequestLog::kCapacity + extra; ++i) {
        Send("GET", "translations/i18n/files/xx-XX?n=" + std::to_string(i));
    }
    const std::string large = Ordered{{"message", std::string(size_t{1000} * 1000, 'x')}}.dump();
    Send("POST", "logs/track/critical", large);

    // Copied, not bound to a reference: the Answer is a temporary, and a reference into its JSON
    // would dangle after this statement.
    const Ordered requests = Admin("GET", "requests").json["requests"];
    ASSERT_EQ(requests.size(), RequestLog::kCapacity);
    // kCapacity + 5 numbered requests and the large one make kCapacity + 6, so the six with n = 0
    // to 5 are gone and n = 6 comes first.
    EXPECT_EQ(requests[0]["query"]["n"], std::to_string(extra + 1));  // the oldest ones were dropped
    const Ordered& last = requests.back();
    EXPECT_EQ(last["path"], "/api/v1/logs/track/critical");
    EXPECT_LE(last["body"].get<std::string>().size(), RequestLog::kMaxBodyBytes);
    EXPECT_TRUE(large.starts_with(last["body"].get<std::string>()));
    EXPECT_EQ(last["body_cut"], true);
    // body_bytes is the length received, not the length kept. The body_cut member is present only
    // on entries that were cut.
    EXPECT_EQ(last["body_bytes"], large.size());
    EXPECT_FALSE(requests[0].contains("body_cut"));
}

TEST_F(DevServerAdmin, WithoutTheAdminInterfaceNoRequestIsKept) {
    StopServer();
    server_ = std::make_unique<Server>(Options{});
    ASSERT_TRUE(server_->Start());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    const std::string token = Join();
    Send("POST", "logs/track/critical", Ordered{{"message", std::string(size_t{1000} * 1000, 'x')}}, token);
    Send("GET", "/content/01-signal-at-midnight/images/cover.png");
    // Asked of the server object, since the admin call that lists requests answers 404 with these
    // options.
    EXPECT_EQ(server_->LoggedRequests(), 0u);
}

TEST_F(DevServerAdmin, TheAdminInterfaceIsOffUnlessAskedFor) {
    StopServer();
    server_ = std::make_unique<Server>(Options{});
    ASSERT_TRUE(server_->Start());
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
    for (const char* path : {"requests", "reports"}) {
        Answer answer = Admin("GET", path);
        EXPECT_EQ(answer.status, 404);
        // The same code as for an endpoint that does not exist, so the answer does not tell that
        // there is an admin interface.
        EXPECT_EQ(answer.FirstErrorCode(), "NOT_FOUND");
    }
    EXPECT_EQ(Admin("POST", "faults", {{"status", 500}}).status, 404);
    // The fault posted above must have had no effect, otherwise this join would answer 500.
    EXPECT_EQ(Send("POST", "auth/join", JoinBody("device-1")).status, 200);
}

TEST_F(DevServerAdmin, PlayersAndProgressSurviveARestartOnTheSameDatabase) {
    StopServer();
    // The process id keeps runs at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("orvanta-devserver-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto db = folder / "players.sqlite";
    Options options;
    options.db = db;
    StartServer(options);
    const std::string token = Join("device-keep");
    const int64_t id = userId_;
    Send("PUT", "story/2/play", "", token);
    // Not completed, so the save leaves the player in this chapter and the record can be compared
    // as a whole after the restart.
    Ordered record{{"chapter_slug", "the-apprentice"},
                   {"sequence_num", 2},
                   {"plan_num", 1},
                   {"dialog_num", 4},
                   {"completed", 0}};
    Ordered save{{"data",
                  {{"game_id", 2},
                   {"inputs", {{"username", "Wren"}}},
                   {"choices", Ordered::array()},
                   {"chapters", Ordered::array({record})}}},
                 {"leave", 1}};
    ASSERT_EQ(Send("POST", "story/2/save?leave=1", save, token).status, 200);
    EXPECT_EQ(Send("POST", "rewards/store/daily", "", token).status, 200);
    StopServer();

    StartServer(options);
    Answer resumed = Send("PUT", "story/2/play", "", token);  // the token is still good
    ASSERT_EQ(resumed.status, 200);
    EXPECT_EQ(resumed.Payload()["infos"]["userData"]["chapters"][0], record);
    EXPECT_EQ(resumed.Payload()["infos"]["userData"]["inputs"]["username"], "Wren");
    // The time of the claim is stored too. Had it been lost, the gift would be ready again and
    // answer 200.
    EXPECT_EQ(Send("POST", "rewards/store/daily", "", token).status, 429);
    EXPECT_EQ(Send("POST", "auth/join", JoinBody("device-keep")).Payload()["user"]["id"], id);
    StopServer();

    // Only a hash of the token is kept.
    std::string bytes;
    // Reads each file in the folder and not just the database, because SQLite can keep data in
    // side files next to it. The server is stopped by now, so nothing is still being written.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        bytes += content.str();
    }
    // Without this check the search below would also pass when nothing had been read.
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find(token), std::string::npos);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Orvanta::DevServer::Testing
