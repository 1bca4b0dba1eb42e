#pragma once
// The HTTP client on libcurl's multi interface. One instance serves the whole run: it keeps connections
// alive between requests and bounds how many are open at once. Single-threaded: every call, and every
// completion, happens on the thread that owns it (the main thread).
//
// Downloads go through the same client with the body collected in memory; the caller writes it where it
// belongs (through DataFolder, atomically).

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/http/Http.h"

namespace Orvanta::Platform::Http {

struct CurlClientOptions {
    long maxConnectionsPerHost = 6;  // concurrent connections to one host; further requests queue
    long maxConnectionsTotal = 24;   // concurrent connections overall
    std::string userAgent = "Orvanta/" ORVANTA_APP_VERSION;
    // Certificate authorities to trust instead of the system's (a test's own authority, a pinned bundle).
    // Verification itself cannot be switched off.
    std::string caBundle;
    int maxRedirects = 5;  // redirects followed, http and https only
};

class CurlClient final : public Client {
public:
    explicit CurlClient(CurlClientOptions options = {});
    // Cancels whatever is still pending; no completion is called.
    ~CurlClient() override;
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    RequestId Send(Request request, Completion completion) override;
    bool Cancel(RequestId id) override;
    void Poll() override;
    void DriveUntil(std::chrono::steady_clock::time_point deadline) override;
    void DriveFrameWait(std::chrono::steady_clock::time_point deadline) override;
    size_t Pending() const override;
    bool WaitAll(std::chrono::milliseconds timeout) override;

private:
    struct Transfer;
    struct Finished {
        RequestId id;
        int curlCode;
    };
    enum class Until { Deadline, SomethingFinished, EverythingFinished };

    // Sleeps on the transfers' connections (and curl's timers) until `deadline`, driving them whenever
    // they have something to do; with SomethingFinished it returns as soon as a completion is due, with
    // EverythingFinished once every pending request's completion is due (never while nothing is pending).
    void Drive(std::chrono::steady_clock::time_point deadline, Until until);
    // One non-blocking step of every transfer; what finished joins finished_.
    void Perform();
    void Finish(std::unique_ptr<Transfer> transfer, int curlCode);
    // curl's body callback; `user` is the Transfer.
    static size_t OnBody(char* data, size_t size, size_t count, void* user);

    CurlClientOptions options_;
    void* multi_ = nullptr;  // CURLM*; curl stays out of this header
    RequestId nextId_ = 1;
    std::map<RequestId, std::unique_ptr<Transfer>> transfers_;
    // Requests that failed before reaching curl; completed on the next Poll (never inside Send).
    std::map<RequestId, std::unique_ptr<Transfer>> refused_;
    std::map<RequestId, std::unique_ptr<Transfer>> delivering_;  // refusals whose completions run now
    // Transfers curl reported done, in the order they finished, not yet completed. By id: a transfer
    // cancelled meanwhile is simply no longer found (its handle may even be reused by then).
    std::deque<Finished> finished_;
};

}  // namespace Orvanta::Platform::Http
