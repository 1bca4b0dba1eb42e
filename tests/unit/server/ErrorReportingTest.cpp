/*
 * Checks the text and the request of error reports, and the question asked when the disk is nearly
 * full, over a fake client that answers 200 to everything. SetUp installs ErrorReporting with
 * functions that read the fixture's fields, so a test logs a player in or changes the free space
 * just by setting a field. The report tests then compare the "message" member of the last body
 * sent. The installation refers to the fixture's members, so TearDown removes it before they are
 * destroyed.
 */
#include <gtest/gtest.h>

#include "app/UserProfile.h"
#include "platform/System.h"
#include "platform/http/FakeClient.h"
#include "server/ErrorReporting.h"
#include "server/RestApi.h"

namespace Orvanta::Api {
namespace {

namespace Http = Platform::Http;

class ErrorReportingTest : public ::testing::Test {
protected:
    void SetUp() override {
        http.Answer([](const Http::Request&) { return true; }, {.status = 200, .body = "{}"});
        // The currentUser function gives null until a test fills in user, which is the state
        // before log-in. onReport stays empty, because these tests read the request that was sent
        // and not a collected text.
        ErrorReporting::Install(
            {.http = &http,
             .appVersion = "1.2.3",
             .deviceModel = "Test Phone",
             .osVersion = "Linux 6",
             .currentUser = [this]() -> const UserProfile* { return user ? &*user : nullptr; },
             .freeSpaceMb = [this] { return freeMb; },
             .diskDialog = &dialog,
             .quit = &quit,
             .onReport = {}});
    }
    void TearDown() override { ErrorReporting::Uninstall(); }

    // The "message" member of the last report sent.
    std::string LastMessage() {
        // No frame or poll is needed first, since a request is listed as soon as it is sent. At
        // least one report must have been sent, because back() needs a list that is not empty.
        return Json::Value::parse(http.Sent().back().body)["message"].get<std::string>();
    }

    // Records each question as "title|text" and keeps the answer function, so a test answers later
    // by calling onAnswer itself. Until a question has been asked onAnswer is empty and must not
    // be called.
    struct Dialog : DiskSpaceDialog {
        void AskYesNo(const std::string& title, const std::string& text,
                      std::function<void(int)> answer) override {
            asked.push_back(title + "|" + text);
            onAnswer = std::move(answer);
        }
        std::vector<std::string> asked;
        std::function<void(int)> onAnswer;
    };

