#pragma once
// A scriptable HTTP client for tests of the code above the transport (the request pipeline, the asset
// cache): it records every request and answers from a script, on Poll(), like the real client.
//
//   Http::FakeClient http;
//   http.Answer("https://api.example/auth/join", {.status = 200, .body = R"({"payload":{}})"});
//   http.Answer([](const Http::Request& r) { return r.method == Http::Method::Post; }, {.status = 503});
//
// A request is answered by the newest matching rule; without one it fails as ConnectFailed. A rule may be
// limited to a number of uses, and an answer may be held back for a number of polls (a slow server).

#include <deque>
#include <functional>
#include <optional>

#include "platform/http/Http.h"

namespace Orvanta::Platform::Http {

struct FakeAnswer {
    int status = 200;
    std::vector<Header> headers{{"content-type", "application/json"}};
    std::string body;
    TransportError error = TransportError::None;  // when set, no answer arrives (status 0, no body)
    std::string errorText;
    int pollsBeforeAnswer = 0;  // polls that pass before the completion is delivered
};

class FakeClient final : public Client {
public:
    using Matcher = std::function<bool(const Request&)>;

    // Answers requests to exactly `url` (any method). `uses` limits how often; -1 for always.
    void Answer(std::string url, FakeAnswer answer, int uses = -1);
    void Answer(Matcher matcher, FakeAnswer answer, int uses = -1);
    void ClearAnswers() { rules_.clear(); }

    RequestId Send(Request request, Completion completion) override;
    bool Cancel(RequestId id) override;
    void Poll() override;
    size_t Pending() const override { return inFlight_.size(); }
    bool WaitAll(std::chrono::milliseconds timeout) override;

    // Every request sent, in order (cancelled ones too).
    const std::vector<Request>& Sent() const { return sent_; }
    void ClearSent() { sent_.clear(); }

private:
    struct Rule {
        Matcher matcher;
        FakeAnswer answer;
        int uses;
    };
    struct InFlight {
        RequestId id;
        Completion completion;
        FakeAnswer answer;
        int pollsLeft;
        std::filesystem::path bodyFileFor;
    };

    static void SaveBody(Response& response, const std::filesystem::path& target, std::string_view body);

    std::vector<Rule> rules_;
    std::vector<Request> sent_;
    std::deque<InFlight> inFlight_;
    RequestId nextId_ = 1;
};

}  // namespace Orvanta::Platform::Http
