#pragma once
// The HTTP client: requests go out at once and complete later, on the main thread, from Poll(), which the
// frame loop calls once per frame; the transfers themselves may run on a thread of the client's own.
// Completions arrive in the order the exchanges finish, not the order they were sent; every exchange that
// finished since the last Poll completes in the next one. Between frames the frame loop hands the client the
// time left (DriveFrameWait), so transfers go on while the game sleeps, and the wait ends early once
// everything in flight has finished, so that the frame delivering it runs at once. TLS peer and host
// verification are always on.
//
// Client is the interface the rest of the client programs against; CurlClient (CurlClient.h) is the real
// one, FakeClient (FakeClient.h) the scriptable test double.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileStatus.h"

namespace Orvanta::Platform::Http {

enum class Method { Get, Post, Put, Delete, Patch, Head };

const char* MethodName(Method method);  // "GET", "POST", ...
// The method named by `text` in any letter case; nullopt for any other text.
std::optional<Method> ParseMethod(std::string_view text);

struct Header {
    std::string name;
    std::string value;

    bool operator==(const Header&) const = default;
};

struct Request {
    Method method = Method::Get;
    std::string url;  // absolute http:// or https:// address
    // Sent in this order. Without a "Content-Type" header a body goes out without one.
    std::vector<Header> headers;
    std::string body;  // sent for every method but GET and HEAD, also when empty
    // Time allowed to establish the connection (name lookup, TCP and TLS handshakes).
    std::chrono::milliseconds connectTimeout{60'000};
    // Time allowed for the whole exchange, the connection included; zero means no limit.
    std::chrono::milliseconds totalTimeout{300'000};
    // Downloads: when set, the body is not collected in memory but written as it arrives into a new
    // temporary file in this path's folder, named as atomic writes name theirs (platform/AtomicFile.h);
    // see Response::bodyFile. The folder must exist.
    std::filesystem::path bodyFileFor;
};

enum class TransportError {
    None,           // an HTTP answer arrived (of any status)
    ConnectFailed,  // name lookup failed, connection refused or unreachable
    TimedOut,       // the connection or the whole exchange took longer than allowed
    Tls,            // the handshake failed or the peer's certificate or host name did not verify
    Other,          // anything else: connection dropped, malformed answer, unsupported address
};

const char* TransportErrorName(TransportError error);  // "none", "connect failed", ...

// The answer to one request. The body and headers are those of the final answer after redirects.
struct Response {
    uint64_t id = 0;
    int status = 0;               // 0 when no answer arrived
    std::vector<Header> headers;  // names lower-cased, values trimmed, in arrival order; repeats kept
    std::string body;             // bytes as received (content encodings already undone)
    TransportError error = TransportError::None;
    std::string errorText;                 // the transport's text for the failure; empty when error is None
    std::chrono::milliseconds elapsed{0};  // from Send to completion, time queued for a connection included
    // With Request::bodyFileFor, once an answer arrived (of any status): the closed temporary file holding
    // its whole body (the body field stays empty), now the completion's to move over its target or remove.
    // Empty when the exchange failed; a file that could not be written fails it (error Other) with the
    // reason in fileError. A cancelled request leaves no file behind.
    std::filesystem::path bodyFile;
    FileStatus fileError;

    bool Arrived() const { return error == TransportError::None; }
    // The first value of header `name` (any letter case), or nullptr.
    const std::string* FindHeader(std::string_view name) const;
    // Every value of header `name` (any letter case), in order.
    std::vector<std::string_view> HeaderValues(std::string_view name) const;
};

// Called once, on the main thread, from Poll(). Not called for a cancelled request. A completion may send
// and cancel requests, but must not destroy the client that calls it.
using Completion = std::function<void(Response&&)>;

// Identifies a request for Cancel. Ids are never reused, so a stale id is harmless.
using RequestId = uint64_t;

class Client {
public:
    virtual ~Client() = default;

    // Starts a request; the completion comes from a later Poll(), never from inside Send.
    virtual RequestId Send(Request request, Completion completion) = 0;
    // Stops a request that has not completed; its completion is never called. False for an id that is
    // unknown, finished or already cancelled.
    virtual bool Cancel(RequestId id) = 0;
    // Delivers the completions of the exchanges that finished, without blocking.
    virtual void Poll() = 0;
    // Between frames: returns at `deadline`, the transfers going on meanwhile (the real client's run on its
    // own thread all the time). Calls no completion: what finished meanwhile completes in the next Poll().
    // This base version only sleeps.
    virtual void DriveUntil(std::chrono::steady_clock::time_point deadline);
    // The frame loop's wait: as DriveUntil, but it also returns as soon as every request sent has finished
    // (their completions then wait for the next Poll, which the next frame, run at once, calls). With
    // nothing pending, or while any transfer still goes on, it lasts until `deadline`: an idle game waits
    // the whole frame. Calls no completion. This base version only sleeps.
    virtual void DriveFrameWait(std::chrono::steady_clock::time_point deadline);
    // Requests sent and neither completed nor cancelled.
    virtual size_t Pending() const = 0;

    // For tools and tests: polls until nothing is pending or `timeout` has passed. True when nothing is
    // pending at the end.
    virtual bool WaitAll(std::chrono::milliseconds timeout) = 0;
};

// Lower-cases an ASCII header name.
std::string LowerName(std::string_view name);

}  // namespace Orvanta::Platform::Http
