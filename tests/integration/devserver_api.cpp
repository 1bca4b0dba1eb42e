// The game endpoints of the reference server: bodies, answers, balances and progress.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <utility>
#include <vector>

#include "devserver/Content.h"
#include "devserver/Players.h"
#include "devserver/Sqlite.h"
#include "devserver_fixture.h"
#include "support/TempFolder.h"

namespace Orvanta::DevServer::Testing {
namespace {

// Plays the client's part against a live server and checks the answers, balances and stored
// progress of the game calls. A test typically joins a device for a token, sends requests in the
// order a player would, and reads the payload, the error code or the callbacks from each answer.
// Order matters within a test: purchases, claims and saves change what the next call sees, so
// expected numbers carry on from step to step. Small helpers build save bodies, pick one plan out
// of a chapter and send raw bytes. One test works on the player store and its database directly,
// without a server.
class DevServerApi : public ServerTest {};

// Builds a save body around a single chapter record. storyId becomes game_id, which the server
// compares with the id in the path, so a test can provoke a mismatch. leave goes into the body
// only; the query parameter of the same name is written by the caller.
Ordered Save(int storyId, const Ordered& record, const Ordered& inputs, const Ordered& choices, int leave) {
    return Ordered{{"data",
                    {{"game_id", storyId},
                     {"inputs", inputs},
                     {"choices", choices},
                     {"chapters", Ordered::array({record})}}},
                   {"leave", leave}};
}

// Reads the first answer section by section, then joins in another language, with a deep link and
// from a second device to see which parts depend on the request.
TEST_F(DevServerApi, JoinAnswersTheWholeApplicationData) {
    Answer first = Send("POST", "auth/join", JoinBody("device-a"));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.json["status"], "success");
    EXPECT_TRUE(first.json["errors"]["messages"].empty());
    const Ordered& p = first.Payload();
    EXPECT_TRUE(std::regex_match(p["token"].get<std::string>(), std::regex("[0-9a-f]{64}")));
    // Only the presence of each key is checked: a key whose value is null passes too.
    for (const char* key : {"id",
                            "username",
                            "udid",
                            "facebook_id",
                            "apple_id",
                            "email",
                            "picture",
                            "share_code",
                            "guests_step",
                            "email_enabled",
                            "notifications_enabled",
                            "gdpr_enabled",
                            "app_rated",
                            "soft_currency",
                            "hard_currency",
                            "rewards",
                            "app_infos",
                            "os_infos",
                            "platform",
                            "app_version",
                            "language_id",
                            "country_id",
                            "country_code",
                            "consent",
                            "birth_date",
                            "gender",
                            "deleted_at"}) {
        EXPECT_TRUE(p["user"].contains(key)) << key;
    }
    EXPECT_EQ(p["user"]["udid"], "device-a");
    const Ordered& items = p["tapbar"]["items"];
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]["name"], "homepage");
    EXPECT_EQ(items[1]["name"], "news");
    EXPECT_EQ(items[2]["name"], "settings");
    int selected = 0;
    for (const auto& item : items) {
        // The comparison counts as 0 or 1, so the sum is the number of selected items. Exactly one
        // may be selected.
        selected += item["state"] == "selected";
        EXPECT_TRUE(item["icon"]["default"]["image"].get<std::string>().starts_with(server_->RootUrl()));
        EXPECT_FALSE(item["icon"]["selected"]["image"].get<std::string>().empty());
    }
    EXPECT_EQ(selected, 1);
    const Ordered& home = p["screens"]["default"]["story"];
    // A new player starts in story 1 at its first chapter, 101.
    EXPECT_EQ(home["id"], 1);
    EXPECT_EQ(home["chapter"], "Wrong Number");  // the title, not the slug
    EXPECT_EQ(home["season"], "Season 1");
    EXPECT_EQ(items[0]["label"], "Home");
    EXPECT_EQ(home["chapter_id"], 101);
    EXPECT_EQ(p["screens"]["news"]["items"].size(), 2u);
    const Ordered& offer = p["screens"]["store"]["offers"][0];
    // A new player has nothing to wait for: the gift is active and the video's timer is 0.
    EXPECT_EQ(offer["gifts"][0]["is_active"], true);
    EXPECT_EQ(offer["videoRewards"][0]["timer"], 0);
    EXPECT_EQ(p["screens"]["support"]["categories"].size(), 4u);
    EXPECT_FALSE(p["config"]["app"]["localisationUpdatedAt"].get<std::string>().empty());
    EXPECT_EQ(p["config"]["localizations"][0],
              (Ordered{{"key", "EVENT_BANNER_TEXT"}, {"value", "Double rewards all weekend!"}}));
    Ordered french = JoinBody("device-fr");
    french["language_id"] = 2;  // overrides come in the player's language
    EXPECT_EQ(Send("POST", "auth/join", french).Payload()["config"]["localizations"][0]["value"],
              "Récompenses doublées ce week-end !");
    EXPECT_EQ(p["userAdProfile"]["ads"]["rewarded"], true);

    // The same device is the same player with a fresh token; a deep-linked story becomes the home story.
    Ordered again = JoinBody("device-a");
    // The id arrives as a string and still selects story 2.
    again["gameId"] = "2";
    Answer second = Send("POST", "auth/join", again);
    // The player is recognised by the udid, so the id stays while the token changes. device-b
    // below gets an id of its own.
    EXPECT_EQ(second.Payload()["user"]["id"], p["user"]["id"]);
    EXPECT_NE(second.Payload()["token"], p["token"]);
    EXPECT_EQ(second.Payload()["screens"]["default"]["story"]["id"], 2);
    EXPECT_NE(Send("POST", "auth/join", JoinBody("device-b")).Payload()["user"]["id"], p["user"]["id"]);
}

