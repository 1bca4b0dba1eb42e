/*
 * Carries one shared exchange through timer, HTTP client and classification until it ends.
 * SendCall schedules an attempt, SendHttpRequest makes it, and OnCompletion either reads the
 * answer into the caller's callback, schedules another attempt or ends with NoAnswer. Lost
 * answers, bad statuses and unreadable bodies all draw on the same retryCounter, kept in the
 * exchange, so mixed failures do not add attempts. inFlight_ rises with each scheduled attempt and
 * falls when that attempt finishes.
 */
#include "server/ClientServerManager.h"

#include <algorithm>
#include <typeinfo>

#include "app/ActionEvents.h"
#include "app/Config.h"
#include "app/StackTrace.h"
#include "content/Utils.h"
#include "engine/Singleton.h"
#include "engine/Timers.h"
#include "json/Log.h"
#include "server/ErrorReporting.h"

namespace Orvanta::Api {
namespace Http = Platform::Http;
namespace {

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// A FormatError falls back to five seconds, so that a bad setting does not stop the re-send; other
// exceptions pass through.
float RetryDelay() {
    try {
        return Config::GetFloat("retryDelay");
    } catch (const FormatError&) {
        return 5.0F;
    }
}

// Retryable asks for another attempt while some are left; Fatal goes straight to the report and
// the notice.
enum class Failure { None, Retryable, Fatal };

}  // namespace

ClientServerManager& ClientServerManager::Instance() {
    return Engine::Singleton<ClientServerManager>::Instance();
}

Http::Method ClientServerManager::CheckMethod(const std::string& method) {
    if (method.empty()) {
        Log::Error("Request Method should not be NULL!!!");
        throw InvalidOperationError("Request Method should not be NULL!!!");
    }
    std::string upper(method);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper == "GET") {
        return Http::Method::Get;
    }
    if (upper == "POST") {
        return Http::Method::Post;
    }
    if (upper == "PUT") {
        return Http::Method::Put;
    }
    if (upper == "DELETE") {
        return Http::Method::Delete;
    }
    // Methods that HTTP knows but this pipeline does not carry get their own error type. "get" is
    // accepted as GET, while "PATCH" is in neither group and ends in MethodFormatError.
    if (upper == "TRACE" || upper == "HEAD" || upper == "OPTIONS" || upper == "CONNECT") {
        throw NotImplementedError("Specified Method not Supported!!!");
    }
    throw MethodFormatError("Unidentified Request Method!!!");
}

// Used for first sends and re-sends alike. Even a delay of 0 goes through the timer, so a caller's
// callback cannot run inside its own SendServerCall. The timed call shares ownership of the
// exchange, which keeps it alive while it waits.
void ClientServerManager::SendCall(ExchangePtr exchange, double delay) {
    ++inFlight_;
    Engine::Handle<ClientServerManager> self(this);
    Engine::Invoke(this, delay, [self, exchange = std::move(exchange)] {
        if (ClientServerManager* manager = self.Get()) {
            manager->SendHttpRequest(exchange);
        }
    });
}

// Builds a new HTTP request for each attempt by copying from the exchange, which must stay whole
// for a later re-send.
void ClientServerManager::SendHttpRequest(const ExchangePtr& exchange) {
    const CSRequestHelper& r = exchange->request;
    Http::Request request;
    request.method = exchange->method;
    request.url = r.Uri;
    if (r.Headers) {
        for (const auto& [name, value] : *r.Headers) {
            request.headers.push_back({name, value});
        }
    }
    if (exchange->method != Http::Method::Get) {
        request.body = r.BodyString;
        request.headers.push_back({"Content-Type", "application/json; charset=UTF-8"});
    }
    // The HTTP client keeps no response cache and always verifies the peer and host name.
    request.connectTimeout = std::chrono::seconds(std::max(1, r.Timeout));
    // The whole exchange gets twice the connection time: 60 gives 60 and 120 seconds. Zero or a
    // negative value is raised to 1, giving 1 and 2.
    request.totalTimeout = std::chrono::seconds(std::max(1, r.Timeout) * 2);
    // Waiting would not bring a client, so this ends at once, with no re-send and no notice; the
    // caller still hears of it through onNoAnswer.
    if (services_.http == nullptr) {
        Log::Error("ClientServerManager has no HTTP client; request to {} not sent", r.Uri);
        End();
        NoAnswer(exchange);
        return;
    }
    Engine::Handle<ClientServerManager> self(this);
    services_.http->Send(std::move(request), [self, exchange](Http::Response&& response) {
        if (ClientServerManager* manager = self.Get()) {
            // The attempt is counted out first, so InFlight() read inside the caller's callback no
            // longer includes it, and a re-send counts itself in again.
            manager->End();
            manager->OnCompletion(exchange, std::move(response));
        }
    });
}

