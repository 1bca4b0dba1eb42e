/*
 * Plays scripted HTTP answers in place of a network, advancing by calls to Poll rather than by
 * time. Answer adds rules; Send picks a rule at once, records the request and queues the exchange
 * with its own copy of the answer, so rules added later don't affect it. Completions run inside
 * Poll, never inside Send or Cancel. Script the answer before sending, or the request fails as a
 * refused connection.
 */
#include "platform/http/FakeClient.h"

#include <algorithm>

#include "platform/AtomicFile.h"

namespace Orvanta::Platform::Http {

void FakeClient::Answer(std::string url, FakeAnswer answer, int uses) {
    // The whole URL must be equal, query included; the lambda keeps its own copy of the string.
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
    // Newest rule first, so a later rule overrides an earlier one for the same request until its
    // uses run out. A negative count is never decremented and so never runs out; zero no longer
    // matches.
    for (auto rule = rules_.rbegin(); rule != rules_.rend(); ++rule) {
        if (rule->uses != 0 && rule->matcher(request)) {
            answer = rule->answer;
            if (rule->uses > 0) {
                --rule->uses;
            }
            break;
        }
    }
    // Copied before the request is moved into the sent list.
    std::filesystem::path bodyFileFor = request.bodyFileFor;
    sent_.push_back(std::move(request));
    const int polls = answer.pollsBeforeAnswer;
    inFlight_.push_back({id, std::move(completion), std::move(answer), polls, std::move(bodyFileFor)});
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

// As the real client does with a download: the body in a temporary file beside the target, or the exchange
// failed with the file's error.
void FakeClient::SaveBody(Response& response, const std::filesystem::path& target, std::string_view body) {
    TemporaryFile file;
    FileStatus status = file.Create(target);
    if (status) {
        status = file.Append(body);
    }
    if (status) {
        status = file.Close();
    }
    if (status) {
        response.bodyFile = file.Release();
        return;
    }
    // Takes back the status and headers Poll had already filled in, so the caller sees a failed
    // exchange.
    response.status = 0;
    response.headers.clear();
    response.error = TransportError::Other;
    response.errorText = status.message;
    response.fileError = std::move(status);
}

void FakeClient::Poll() {
    // Only what was in flight when the poll began completes in it; requests sent by completions wait.
    std::vector<RequestId> due;
    for (auto& f : inFlight_) {
        // Tested before the decrement: 0 completes in the first Poll after Send, 2 in the third.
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
        // Taken out of the list before the completion runs, since that may send or cancel and so
        // change the list.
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
            if (done.bodyFileFor.empty()) {
                response.body = done.answer.body;
            } else {
                SaveBody(response, done.bodyFileFor, done.answer.body);
            }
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