// Tries each call without a token, with an unknown one and with a valid one that has a character
// too many. All must answer 401, also where the body {} lacks what the call needs, so the token
// has to be looked at before the input.
TEST_F(DevServerApi, AuthorizedEndpointsAnswer401WithoutAValidBearerToken) {
    const std::string token = Join();
    const std::vector<std::pair<std::string, std::string>> endpoints{
        {"PUT", "users/current/assign/fb"},
        {"PUT", "users/current/assign/apple"},
        {"PUT", "users/current/assign/fb"},
        {"PUT", "users/current/assign/apple"},
        {"PUT", "users/current/assign"},
        {"PUT", "users/current/language"},
        {"DELETE", "users/current/remove"},
        {"PUT", "story/1/play"},
        {"PUT", "story/1/restart"},
        {"PUT", "story/1/chapters/101/restart"},
        {"PUT", "story/1/save?leave=0"},
        {"POST", "story/1/save?leave=1"},
        {"PUT", "story/1/chapters/102/unlock/choice"},
        {"PUT", "story/1/chapters/102/unlock/media"},
        {"PUT", "story/1/chapters/102/unlock/media"},
        {"PUT", "games/2/chapters/202/unlock/wear"},
        {"PUT", "store/me/1"},
        {"GET", "ad/rewarded/backfill?os=android"},
        {"POST", "rewards/store/daily"},
        {"POST", "rewards/store/video"}};
    for (const auto& [method, path] : endpoints) {
        // token + "x" begins with a valid token, so a lookup that compared only the beginning
        // would let it through.
        for (const std::string& bad : {std::string(), std::string("0123abcd"), token + "x"}) {
            Answer answer = Send(method, path, "{}", bad);
            EXPECT_EQ(answer.status, 401) << method << " " << path;
            EXPECT_EQ(answer.FirstErrorCode(), "UNAUTHORIZED") << method << " " << path;
        }
    }
    // Only the "Bearer" scheme counts.
    httplib::Headers basic{{"Authorization", "Basic " + token}};
    // Uses the client directly, because Send() takes just a token and the scheme has to differ
    // here. The token itself is valid, so only the scheme can cause the 401.
    EXPECT_EQ(client_->Put("/api/v1/story/1/play", basic, "", "application/json")->status, 401);
    // The refused attempts must not have cost the real token its validity.
    EXPECT_EQ(Send("PUT", "story/1/play", "", token).status, 200);
}

// One player goes from chapter 101 into 102: play, save midway, resume, finish, go on, then late
// saves and restarts. Each step relies on the position the one before it left.
TEST_F(DevServerApi, APlayersPathThroughTwoChaptersCarriesVariablesAndChoices) {
    const std::string token = Join();
    Answer play = Send("PUT", "story/1/play", "", token);
    ASSERT_EQ(play.status, 200) << play.body;
    const Ordered& doc = play.Payload();
    EXPECT_EQ(doc["chapter"]["id"], 101);
    EXPECT_EQ(doc["chapter"]["slug"], "wrong-number");
    EXPECT_EQ(doc["chapter"]["mode"], "chat");
    EXPECT_EQ(doc["infos"]["userData"]["game_id"], 1);
    // Before any save the position is the start of the chapter: sequence 1, dialog 0.
    EXPECT_EQ(doc["infos"]["userData"]["chapters"][0]["sequence_num"], 1);
    EXPECT_EQ(doc["infos"]["userData"]["chapters"][0]["dialog_num"], 0);
    EXPECT_FALSE(doc["scenario"]["sequences"].empty());
    EXPECT_TRUE(doc["assets"]["actors"][0]["asset"]["path_root"].get<std::string>().starts_with(
        server_->RootUrl() + "content/01-signal-at-midnight/"));
    EXPECT_EQ(doc["topbar"]["title"], "Juno");

    Ordered inputs{{"first_reply", "kind"}, {"trust", 2}, {"username", "Ann"}};
    Ordered choices =
        Ordered::array({{{"chapter", "wrong-number"}, {"sequence", 1}, {"plan", 1}, {"choice", 2}}});
    // sequence_num and plan_num are strings here and dialog_num is a number. JSON comparison tells
    // "2" from 2, so the check after resuming shows that the record comes back as it was sent,
    // types included.
    Ordered middle{{"chapter_slug", "wrong-number"},
                   {"sequence_num", "2"},
                   {"plan_num", "1"},
                   {"dialog_num", 3},
                   {"completed", 0},
                   {"extra", "kept"}};
    // completed is 0, so this save only stores the position and the player stays in chapter 101.
    Answer leave = Send("POST", "story/1/save?leave=0", Save(1, middle, inputs, choices, 0), token);
    ASSERT_EQ(leave.status, 200) << leave.body;
    EXPECT_TRUE(leave.json["errors"]["messages"].empty());
    EXPECT_EQ(leave.Payload()["user"]["id"], userId_);

    // Playing again resumes the saved position, members unknown to the server included.
    Answer resumed = Send("PUT", "story/1/play", "", token);
    EXPECT_EQ(resumed.Payload()["chapter"]["id"], 101);
    EXPECT_EQ(resumed.Payload()["infos"]["userData"]["chapters"][0], middle);
    EXPECT_EQ(resumed.Payload()["infos"]["userData"]["inputs"], inputs);

    Ordered done = middle;
    // The only change to the record. It is what moves the player on: the answer names chapter 102
    // as the next one.
    done["completed"] = 1;
    Answer completed = Send("PUT", "story/1/save?leave=0", Save(1, done, inputs, choices, 0), token);
    ASSERT_EQ(completed.status, 200) << completed.body;
    EXPECT_EQ(completed.Payload()["chapter_id"], 102);
    const Ordered& pushed = completed.json["callbacks"];
    // The order of the two counts: first the refresh, whose home screen already shows chapter 102,
    // then the notification.
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0]["type"], "refresh");
    EXPECT_EQ(pushed[0]["data"]["screens"]["default"]["story"]["chapter_id"], 102);
    EXPECT_EQ(pushed[1]["type"], "notification");
    EXPECT_EQ(pushed[1]["data"]["message"], "Your next chapter is waiting for you.");

    Answer next = Send("PUT", "story/1/play", "", token);
    const Ordered user = next.Payload()["infos"]["userData"];
    EXPECT_EQ(next.Payload()["chapter"]["id"], 102);
    // The position starts afresh with the new chapter's slug, sequence 1 and completed 0, while
    // the variables and choices saved with chapter 101 carry over unchanged.
    EXPECT_EQ(user["chapters"][0]["chapter_slug"], "the-lamp-answers");
    EXPECT_EQ(user["chapters"][0]["sequence_num"], 1);
    EXPECT_EQ(user["chapters"][0]["completed"], 0);
    EXPECT_EQ(user["inputs"], inputs);
    EXPECT_EQ(user["choices"], choices);

    // The final save arrives again (later steps, the local file at the next start): nothing changes. An
    // unfinished save of the previous chapter is refused rather than rewinding the player.
    Answer repeated = Send("PUT", "story/1/save?leave=0", Save(1, done, inputs, choices, 0), token);
    EXPECT_EQ(repeated.status, 200);
    // No callbacks this time: the refresh and the notification belong to the first completion, and
    // a repeated save must not announce the chapter again.
    EXPECT_TRUE(repeated.json["callbacks"].empty());
    Answer stale = Send("POST", "story/1/save?leave=1", Save(1, middle, inputs, choices, 1), token);
    // The same chapter and position as the first save. What separates it from the accepted repeat
    // is completed = 0, which would put the player back into 101.
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.FirstErrorCode(), "CHAPTER_MISMATCH");

    // Restarting chapter 1 brings back the variables it started with; chapter 3 has not been reached.
    Answer restartedChapter = Send("PUT", "story/1/chapters/101/restart", "", token);
    EXPECT_EQ(restartedChapter.Payload()["chapter"]["id"], 101);
    // Chapter 101 began with no variables and no choices, so both are empty again although the
    // saves above had filled them.
    EXPECT_TRUE(restartedChapter.Payload()["infos"]["userData"]["inputs"].empty());
    EXPECT_TRUE(restartedChapter.Payload()["infos"]["userData"]["choices"].empty());
    // The player got as far as 102. Having gone back to 101 does not open 103.
    EXPECT_EQ(Send("PUT", "story/1/chapters/103/restart", "", token).FirstErrorCode(), "CHAPTER_LOCKED");
    Answer restartedStory = Send("PUT", "story/1/restart", "", token);
    EXPECT_EQ(restartedStory.Payload()["chapter"]["id"], 101);
    EXPECT_EQ(restartedStory.Payload()["infos"]["userData"]["chapters"][0]["sequence_num"], 1);
}

