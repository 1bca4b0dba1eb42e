/*
 * Runs a Server inside the test process and sends it requests through a cpp-httplib client.
 * StartServer comes before any request, because the client is built from the port the server was
 * given. SetUp calls it with default options, and a test class that needs its own limits overrides
 * SetUp and calls it itself. Each request goes through the raw Send, which packs the result into
 * an Answer. Join keeps the user id that SetBalance later puts in its path.
 */
#pragma once
// Starts the reference server on a free loopback port for each test and talks to it with a plain client.

#include <gtest/gtest.h>
#include <httplib.h>

#include <concepts>
#include <optional>
#include <string>

#include "devserver/DevServer.h"
#include "json/Json.h"

namespace Orvanta::DevServer::Testing {

using Json::Ordered;

struct Answer {
    int status = 0;  // 0 = no answer (connection failed or dropped)
    std::string body;
    httplib::Headers headers;
    Ordered json;  // null when the body is not JSON

    // Gives a copy, so callers may index it with [] and leave json untouched; without a "payload"
    // key it is a default-constructed value.
    Ordered Payload() const {
        const auto* payload = Json::Find(json, "payload");
        return payload ? *payload : Ordered();
    }
    // Follows errors, messages, first element, "code". A missing key on the way to messages, or
    // messages that is empty or no array, gives an empty string.
    std::string FirstErrorCode() const {
        const auto* errors = Json::Find(json, "errors");
        const auto* messages = errors ? Json::Find(*errors, "messages") : nullptr;
        return messages && messages->is_array() && !messages->empty()
                   ? Json::ReadTextOr(messages->front(), "code")
                   : std::string();
    }
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer(); }

    void StartServer(Options options = {}) {
        // Forced on whatever the caller passed, since Admin() and SetBalance() use the /admin/
        // routes.
        options.admin = true;
        server_ = std::make_unique<Server>(options);
        std::string error;
        ASSERT_TRUE(server_->Start(&error)) << error;
        client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
        // A server that stops answering ends the request with status 0 after ten seconds instead
        // of hanging the test.
        client_->set_read_timeout(10, 0);
    }

    void StopServer() {
        client_.reset();
        server_.reset();
    }

    // method, a path under the API base ("auth/join"), the raw body, the token ("" = no Authorization)
    Answer Send(const std::string& method, const std::string& path, const std::string& body = {},
                const std::string& token = {}, const std::string& prefix = "/api/v1/") {
        httplib::Headers headers;
        if (!token.empty()) {
            headers.emplace("Authorization", "Bearer " + token);
        }
        // "auth/join" becomes "/api/v1/auth/join", while a path such as "/admin/requests" goes out
        // as it is and prefix is ignored.
        const std::string target = path.starts_with("/") ? path : prefix + path;
        const char* type = "application/json; charset=UTF-8";
        httplib::Result result{nullptr, httplib::Error::Unknown};
        if (method == "GET") {
            result = client_->Get(target, headers);
        } else if (method == "POST") {
            result = client_->Post(target, headers, body, type);
        } else if (method == "PUT") {
            result = client_->Put(target, headers, body, type);
        } else {
            result = client_->Delete(target, headers, body, type);
        }
        Answer answer;
        if (!result) {
            return answer;
        }
        answer.status = result->status;
        answer.body = result->body;
        answer.headers = result->headers;
        if (auto parsed = Json::Parse<Ordered>(result->body)) {
            answer.json = std::move(*parsed);
        }
        return answer;
    }
    // The constraint admits only a real Ordered. Without it a string literal would match here
    // exactly, ahead of the raw overload that needs a conversion, and fail on dump().
    template <class J>
    requires std::same_as<J, Ordered> Answer Send(const std::string& method, const std::string& path,
                                                  const J& body, const std::string& token = {}) {
        return Send(method, path, body.dump(), token);
    }
    Answer Admin(const std::string& method, const std::string& path,
                 const Ordered& body = Ordered::object()) {
        return Send(method, "/admin/" + path, body.dump());
    }

    Ordered JoinBody(const std::string& udid) const {
        return Ordered{{"udid", udid}, {"language_id", 1}, {"platform", "android"},
                       {"gameId", ""}, {"adjust_id", ""},  {"app_version", "1.0.0"}};
    }
    // Logs a device in and returns its token.
    std::string Join(const std::string& udid = "device-1") {
        Answer answer = Send("POST", "auth/join", JoinBody(udid));
        EXPECT_EQ(answer.status, 200) << answer.body;
        // Another Join replaces the id, so SetBalance acts on the device that joined last.
        userId_ = Json::ReadInt64(answer.Payload()["user"], "id");
        return Json::ReadTextOr(answer.Payload(), "token");
    }
    int64_t Hard(const Answer& answer) const {
        return Json::ReadInt64(answer.Payload()["user"], "hard_currency");
    }
    int64_t Soft(const Answer& answer) const {
        return Json::ReadInt64(answer.Payload()["user"], "soft_currency");
    }
    void SetBalance(int64_t soft, int64_t hard) {
        ASSERT_EQ(
            Admin("POST", "players/" + std::to_string(userId_) + "/balance", {{"soft", soft}, {"hard", hard}})
                .status,
            200);
    }

    // Declared before client_, so it is destroyed after it, the same order StopServer keeps.
    std::unique_ptr<Server> server_;
    std::unique_ptr<httplib::Client> client_;
    int64_t userId_ = 0;
};

}  // namespace Orvanta::DevServer::Testing
