#pragma once
// The request pipeline: every call to the game server goes through SendServerCall. The pipeline sends the
// request on the next frame, classifies the outcome, re-sends failed requests `retryDelay` seconds apart
// (at most MAX_ATTEMPTS re-sends), turns the body into the caller's record, calls the callback with it
// and the status code, and hands the answer's "callbacks" to the screen stack's queue.
//
// Callers never see transport failures: when the attempts are used up the network-error notice shows and
// the callback is not called. A 401 raises the log-out event and nothing else. Either way the request's
// `onNoAnswer` (when set) runs once, so a caller waiting for the answer learns that none will come.
//
// One instance lives in the scene ("_ClientServerManager", Engine::Singleton); its timed calls carry the
// re-sends, so destroying it ends every pending exchange without a callback. Everything runs on the main
// thread; the HTTP client's Poll() must run in the HttpCompletions phase of each frame.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/Component.h"
#include "json/Json.h"
#include "json/Record.h"
#include "platform/http/Http.h"
#include "server/CSRequestHelper.h"
#include "server/PipelineHooks.h"

namespace Orvanta::Api {

// Raised by SendServerCall for an empty method.
class InvalidOperationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
// Raised by SendServerCall for TRACE, HEAD, OPTIONS and CONNECT.
class NotImplementedError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};
// Raised by SendServerCall for a method it does not know.
class MethodFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

template <class T>
using ResponseCallback = std::function<void(const T& record, int statusCode)>;

struct ClientServerManagerServices {
    Platform::Http::Client* http = nullptr;  // required; outlives the manager
    CallbackQueue* callbackQueue = nullptr;  // the screen stack's queue; nullptr: pushed callbacks are logged
    NetworkErrorNotice* networkError = nullptr;  // the loading panel; nullptr: the notice is logged
};

class ClientServerManager final : public Engine::Cloneable<ClientServerManager> {
public:
    // The one manager, created on first use.
    static ClientServerManager& Instance();

    void Setup(ClientServerManagerServices services) { services_ = services; }
    const ClientServerManagerServices& Services() const { return services_; }

    // Validates the method (errors are raised to the caller, nothing is sent), then sends on the next
    // frame. T is std::string (the body as text) or a record declared with ORVANTA_RECORD.
    template <class T>
    void SendServerCall(CSRequestHelper request, ResponseCallback<T> responseCallback) {
        Platform::Http::Method method = CheckMethod(request.Method);
        auto exchange = std::make_shared<Exchange>();
        exchange->request = std::move(request);
        exchange->method = method;
        // The lambda belongs to the exchange, so the exchange outlives every call of it.
        exchange->parse = [callback = std::move(responseCallback), owner = exchange.get()](
                              const std::string& body, int status) {
            if constexpr (std::is_same_v<T, std::string>) {
                owner->answered = true;
                if (callback) {
                    callback(body, status);
                }
                return true;
            } else {
                static_assert(Json::Record<T>, "the answer type must be std::string or a record");
                // A body that is not JSON (or nested too deeply to handle safely) fails as a reading error:
                // the exchange is re-sent while attempts are left.
                std::string error;
                std::optional<Json::Value> parsed = Json::Parse<Json::Value>(body, &error);
                if (!parsed) {
                    throw std::invalid_argument(error);
                }
                if (parsed->is_null()) {
                    return false;
                }
                T record = Json::Read<T>(*parsed);
                owner->answered = true;
                if (callback) {
                    callback(record, status);
                }
                return true;
            }
        };
        SendCall(std::move(exchange), 0.0);
    }

    // Classifiers of a finished exchange; `response` is nullptr when no answer arrived.
    static bool IsMalformedResponse(const Platform::Http::Response* response);
    static bool IsStatusCodeToRetry(const Platform::Http::Response* response);
    static std::string RequestExceptionToString(const Platform::Http::Response& response);

    // Retry bookkeeping: with no attempts left shows the notice and returns 0; otherwise runs `retryEvent`
    // and returns the decreased counter.
    int Response_ErrorRetry(int retryCounter, const std::function<void()>& retryEvent);
    void NewNetworkError(const std::string& title, const std::string& message);

    // Exchanges started and not yet ended (waiting for an answer or for a re-send).
    size_t InFlight() const { return inFlight_; }

private:
    struct Exchange {
        CSRequestHelper request;
        Platform::Http::Method method = Platform::Http::Method::Get;
        // Turns the body into the record and calls the callback; false when the record is null.
        std::function<bool(const std::string& body, int status)> parse;
        bool answered = false;  // the callback was called
    };
    using ExchangePtr = std::shared_ptr<Exchange>;

    static Platform::Http::Method CheckMethod(const std::string& method);
    void SendCall(ExchangePtr exchange, double delay);
    void SendHttpRequest(const ExchangePtr& exchange);
    void OnCompletion(const ExchangePtr& exchange, Platform::Http::Response&& response);
    // Returns true when the request must be sent again.
    bool ParseResponseWithCallback(const ExchangePtr& exchange, const Platform::Http::Response& response);
    void Resend(const ExchangePtr& exchange);
    void QueueCallbacks(const std::string& body);
    // The exchange ends without its callback: tells the caller once.
    static void NoAnswer(const ExchangePtr& exchange);
    void End() {
        if (inFlight_ > 0) {
            --inFlight_;
        }
    }

    ClientServerManagerServices services_;
    size_t inFlight_ = 0;
};

}  // namespace Orvanta::Api