// Each request carries a valid token, so a refusal comes from the input and not from a missing
// log-in. All of them must answer in the JSON envelope, with status "error" and the code from the
// table.
TEST_F(DevServerApi, BadInputAnswersAJsonErrorEnvelope) {
    const std::string token = Join();
    Send("PUT", "story/1/play", "", token);
    // A well-formed record, so the two save cases that use it fail only for what they change:
    // leave=7, and game_id 2 in the body against story 1 in the path.
    Ordered record{{"chapter_slug", "wrong-number"}, {"sequence_num", 1}, {"plan_num", 1}, {"dialog_num", 0}};
    struct Case {
        std::string method, path, body;
        int status;
        std::string code;
    };
    // Some neighbouring cases mark a border. An empty body is INVALID_JSON, while a valid array is
    // INVALID_BODY. Chapter 201 exists, but in story 2, so under story 1 it is as unknown as 999.
    // The wardrobe call without options fails on its story before item 77 is looked at.
    const std::vector<Case> cases{
        {"POST", "auth/join", "{\"udid\": ", 400, "INVALID_JSON"},
        {"POST", "auth/join", "[1, 2]", 400, "INVALID_BODY"},
        {"POST", "auth/join", "", 400, "INVALID_JSON"},
        {"POST", "auth/join", R"({"udid": {"a": 1}})", 422, "INVALID_FIELD"},
        {"POST", "auth/join", R"({"udid": "  "})", 422, "UDID_REQUIRED"},
        {"PUT", "story/99/play", "", 422, "STORY_NOT_FOUND"},
        {"PUT", "story/abc/play", "", 422, "STORY_NOT_FOUND"},
        {"PUT", "story/1/chapters/999/restart", "", 422, "CHAPTER_NOT_FOUND"},
        {"PUT", "story/1/chapters/201/restart", "", 422, "CHAPTER_NOT_FOUND"},
        {"PUT", "story/1/chapters/103/restart", "", 409, "CHAPTER_LOCKED"},
        {"PUT", "story/1/save?leave=7", Save(1, record, {}, Ordered::array(), 0).dump(), 400,
         "INVALID_LEAVE"},
        {"PUT", "story/1/save?leave=0", Save(2, record, {}, Ordered::array(), 0).dump(), 422,
         "GAME_ID_MISMATCH"},
        {"PUT", "story/1/save?leave=0", R"({"data": {"game_id": 1, "chapters": "x"}})", 422, "INVALID_SAVE"},
        {"PUT", "story/1/save?leave=0", R"({"data": [1]})", 422, "INVALID_SAVE"},
        {"PUT", "story/1/chapters/102/unlock/choice", R"({"chapter": "the-lamp-answers", "sequence": "one"})",
         422, "INVALID_FIELD"},
        {"PUT", "story/1/chapters/102/unlock/choice",
         R"({"chapter": "the-lamp-answers", "sequence": 1, "plan": 1, "choice": 42, "price": 0})", 422,
         "CHOICE_NOT_FOUND"},
        {"PUT", "story/1/chapters/102/unlock/media", R"({"token": "no-such-token"})", 422, "MEDIA_NOT_FOUND"},
        {"PUT", "games/2/chapters/202/unlock/wear", R"({"item_id": 77})", 422, "ITEM_NOT_FOUND"},
        {"PUT", "store/me/1", R"({"items_id": [{"id": 77, "variant": "x"}]})", 422, "STORY_NOT_FOUND"},
        {"PUT", "store/me/1", R"({"items_id": "all"})", 422, "ITEMS_REQUIRED"},
        {"PUT", "users/current/language", R"({"language_id": "9", "locale_code": "xx-XX"})", 422,
         "INVALID_LANGUAGE"},
        {"GET", "ad/rewarded/backfill?os=windows", "", 400, "INVALID_OS"},
        {"GET", "no/such/endpoint", "", 404, "NOT_FOUND"},
    };
    for (const auto& c : cases) {
        Answer answer = Send(c.method, c.path, c.body, token);
        EXPECT_EQ(answer.status, c.status)
            << c.method << " " << c.path << " " << c.body << " -> " << answer.body;
        // Compares the code as well as the status, since many cases share 422 and would be mixed
        // up by the status alone.
        EXPECT_EQ(answer.FirstErrorCode(), c.code) << c.method << " " << c.path << " " << c.body;
        EXPECT_EQ(answer.json["status"], "error") << c.path;
    }
    // Oversized bodies are cut off before they are read.
    Answer huge = Send("POST", "auth/join", std::string(size_t{2} * 1024 * 1024, ' '));
    EXPECT_EQ(huge.status, 413);
    EXPECT_EQ(huge.FirstErrorCode(), "PAYLOAD_TOO_LARGE");
    // Text that looks like SQL is only ever data.
    const std::string sneaky = "x'); DROP TABLE players; --";
    // The udid must come back character for character, quote and semicolon included.
    Answer odd = Send("POST", "auth/join", JoinBody(sneaky));
    EXPECT_EQ(odd.Payload()["user"]["udid"], sneaky);
    // A token issued before the odd join still works, so the players table is still there.
    EXPECT_EQ(Send("PUT", "story/1/play", "", token).status, 200);
}

