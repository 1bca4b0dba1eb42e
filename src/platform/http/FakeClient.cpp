#include "platform/http/FakeClient.h"

#include <algorithm>

namespace Orvanta::Platform::Http {

void FakeClient::Answer(std::string url, FakeAnswer answer, int uses) {
    Answer([url = std::move(url)](const Request& r) { return r.url == url; }, std::move(answer), uses);
}

void FakeClient::Answer(Matcher matcher, FakeAnswer answer, int uses) {
    rules_.push_back({std::move(matcher), std::move(answer), uses});
}

RequestId FakeClient::Send(Request request, Completion completion) {
    const RequestId id = nextId_++;
    FakeAnswer answer;
    answer.status = 0;
    answer.headers.clear();
    answer.error = TransportError::ConnectFailed;
    answer.errorText = "no scripted answer for " + request.url;
    for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
        if (rule->uses != 0 && rule->matcher(request)) {
            answer = rule->answer;
            if (rule->uses > 0) {
                --rule->uses;
            }
            break;
        }
    }
    sent_.push_back(std::move(request));
    inFlight_.push_back({id, std::move(completion), std::move(answer), 0});
    inFlight_.back().pollsLeft = inFlight_.back().answer.pollsBeforeAnswer;
    return id;
}

bool FakeClient::Cancel(RequestId id) {
    auto it =
        std::find_if(inFlight_.begin(), inFlight_.end(), [id](const InFlight& f) { return f.id == id; });
    if (it == inFlight_.end()) {
        return false;
    }
    inFlight_.erase(it);
    return true;
}

void FakeClient::Poll() {
    // Only what was in flight when the poll began completes in it; requests sent by completions wait.
    std::vector<RequestId> due;
    for (auto& f : inFlight_) {
        if (f.pollsLeft-- <= 0) {
            due.push_back(f.id);
        }
    }
    for (RequestId id : due) {
        auto it =
            std::find_if(inFlight_.begin(), inFlight_.end(), [id](const InFlight& f) { return f.id == id; });
        if (it == inFlight_.end()) {
            continue;  // cancelled by an earlier completion
        }
        InFlight done = std::move(*it);
        inFlight_.erase(it);
        Response response;
        response.id = done.id;
        response.error = done.answer.error;
        response.errorText = done.answer.errorText;
        if (done.answer.error == TransportError::None) {
            response.status = done.answer.status;
            for (const auto& header : done.answer.headers) {
                response.headers.push_back({LowerName(header.name), header.value});
            }
            response.body = done.answer.body;
        }
        if (done.completion) {
            done.completion(std::move(response));
        }
    }
}

bool FakeClient::WaitAll(std::chrono::milliseconds /*timeout*/) {
    // Answers depend on polls, not on time: poll until the script is exhausted (bounded for a stuck script).
    for (int i = 0; i < 10'000 && !inFlight_.empty(); ++i) {
        Poll();
    }
    return inFlight_.empty();
}

}  // namespace Orvanta::Platform::Http