// OnCompletion asks this before it looks at the status, so an answer with no content type or no
// body is treated as failed whatever its status is.
bool ClientServerManager::IsMalformedResponse(const Http::Response* response) {
    if (response == nullptr) {
        return true;
    }
    std::vector<std::string_view> types = response->HeaderValues("content-type");
    if (types.empty()) {
        return true;
    }
    std::string body = Helpers::Utils::ToLowerAscii(response->body);
    if (body.empty()) {
        return true;
    }
    bool json =
        std::any_of(types.begin(), types.end(), [](std::string_view t) { return t == "application/json"; });
    // A JSON content type settles it. Otherwise all three markers must appear in the lower-cased
    // body, so an ordinary HTML error page is not malformed and goes on to the status check.
    return !json && Contains(body, "<html") && Contains(body, "<iframe") && Contains(body, "miner");
}

bool ClientServerManager::IsStatusCodeToRetry(const Http::Response* response) {
    if (response == nullptr) {
        return true;
    }
    int status = response->status;
    if (status >= 500 || status == 403 || status == 404 || status == 405) {
        return true;
    }
    const std::string& body = response->body;
    // A 400 is normally the game server's own answer and belongs to the caller. Only an HTML page
    // that names cloudflare, the proxy in front, is worth another try. The match is
    // case-sensitive, unlike the one for malformed bodies.
    return status == 400 && Contains(body, "<html") && Contains(body, "cloudflare") && Contains(body, "400");
}

std::string ClientServerManager::RequestExceptionToString(const Http::Response& response) {
    return response.Arrived() ? std::string() : response.errorText;
}

// The caller must store the result. From 3 it runs the event and returns 2; from 0 it shows the
// notice and returns 0. Running the event before the counter drops is harmless with Resend, which
// only schedules the next attempt.
int ClientServerManager::Response_ErrorRetry(int retryCounter, const std::function<void()>& retryEvent) {
    if (retryCounter <= 0) {
        NewNetworkError("", "");
        return 0;
    }
    retryEvent();
    Log::Info("Retrying... {}", retryCounter - 1);
    return retryCounter - 1;
}

void ClientServerManager::NewNetworkError(const std::string& title, const std::string& message) {
    if (services_.networkError != nullptr) {
        services_.networkError->NewNetworkError(title, message);
    } else {
        Log::Warning("Network error notice (no loading panel connected)");
    }
}

void ClientServerManager::Resend(const ExchangePtr& exchange) {
    Log::Info("Retrying.. => {}", exchange->request.Uri);
    SendCall(exchange, RetryDelay());
}

void ClientServerManager::OnCompletion(const ExchangePtr& exchange, Http::Response&& response) {
    CSRequestHelper& request = exchange->request;
    const Http::Response* answer = response.Arrived() ? &response : nullptr;

    // A failed exchange: no answer, or one that cannot be what the server sends.
    bool malformed = IsMalformedResponse(answer);
    if (malformed || answer == nullptr) {
        // With MAX_ATTEMPTS at 5 a request goes out at most six times: the first send and five
        // re-sends. The sixth failure finds the counter at 0 and ends the exchange.
        if (request.retryCounter > 0) {
            --request.retryCounter;
            Resend(exchange);
        } else {
            if (malformed) {
                // Passes the response itself, not `answer`: a missing answer also counts as
                // malformed, and `answer` is then null.
                ErrorReporting::Send(request, &response, "Malformed Response = ");
            }
            NewNetworkError("", "");
            NoAnswer(exchange);
        }
        return;
    }

    if (IsStatusCodeToRetry(answer)) {
        // Reported on the last failure only; earlier ones are just re-sent.
        if (request.retryCounter <= 0) {
            ErrorReporting::Send(request, answer, "Server error");
        }
        // Noted before the counter is overwritten. At 1 the request is re-sent and the counter
        // becomes 0; testing the counter afterwards would run onNoAnswer while that re-send is
        // still waiting.
        const bool resent = request.retryCounter > 0;
        request.retryCounter =
            Response_ErrorRetry(request.retryCounter, [this, &exchange] { Resend(exchange); });
        if (!resent) {
            NoAnswer(exchange);
        }
        return;
    }

    // Sending again would not help a player who is not authorized, so a 401 uses no attempts and
    // shows no network notice.
    if (answer->status == 401) {
        ActionEvents::LogoutPlayer();
        NoAnswer(exchange);
        return;
    }

    // True is returned only while retryCounter is above 0, so the decrement cannot take it below
    // zero. When `answered` is set the callback has been called, and onNoAnswer must not run as
    // well.
    if (ParseResponseWithCallback(exchange, *answer)) {
        --request.retryCounter;
        Resend(exchange);
    } else if (!exchange->answered) {
        NoAnswer(exchange);
    }
}