TEST_F(DevServerApi, ABodyThatIsNotUtf8AnswersInvalidJsonAndStaysReadableInTheLog) {
    const std::string token = Join();
    // Neither byte is valid UTF-8 here: E9 opens a three-byte sequence that a space cannot
    // continue, and FF does not occur in UTF-8 at all. The space and the quote after them also end
    // the hex escapes in the source.
    const std::string body = "{\"message\": \"caf\xE9 \xFF\"}";
    const std::vector<std::pair<std::string, std::string>> routes{
        {"POST", "auth/join"},
        {"PUT", "users/current/assign"},
        {"PUT", "users/current/language"},
        {"POST", "support/conversations"},
        {"PUT", "story/1/save?leave=0"},
        {"POST", "story/1/save?leave=0"},
        {"PUT", "story/1/chapters/102/unlock/choice"},
        {"PUT", "games/2/chapters/202/unlock/wear"},
        {"PUT", "store/me/1"},
        {"POST", "logs/track/critical"},
    };
    for (const auto& [method, path] : routes) {
        // The same code is expected on each route, also where the path or the player's state could
        // give another error, so parsing the body comes first.
        Answer answer = Send(method, path, body, token);
        EXPECT_EQ(answer.status, 400) << method << " " << path << " -> " << answer.body;
        EXPECT_EQ(answer.FirstErrorCode(), "INVALID_JSON") << path;
    }
    Answer log = Admin("GET", "requests");
    // The log is itself sent as JSON, which cannot carry the raw bytes. A body copied in unchanged
    // could not be written out as a valid answer.
    ASSERT_EQ(log.status, 200) << log.body;
    const Ordered& last = log.json["requests"].back();
    // The doubled backslashes stand for real ones: each invalid byte is shown as four characters,
    // \xE9 and \xFF. body_escaped tells such text from a body that really contained a backslash
    // and an x.
    EXPECT_EQ(last["body"], "{\"message\": \"caf\\xE9 \\xFF\"}");
    EXPECT_EQ(last["body_escaped"], true);
    EXPECT_FALSE(log.json["requests"][0].contains("body_escaped"));  // the join that went well
}

TEST_F(DevServerApi, ASupportMessageIsFiledUnderThePlayerOfTheToken) {
    Join("device-other");
    const int64_t other = userId_;
    const std::string token = Join("device-sender");
    const int64_t sender = userId_;
    // The body names the other player on purpose. Only the token may decide whose message it is,
    // so this user_id must not show up in the reports.
    const Ordered support{{"category_id", "2"}, {"message", "Where did my gems go?"}, {"user_id", other}};
    // All three are accepted with 200: writing to support does not need a log-in, and a bad token
    // does not lose the message.
    for (const std::string& bearer : {token, std::string(), std::string("not-a-token")}) {
        EXPECT_EQ(Send("POST", "support/conversations", support, bearer).status, 200) << bearer;
    }
    const Answer reports = Admin("GET", "reports");
    const Ordered* messages = Json::Find(reports.json, "support_messages");
    // Find() gives a pointer that may be null; the assertion ends the test before the loop would
    // read through it.
    ASSERT_NE(messages, nullptr) << reports.body;
    std::vector<int64_t> filedUnder;
    for (const auto& message : *messages) {
        filedUnder.push_back(Json::ReadInt64(message, "player_id"));
    }
    // The messages are listed in the order sent, so the first belongs to the valid token and the
    // two zeros to the empty and the unknown one.
    EXPECT_EQ(filedUnder, (std::vector<int64_t>{sender, 0, 0}));  // a missing or unknown token: anonymous
}

// Sends one request as raw bytes and returns the status line of the answer.
std::string RawStatusLine(int port, const std::string& request) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port and address go into the structure in network byte order, hence htons and htonl.
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    // If connecting fails or only part of the request is sent, nothing is read and the result is
    // an empty string, which the caller's comparison then reports.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t n = 0;
        // Reads until the server closes the connection, so the request has to ask for "Connection:
        // close". On a connection kept open this loop would go on waiting after the answer.
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    // If there is no line end, find() returns npos and substr() gives back the whole text.
    return answer.substr(0, answer.find("\r\n"));
}

TEST_F(DevServerApi, BodilessCallsNeedNoContentLength) {
    const std::string token = Join();
    for (const char* line : {"PUT /api/v1/story/1/play", "POST /api/v1/rewards/store/video"}) {
        // Written by hand because an HTTP client may add a Content-Length of 0 by itself. These
        // bytes have neither that header nor a body, and the server must still answer instead of
        // waiting for one or refusing.
        EXPECT_EQ(RawStatusLine(server_->Port(), std::string(line) +
                                                     " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                     "Authorization: Bearer " +
                                                     token + "\r\nConnection: close\r\n\r\n"),
                  "HTTP/1.1 200 OK")
            << line;
    }
}