    Http::FakeClient http;
    std::optional<UserProfile> user;
    // Free megabytes, empty when the amount is unknown. The starting value of 100 is far above the
    // amount at which the player is asked to quit.
    std::optional<int64_t> freeMb = 100;
    Dialog dialog;
    Platform::QuitRequest quit;
};

// Without a player the text stops after buildVersion, which repeats the app version. The headers
// are compared as a whole list, so an Authorization header sent before log-in would fail here.
TEST_F(ErrorReportingTest, BeforeLogInTheReportEndsWithTheBuildVersion) {
    ErrorReporting::Send("Something broke");
    ASSERT_EQ(http.Sent().size(), 1U);
    const Http::Request& r = http.Sent()[0];
    EXPECT_EQ(r.method, Http::Method::Post);
    EXPECT_EQ(r.url, RestApi::PostAPI_ReportError());
    EXPECT_EQ(r.headers, (std::vector<Http::Header>{{"Content-Type", "application/json; charset=UTF-8"}}));
    EXPECT_EQ(LastMessage(),
              "Something broke\n"
              "\n"
              "App Version: 1.2.3\n"
              "Device: Test Phone\n"
              "OS Version: Linux 6\n"
              "\n"
              "buildVersion: 1.2.3");
}

// The token itself travels in the Authorization header, while the text holds just its TokenTag.
TEST_F(ErrorReportingTest, AfterLogInTheTrailerNamesThePlayerButNotTheToken) {
    user.emplace();
    user->UserID = 77;
    user->UDID = "dev-77";
    user->AuthToken = "bearer-secret";
    ErrorReporting::Send("Oops");
    EXPECT_EQ(LastMessage(),
              "Oops\n\nApp Version: 1.2.3\nDevice: Test Phone\nOS Version: Linux 6\n\nbuildVersion: 1.2.3\n"
              "\n"
              "User ID: 77\n"
              "UDID: dev-77\n"
              "User Token: " +
                  TokenTag("bearer-secret"));
    EXPECT_EQ(http.Sent()[0].headers.back(), (Http::Header{"Authorization", "Bearer bearer-secret"}));
    // Searches the whole body and not only the message, so the token would be found in any other
    // member too.
    EXPECT_EQ(http.Sent()[0].body.find("bearer-secret"), std::string::npos);

    user->AuthToken = "";  // a profile without a token: no authorization
    ErrorReporting::Send("again");
    // Content-Type is the one header left. The "User Token" line is still written, with nothing
    // after the colon.
    EXPECT_EQ(http.Sent()[1].headers.size(), 1U);
    EXPECT_TRUE(LastMessage().ends_with("User Token: "));
}

// The password's value is replaced by three asterisks, while the other members and their order
// stay as they were. The answer's body follows "Data:" on lines of its own.
TEST_F(ErrorReportingTest, RequestReportsReadLineByLine) {
    CSRequestHelper request{.Uri = "http://h/api/x",
                            .Method = "PUT",
                            .Headers = std::nullopt,
                            .BodyString = R"({"email":"a@b","password":"hunter2"})"};
    Http::Response answer{.status = 503, .body = "<html>down</html>"};
    ErrorReporting::Send(request, &answer, "Server error");
    EXPECT_EQ(LastMessage(),
              "URL: http://h/api/x\n"
              "BODY: {\"email\":\"a@b\",\"password\":\"***\"}\n"
              "METHOD: PUT\n"
              "Status Code: 503\n"
              "Error Type: Server error\n"
              "Data: \n"
              "<html>down</html>\n"
              "\n"
              "App Version: 1.2.3\nDevice: Test Phone\nOS Version: Linux 6\n\nbuildVersion: 1.2.3");

    // With a transport error there is no status or body: the report gives 0 and "null" and adds a
    // line with the error text.
    Http::Response timedOut{.error = Http::TransportError::TimedOut, .errorText = "Timeout was reached"};
    ErrorReporting::Send(request, &timedOut, "Malformed Response = ");
    std::string text = LastMessage();
    EXPECT_NE(
        text.find("Status Code: 0\nError Type: Malformed Response = \nHTTPRequest.Exception: Timeout was "
                  "reached\nData: \nnull\n\n"),
        std::string::npos)
        << text;
}

// Tokens and passwords are masked at each depth tried here, in nested objects and inside an array.
// An empty token stays "" and does not turn into asterisks, and text that is not JSON passes
// through unchanged.
TEST_F(ErrorReportingTest, SecretsInTheAnswerAreMaskedLikeThoseOfTheRequest) {
    struct Case {
        const char* data;
        const char* line;  // what follows "Data: \n"
    } cases[] = {
        {R"({"payload":{"token":"bearer-secret","user":{"id":5}}})",
         R"({"payload":{"token":"***","user":{"id":5}}})"},
        {R"({"payload":{"message":{"code":"OK"},"data":{"user":{},"token":"bearer-secret"}}})",
         R"({"payload":{"message":{"code":"OK"},"data":{"user":{},"token":"***"}}})"},
        {R"([{"password":"bearer-secret","email":"a@b"}])", R"([{"password":"***","email":"a@b"}])"},
        {R"({"payload":{"token":""}})", R"({"payload":{"token":""}})"},
        {"<html>bearer-less</html>", "<html>bearer-less</html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        CSRequestHelper request{.Uri = "http://h/api/auth/join",
                                .Method = "POST",
                                .Headers = std::nullopt,
                                .BodyString = R"({"user":{"password":"hunter2"}})"};
        // This form takes the status and the body text separately, where the test above passed a
        // response.
        ErrorReporting::Send(request, 200, "Scripting error: x", std::string(c.data));
        const std::string text = LastMessage();
        EXPECT_NE(text.find("BODY: {\"user\":{\"password\":\"***\"}}\n"), std::string::npos) << text;
        EXPECT_NE(text.find("Data: \n" + std::string(c.line) + "\n"), std::string::npos) << text;
        // These two search the whole message, so a secret that turned up outside the BODY and Data
        // lines would be caught as well.
        EXPECT_EQ(text.find("bearer-secret"), std::string::npos);
        EXPECT_EQ(text.find("hunter2"), std::string::npos);
    }
}

// Each kind of report puts its own heading before the common trailer, so comparing the start is
// enough. A missing exception is written as "null".
TEST_F(ErrorReportingTest, FixedReportShapes) {
    ErrorReporting::SendAssetCacheError("Error loading asset: x", std::nullopt);
    EXPECT_TRUE(
        LastMessage().starts_with("Resulting Exception: \nnull\nError Type: Error loading asset: x\n\nApp"));
    ErrorReporting::SendMediationException("no fill", "rewarded");
    EXPECT_TRUE(LastMessage().starts_with(
        "***Mediation Exception***\nFailure Reason: no fill\nAd Type: rewarded\n\n"));
    ErrorReporting::SendSoftErrorInfo("AssetCache:LoadImage(III)", "bad png");
    EXPECT_TRUE(
        LastMessage().starts_with("Try/Catch error: AssetCache:LoadImage(III)\nbad png\n\nApp Version"));
    // Only builds the text and sends nothing. The comparison stops at "Stacktrace: " because the
    // trace itself differs from run to run.
    std::string info = ErrorReporting::BuildSoftError_ExceptionInfo(std::runtime_error("boom"));
    EXPECT_TRUE(info.starts_with("Exception: boom\nStacktrace: "));
}

// The limit lies between 9 and 10: with 10 megabytes free nothing is asked, with 9 the player is.
// An unknown amount does not ask and so is not treated as 0.
TEST_F(ErrorReportingTest, LowDiskAsksToQuit) {
    struct Case {
        std::optional<int64_t> free;
        bool asks;
    } cases[] = {{10, false}, {9, true}, {0, true}, {std::nullopt, false}};
    for (const Case& c : cases) {
        dialog.asked.clear();
        freeMb = c.free;
        ErrorReporting::CheckDiskIfLow();
        // In a failure message -1 means that the amount was unknown.
        EXPECT_EQ(dialog.asked.size(), c.asks ? 1U : 0U) << c.free.value_or(-1);
    }
    dialog.asked.clear();
    freeMb = 9;
    ErrorReporting::CheckDiskIfLow();
    ASSERT_EQ(dialog.asked, (std::vector<std::string>{"DISK_SPACE_ALERT_TITLE|DISK_SPACE_ALERT_TEXT"}));
    // The kept function is called twice, first with 0 to show that declining leaves the game
    // running, then with 1, which requests the quit.
    dialog.onAnswer(0);
    EXPECT_FALSE(quit.Requested());
    dialog.onAnswer(1);
    EXPECT_TRUE(quit.Requested());
}

}  // namespace
}  // namespace Orvanta::Api