void ClientServerManager::NoAnswer(const ExchangePtr& exchange) {
    std::function<void()> tell = std::move(exchange->request.onNoAnswer);
    // A moved-from std::function is in an unspecified state, so it is cleared explicitly. Emptying
    // it before the call keeps the handler to one run, even if the handler leads back here.
    exchange->request.onNoAnswer = nullptr;
    if (!tell) {
        return;
    }
    try {
        tell();
    } catch (const std::exception& e) {
        Log::Error("ClientServerManager: a no-answer handler failed: {}", e.what());
    }
}

bool ClientServerManager::ParseResponseWithCallback(const ExchangePtr& exchange,
                                                    const Http::Response& response) {
    CSRequestHelper& request = exchange->request;
    Failure failure = Failure::None;
    std::string message;
    try {
        // False means the body was JSON null: there is no record to pass on, so the callback is
        // skipped and OnCompletion runs onNoAnswer. The try block also covers the caller's
        // callback, which parse runs itself.
        if (!exchange->parse(response.body, response.status)) {
            Log::Info("Succeeded => {}", request.Uri);
            return false;
        }
    } catch (const nlohmann::json::exception& e) {
        failure = Failure::Retryable;
        message = e.what();
    } catch (const std::invalid_argument& e) {
        failure = Failure::Retryable;
        message = e.what();
    } catch (const std::exception& e) {
        // A failure of the most general kind counts as a reading failure; any specific kind does not.
        const std::type_info& type = typeid(e);
        failure = (type == typeid(std::exception) || type == typeid(std::runtime_error)) ? Failure::Retryable
                                                                                         : Failure::Fatal;
        message = e.what();
    } catch (...) {
        failure = Failure::Fatal;
        message = "unknown error";
    }

    if (failure == Failure::None) {
        // Queued after the caller's callback has returned, so the caller has handled its record
        // before the pushed callbacks join the queue.
        QueueCallbacks(response.body);
        Log::Info("Succeeded => {}", request.Uri);
        return false;
    }
    // Only asks for the re-send; OnCompletion lowers the counter and schedules it. No report or
    // notice is made while attempts remain.
    if (failure == Failure::Retryable && request.retryCounter > 0) {
        return true;
    }
    std::string trace = Helpers::CurrentStackTrace();
    Log::Error("ClientServerManager error: {}\nStacktrace: {}", message, trace);
    ErrorReporting::Send(request, response.status, "Scripting error: " + message + "\nStack trace" + trace,
                         response.body);
    NewNetworkError("", "");
    return false;
}

// Parses the body a second time, as the caller's type may be plain text or a record without the
// "callbacks" member.
void ClientServerManager::QueueCallbacks(const std::string& body) {
    try {
        auto parsed = Json::Parse<Json::Value>(body);
        // Not an error: a caller that asked for std::string may receive text that is not JSON.
        if (!parsed) {
            return;
        }
        auto envelope = Json::Read<BaseRootObject>(*parsed);
        if (!envelope.callbacks) {
            return;
        }
        if (services_.callbackQueue != nullptr) {
            services_.callbackQueue->AddCallbackList(*envelope.callbacks);
        } else if (!envelope.callbacks->empty()) {
            Log::Warning("{} server callbacks received with no screen stack connected",
                         envelope.callbacks->size());
        }
    } catch (const std::exception& e) {
        // The caller already has its answer, so trouble here is logged and does not fail or
        // re-send the exchange.
        Log::Warning("Server callbacks not queued: {}", e.what());
    }
}

}  // namespace Orvanta::Api