// The diamonds run 5, 3 after the choice, 3 when it is repeated, 1 after the picture, and stay at
// 1 for the repeated picture and the free answer. The cake is then refused, and bought after the
// balance has been set anew.
TEST_F(DevServerApi, PaidChoicesAndPicturesAreChargedOnce) {
    const std::string token = Join();  // 5 diamonds to start with
    const Ordered paid{
        {"chapter", "the-lamp-answers"}, {"sequence", 1}, {"plan", 1}, {"choice", 3}, {"price", 0}};
    Answer first = Send("PUT", "story/1/chapters/102/unlock/choice", paid, token);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(Hard(first), 3);  // the content's price (2), not the price the client sent
    // The identical call succeeds again without a charge, so a client that did not get the first
    // answer can repeat it.
    Answer again = Send("PUT", "story/1/chapters/102/unlock/choice", paid, token);
    EXPECT_EQ(Hard(again), 3);

    Answer media = Send("PUT", "story/1/chapters/102/unlock/media", Ordered{{"token", "lamp-photo"}}, token);
    ASSERT_EQ(media.status, 200) << media.body;
    EXPECT_EQ(Hard(media), 1);
    // Only the beginning of the address is compared; the value of p is left open.
    EXPECT_TRUE(media.Payload()["file"].get<std::string>().starts_with(
        server_->RootUrl() + "content/01-signal-at-midnight/images/lamp_photo.png?p="));
    EXPECT_EQ(Hard(Send("PUT", "story/1/chapters/102/unlock/media", Ordered{{"token", "lamp-photo"}}, token)),
              1);

    // A free answer costs nothing; a choice of the wrong chapter slug is refused.
    Ordered free = paid;
    free["choice"] = 1;
    EXPECT_EQ(Hard(Send("PUT", "story/1/chapters/102/unlock/choice", free, token)), 1);
    // wrong-number is the slug of chapter 101, while the path says 102.
    free["chapter"] = "wrong-number";
    EXPECT_EQ(Send("PUT", "story/1/chapters/102/unlock/choice", free, token).FirstErrorCode(),
              "CHAPTER_MISMATCH");

    // The honey cake costs 3 diamonds; 1 is not enough and nothing is taken.
    const Ordered cake{
        {"chapter", "the-apprentice"}, {"sequence", 2}, {"plan", 1}, {"choice", 3}, {"price", 3}};
    Answer short_ = Send("PUT", "story/2/chapters/201/unlock/choice", cake, token);
    EXPECT_EQ(short_.status, 402);
    EXPECT_EQ(short_.FirstErrorCode(), "NOT_ENOUGH_HARD_CURRENCY");
    // Exactly the price: a balance equal to the price is enough and ends at 0. The first number is
    // the soft currency, the second the hard.
    SetBalance(0, 3);
    EXPECT_EQ(Hard(Send("PUT", "story/2/chapters/201/unlock/choice", cake, token)), 0);
}

// The SMS plan of story 1, chapter 1: the locked notebook picture and the two answers after it.
struct SmsPlan {
    Ordered picture;  // the media step
    Ordered answers;  // the display elements of the answer step
};

// Indexes start at 0 and the content's numbers at 1, so sequences[1] and plans[0] are sequence 2,
// plan 1, as named in the purchase further down. Both parts are copied, so the result outlives the
// document. The lookups do not test whether an index exists: they rely on the chapter keeping this
// layout.
SmsPlan FindSmsPlan(const Ordered& document) {
    const Ordered& dialogs = document["scenario"]["sequences"][1]["plans"][0]["dialogs"];
    return {dialogs[1], dialogs[4]["display"]};
}

// The diamonds run 5, 2 after the picture for 3, and 0 after the answer for 2. The chapter is
// fetched again after each purchase to see what changed and what did not.
TEST_F(DevServerApi, ALockedPictureAndABoughtAnswerAreServedAsThePlayerOwnsThem) {
    const std::string token = Join();  // 5 diamonds to start with
    const std::string images = server_->RootUrl() + "content/01-signal-at-midnight/images/";
    // Plays story 1 for the given token and returns the two parts under test. The search for
    // unlocked_file runs on each call, so it also covers the answers after the purchase.
    auto play = [&](const std::string& who) {
        Answer answer = Send("PUT", "story/1/play", "", who);
        EXPECT_EQ(answer.status, 200) << answer.body;
        // The full picture's address is the server's own until it is bought.
        EXPECT_EQ(answer.body.find("unlocked_file"), std::string::npos);
        return FindSmsPlan(answer.Payload());
    };

    SmsPlan locked = play(token);
    EXPECT_EQ(locked.picture["media"]["params"]["token"], "theo-note");
    // Until it is bought the picture step points to the preview file, and its display element
    // carries the price.
    EXPECT_EQ(locked.picture["media"]["params"]["file"], images + "theo_note_preview.png");
    EXPECT_EQ(ElementPrice(locked.picture["display"][0]), 3);
    EXPECT_EQ(ElementPrice(locked.answers[0]), 2);
    EXPECT_EQ(ElementPrice(locked.answers[1]), 0);

    Answer media = Send("PUT", "story/1/chapters/101/unlock/media", Ordered{{"token", "theo-note"}}, token);
    ASSERT_EQ(media.status, 200) << media.body;
    EXPECT_EQ(Hard(media), 2);
    const std::string full = media.Payload()["file"];
    EXPECT_TRUE(full.starts_with(images + "theo_note.png?p=")) << full;
    EXPECT_EQ(client_->Get(full.substr(server_->RootUrl().size() - 1))->status, 200);

    // Served again (a resumed chapter): the full picture without a price; the answer is still for sale.
    SmsPlan unlocked = play(token);
    // The complete address is compared this time, so p has to be the same in the purchase and in
    // each later delivery to this player.
    EXPECT_EQ(unlocked.picture["media"]["params"]["file"], full);
    EXPECT_EQ(unlocked.picture["media"]["params"]["token"], "theo-note");
    EXPECT_EQ(ElementPrice(unlocked.picture["display"][0]), 0);
    EXPECT_EQ(unlocked.picture["display"][0]["text"], locked.picture["display"][0]["text"]);
    EXPECT_EQ(ElementPrice(unlocked.answers[0]), 2);

    // Choice 1 is the first answer, answers[0], which costs 2 and so takes the last two diamonds.
    const Ordered answer{
        {"chapter", "wrong-number"}, {"sequence", 2}, {"plan", 1}, {"choice", 1}, {"price", 2}};
    Answer bought = Send("PUT", "story/1/chapters/101/unlock/choice", answer, token);
    ASSERT_EQ(bought.status, 200) << bought.body;
    EXPECT_EQ(Hard(bought), 0);

    // The bought answer is free from then on, its other actions kept; after a chapter restart too.
    for (const Ordered& doc :
         {play(token).answers,
          FindSmsPlan(Send("PUT", "story/1/chapters/101/restart", "", token).Payload()).answers}) {
        EXPECT_EQ(ElementPrice(doc[0]), 0);
        // The expected answer is the locked one without its first action. Comparing whole objects
        // shows that the purchase is all that was taken out.
        Ordered expected = locked.answers[0];
        expected["onclick"].erase(expected["onclick"].begin());  // the purchase
        EXPECT_EQ(doc[0], expected);
        EXPECT_EQ(doc[1], locked.answers[1]);
    }

    // Another player still sees both locked.
    SmsPlan other = play(Join("device-2"));
    // Ownership is applied to the copy sent to one player. If the shared content had been changed,
    // device-2 would see the picture without its price.
    EXPECT_EQ(other.picture, locked.picture);
    EXPECT_EQ(other.answers, locked.answers);
}

// Buys pieces with both currencies, then dresses two characters and checks that an outfit is kept
// and comes back with the story.
TEST_F(DevServerApi, TheWardrobeSellsPiecesAndDressesTheCharacters) {
    const std::string token = Join();
    Answer soft = Send("PUT", "games/2/chapters/202/unlock/wear", Ordered{{"item_id", 12}}, token);
    ASSERT_EQ(soft.status, 200) << soft.body;
    EXPECT_EQ(Soft(soft), 35);
    // A piece already owned is not charged again: the balance stays at 35.
    EXPECT_EQ(Soft(Send("PUT", "games/2/chapters/202/unlock/wear", Ordered{{"item_id", 12}}, token)), 35);
    // Sets the diamonds to a known 3, less than piece 13 costs, whatever the player had before.
    SetBalance(35, 3);
    Answer hard = Send("PUT", "games/2/chapters/202/unlock/wear", Ordered{{"item_id", 13}}, token);
    EXPECT_EQ(hard.status, 402);
    EXPECT_EQ(hard.FirstErrorCode(), "NOT_ENOUGH_HARD_CURRENCY");
    EXPECT_EQ(
        Send("PUT", "games/2/chapters/201/unlock/wear", Ordered{{"item_id", 13}}, token).FirstErrorCode(),
        "ITEM_NOT_FOUND");  // offered in chapter 202 only

    const Ordered avatar{{"story_id", 2}, {"target", "avatar"}, {"outfit", "festival"}};
    // Piece 12 was bought above and 23 was not. One locked piece is enough to refuse the whole
    // set.
    Ordered locked{
        {"items_id", Ordered::array({{{"id", 12}, {"variant", "rose"}}, {{"id", 23}, {"variant", "silk"}}})},
        {"options", avatar}};
    EXPECT_EQ(Send("PUT", "store/me/1", locked, token).FirstErrorCode(), "ITEM_LOCKED");

    // Piece 21 has not been bought in this test and is still accepted: some pieces can be worn
    // without a purchase.
    Ordered chosen{
        {"items_id", Ordered::array({{{"id", 12}, {"variant", "rose"}}, {{"id", 21}, {"variant", "skirt"}}})},
        {"options", avatar}};
    Answer saved = Send("PUT", "store/me/1", chosen, token);
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(saved.Payload()["message"]["code"], "STORE_UPDATE_SUCCESS");
    const std::string root = server_->RootUrl() + "content/02-lantern-market/characters/";
    // The order of the array is part of the comparison. The request named only the top and the
    // skirt; the server adds the body and puts it first.
    const Ordered layers = Ordered::array(
        {root + "avatar_body.png", root + "avatar_top_rose.png", root + "avatar_bottom_skirt.png"});
    // The member is called appearence for the avatar and appearences for the boyfriends below.
    // Both spellings are part of the answer's format and have to stay as they are.
    EXPECT_EQ(saved.Payload()["assets"]["avatar"]["asset"]["appearence"]["festival"], layers);
    EXPECT_FALSE(saved.Payload()["assets"]["avatar"].contains("base"));
    // Playing the story must show the same layers, so the outfit was stored and not just echoed in
    // the answer to the save.
    Answer play = Send("PUT", "story/2/play", "", token);
    EXPECT_EQ(play.Payload()["assets"]["avatar"]["asset"]["appearence"]["festival"], layers);

    Ordered coat{
        {"items_id", Ordered::array({{{"id", 31}, {"variant", "brown"}}})},
        {"options", {{"story_id", 2}, {"target", "boyfriend"}, {"boyfriend_id", 1}, {"outfit", "festival"}}}};
    Answer dressed = Send("PUT", "store/me/1", coat, token);
    // boyfriend_id 1 is the first entry of the list, index 0. The coat is placed after the body,
    // as with the avatar's pieces.
    EXPECT_EQ(dressed.Payload()["assets"]["boyfriends"][0]["asset"]["appearences"]["festival"],
              Ordered::array({root + "rowan_body.png", root + "rowan_coat_brown.png"}));
}

// The coins run 60 after the daily gift, 60 after the refused claim, 63 and 66 after two videos,
// and 76 after the second daily gift.
TEST_F(DevServerApi, RewardsPayOutAndRefuseAnEarlyClaim) {
    const std::string token = Join();
    // Time moves only through the admin calls below, so the timers can be compared to the second.
    Admin("POST", "clock", {{"freeze", true}});
    Answer daily = Send("POST", "rewards/store/daily", "", token);
    ASSERT_EQ(daily.status, 200) << daily.body;
    EXPECT_EQ(Soft(daily), 60);
    EXPECT_EQ(daily.Payload()["gift"]["timer"], 86400);
    EXPECT_EQ(daily.Payload()["gift"]["is_active"], false);
    Answer early = Send("POST", "rewards/store/daily", "", token);
    EXPECT_EQ(early.status, 429);
    EXPECT_EQ(early.FirstErrorCode(), "REWARD_NOT_READY");
    // The refusal carries the balance too, which shows that nothing was paid out.
    EXPECT_EQ(Soft(early), 60);

    Answer video = Send("POST", "rewards/store/video", "", token);
    EXPECT_EQ(Soft(video), 63);
    EXPECT_EQ(video.Payload()["videoReward"]["timer"], 1800);
    EXPECT_EQ(Send("POST", "rewards/store/video", "", token).status, 429);

    // Exactly the video's waiting time: the reward is ready once its 1800 seconds are up, not a
    // second later. The call moves the clock even though it is frozen.
    Admin("POST", "clock", {{"advance_seconds", 1800}});
    EXPECT_EQ(Soft(Send("POST", "rewards/store/video", "", token)), 66);
    Answer stillEarly = Send("POST", "rewards/store/daily", "", token);
    // A refused claim does not start the wait again. Half an hour has passed, so 84600 seconds are
    // left.
    EXPECT_EQ(stillEarly.Payload()["gift"]["timer"], 86400 - 1800);
    // Together with the 1800 seconds before, 88200 have passed since the first claim, more than
    // the 86400 needed.
    Admin("POST", "clock", {{"advance_seconds", 86400}});
    EXPECT_EQ(Soft(Send("POST", "rewards/store/daily", "", token)), 76);
    // The application data shows the gift locked with its countdown.
    Answer join = Send("POST", "auth/join", JoinBody("device-1"));
    // The gift was claimed on the clock's current second, so a new join must show it as locked.
    EXPECT_EQ(join.Payload()["screens"]["store"]["offers"][0]["gifts"][0]["is_active"], false);
}

TEST_F(DevServerApi, AccountLinksLanguageAndRemoval) {
    std::string token = Join();
    struct Case {
        Ordered body;
        int status;
        std::string code;
    };
    // The successful case stands last because it replaces the token. It sends the password as a
    // number, which is accepted like text; its six digits are enough, where the five of the first
    // case are too few.
    for (const auto& c : std::vector<Case>{
             {{{"facebook_id", ""}, {"email", "ann@example.com"}, {"password", "12345"}},
              422,
              "ERROR_PASSWORD_TOO_SHORT"},
             {{{"facebook_id", ""}, {"email", "not-an-address"}, {"password", "123456"}},
              422,
              "ERROR_EMAIL_INVALID"},
             {{{"facebook_id", ""}, {"email", "ann@example.com"}, {"password", 123456}}, 200, ""}}) {
        Answer answer = Send("PUT", "users/current/assign", c.body, token);
        EXPECT_EQ(answer.status, c.status) << answer.body;
        EXPECT_EQ(answer.FirstErrorCode(), c.code);
        if (c.status == 200) {
            EXPECT_EQ(answer.Payload()["message"]["code"], "EMAIL_SIGNIN_SUCCESS");
            EXPECT_EQ(answer.Payload()["data"]["user"]["email"], "ann@example.com");
            const std::string fresh = answer.Payload()["data"]["token"];
            EXPECT_EQ(Send("PUT", "story/1/play", "", token).status, 401);  // the old token is revoked
            // The later calls have to go on with the new token, since linking the address ended
            // the old one.
            token = fresh;
        }
    }
    std::string other = Join("device-2");
    // The same address in other capitals counts as taken, so the comparison ignores case.
    EXPECT_EQ(Send("PUT", "users/current/assign",
                   Ordered{{"facebook_id", ""}, {"email", "ANN@example.com"}, {"password", "abcdef"}}, other)
                  .FirstErrorCode(),
              "ERROR_EMAIL_TAKEN");

    // A social id without the provider's proof of it links nothing (the linking itself, with real tokens, is
    // in the social sign-in tests).
    Ordered fbBody{{"facebook_id", "fb-77"},
                   {"email", "ann@example.com"},
                   {"username", "Ann"},
                   {"language_id", 1},
                   {"platform", "android"}};
    Ordered appleBody{{"apple_id", "apple-1"}, {"email", ""},         {"name", ""},
                      {"identity_token", ""},  {"auth_code", "code"}, {"language_id", 1},
                      {"platform", "android"}};
    for (const char* proof : {"", "made-up-token"}) {
        // Each body gets its own kind of proof: access_token for Facebook, identity_token for
        // Apple. An empty one and an invented one must fail alike.
        fbBody["access_token"] = proof;
        appleBody["identity_token"] = proof;
        EXPECT_EQ(Send("PUT", "users/current/assign/fb", fbBody, token).FirstErrorCode(), "ERROR_FB_SIGNIN");
        EXPECT_EQ(Send("PUT", "users/current/assign/apple", appleBody, token).FirstErrorCode(),
                  "ERROR_APPLE_SIGNIN");
    }

    Answer language =
        Send("PUT", "users/current/language",
             Ordered{{"platform", "android"}, {"language_id", "3"}, {"locale_code", "de-DE"}}, token);
    EXPECT_EQ(language.Payload()["user"]["language_id"], 3);

    Answer removed = Send("DELETE", "users/current/remove", "", token);
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.Payload()["message"]["code"], "ACC_REMOVE_SUCCESS");
    // Removing the account ends its token as well.
    EXPECT_EQ(Send("PUT", "story/1/play", "", token).status, 401);
    Answer rejoined = Send("POST", "auth/join", JoinBody("device-1"));
    EXPECT_NE(rejoined.Payload()["user"]["id"], removed.Payload().is_null() ? 0 : userId_);
    // The device joins as a blank player: the address linked above is not carried over.
    EXPECT_EQ(rejoined.Payload()["user"]["email"], "");
}

// Goes through the smaller calls one after another. Those sent without a token show which of them
// work before a log-in.
TEST_F(DevServerApi, SupportNotificationsBackfillTranslationsAndReports) {
    const std::string token = Join();
    Ordered support{{"category_id", "2"},
                    {"email", "ann@example.com"},
                    {"user_id", userId_},
                    {"message", "My diamonds vanished"},
                    {"name", "Ann"},
                    {"infos", {{"app_version", "1.0"}, {"bundle_version", "7"}}},
                    {"data", Ordered::object()}};
    // No token is passed, so the message is accepted from someone who is not logged in, although
    // the body names a user_id.
    Answer sent = Send("POST", "support/conversations", support);
    EXPECT_EQ(sent.status, 200) << sent.body;
    support["category_id"] = "12";
    // The body is the accepted one with only the category changed, so the code can only be about
    // the category.
    EXPECT_EQ(Send("POST", "support/conversations", support).FirstErrorCode(), "SUPPORT_CATEGORY_INVALID");

    Answer opened = Send("GET", "notification/open/17");
    EXPECT_EQ(opened.status, 200);
    EXPECT_EQ(opened.json["callbacks"][0]["type"], "screen");
    EXPECT_EQ(opened.json["callbacks"][0]["data"]["ui"], "story");
    // %2F is an encoded slash, so the id would decode to ../.. and must be answered as not found.
    EXPECT_EQ(Send("GET", "notification/open/..%2F..").status, 404);

    Answer backfill = Send("GET", "ad/rewarded/backfill?os=android", "", token);
    const Ordered& b = backfill.Payload();
    EXPECT_EQ(b["target"]["gameId"], 2);  // the story that is not on the home page
    EXPECT_EQ(b["target"]["type"], "external");
    EXPECT_EQ(b["target"]["url"]["android"], "market://details?id=com.orvanta.stories");
    EXPECT_FALSE(b["media"]["portrait"].get<std::string>().empty());
    EXPECT_GT(b["timer"].get<int>(), 0);

    Answer english = Send("GET", "translations/i18n/files/en-US");
    EXPECT_EQ(english.json["OK"], "OK");
    Answer russian = Send("GET", "translations/i18n/files/ru-RU");
    EXPECT_EQ(russian.json["YES"], "Да");
    EXPECT_EQ(Send("GET", "translations/i18n/files/pt-BR").json["YES"], "Sim");
    // An unknown locale gets an empty JSON array and not an error envelope.
    EXPECT_EQ(Send("GET", "translations/i18n/files/xx-XX").body, "[]");

    const std::string report =
        "Server error\n\nApp Version: 1.0\n\nUser ID: 1\nUDID: device-1\nUser Token: " + token;
    // The leading slash leaves out the /api/v1/ prefix, so reports are accepted at this address as
    // well as at the prefixed one used below.
    Answer stored = Send("POST", "/logs/track/critical", Ordered{{"message", report}}.dump(), token, "");
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(stored.body.find("Server error"), std::string::npos);  // never echoed
    EXPECT_EQ(Send("POST", "logs/track/critical", Ordered{{"message", "before log-in"}}).status, 200);
    Answer reports = Admin("GET", "reports");
    ASSERT_EQ(reports.json["reports"].size(), 2u);
    const std::string kept = reports.json["reports"][0]["message"];
    EXPECT_NE(kept.find("UDID: device-1"), std::string::npos);
    // The report is kept with the device id readable but with the token taken out of its text.
    EXPECT_EQ(kept.find(token), std::string::npos);
    // The second report was sent without a token, so it is filed under player 0.
    EXPECT_EQ(reports.json["reports"][1]["player_id"], 0);
}

// A deleted account keeps its row, so that ids are never reused, but nothing that says who owned it.
TEST(DevServerPlayers, ADeletedAccountKeepsNothingOfItsOwner) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("orvanta-removed-" + std::to_string(::getpid()) + ".sqlite");
    // Clears what an earlier run with the same process id may have left, so that the table holds
    // just the one player.
    std::filesystem::remove(file);
    {
        // The block closes the player store before the same file is opened directly below.
        Players players(file, std::string(32, 'k'));
        // Gives the account a device, an ad id, an address, a password, a Facebook id and
        // balances, so that there is something to erase and the searches below mean something.
        const Player player = players.Join("device-9", 1, "android", "1.0", "adjust-9");
        players.SetEmail(player.id, "ann@example.com", "secret1");
        players.SetFacebook(player.id, "fb-9", "ann@example.com", "Ann");
        players.SetBalances(player.id, 40, 4);
        players.Remove(player.id);
    }
    {
        Database db(file);
        // Reads the row past the Players class, which shows what is really stored. The text
        // columns are joined into one string so that one search covers them all, and the two
        // balances are added: 40 + 4 before the removal.
        Statement row = db.Prepare(
            "SELECT udid || username || email || password_hash || facebook_id || apple_id || adjust_id, soft "
            "+ hard, "
            "deleted_at IS NOT NULL FROM players");
        // A row must come back: the account is emptied and marked as deleted, not dropped.
        ASSERT_TRUE(row.Step());
        EXPECT_EQ(row.Text(0).find("device-9"), std::string::npos);
        EXPECT_EQ(row.Text(0).find("ann@"), std::string::npos);
        EXPECT_EQ(row.Text(0).find("fb-9"), std::string::npos);
        EXPECT_EQ(row.Text(0).find("adjust-9"), std::string::npos);
        EXPECT_EQ(row.Int(1), 0);
        EXPECT_EQ(row.Int(2), 1);
    }
    std::filesystem::remove(file);
    // Removes the file next to the database too. For a path that does not exist, remove() just
    // returns false.
    std::filesystem::remove(file.string() + ".content-key");
}

TEST_F(DevServerApi, TheDictionaryStampIsTheNewestDictionaryAndMovesWhenOneChanges) {
    Orvanta::Testing::TempFolder dictionaries{"orvanta-dictionaries"};
    // Writes a dictionary and gives it a chosen modification time. The stream is a temporary and
    // closes at the end of its statement; if it were still open, a later flush could overwrite the
    // time set on the last line. from_sys() is needed because file times have their own clock.
    const auto write = [&](const std::string& locale, const std::string& text, std::chrono::sys_seconds at) {
        const std::filesystem::path file = dictionaries.Path() / (locale + ".json");
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        std::filesystem::last_write_time(file, std::chrono::file_clock::from_sys(at));
    };
    using std::chrono::sys_days;
    using namespace std::chrono_literals;
    const auto january = sys_days{std::chrono::year{2024} / 1 / 1} + 10h;
    write("en-US", R"({"YES": "Yes"})", january);
    // A day older than the English file, so the newest of the two gives the first stamp: 1
    // January, 10:00:00.
    write("fr-FR", R"({"YES": "Oui"})", january - 24h);
    StopServer();
    // StartServer() can fail an assertion, which ends only that function. The macro ends the test
    // as well, so it does not go on without a server.
    ASSERT_NO_FATAL_FAILURE(StartServer({.translations = dictionaries.Path()}));
    // Joins anew on each call, so the stamp is the one the server gives at that moment. The value
    // is returned as a copy, since the answer it comes from is a temporary.
    const auto stamp = [&] {
        return Send("POST", "auth/join", JoinBody("device-a"))
            .Payload()["config"]["app"]["localisationUpdatedAt"];
    };
    EXPECT_EQ(stamp(), "2024-01-01 10:00:00");

    // The French file changes: the stamp follows it, and the changed text is what is served.
    write("fr-FR", R"({"YES": "Oui !"})", january + 24h * 30 + 5s);
    // 1 January 10:00:00 plus 30 days and 5 seconds. The server has not been restarted since the
    // file changed, so it must notice the change while running.
    EXPECT_EQ(stamp(), "2024-01-31 10:00:05");
    EXPECT_EQ(Send("GET", "translations/i18n/files/fr-FR").json["YES"], "Oui !");
}

}  // namespace
}  // namespace Orvanta::DevServer::Testing
