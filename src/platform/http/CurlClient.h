#pragma once
// The HTTP client on libcurl's multi interface. One instance serves the whole run: it keeps connections
// alive between requests and bounds how many are open at once.
//
// Threads: the transfers run on a network thread of the client's own, so that receiving (and, for
// downloads with Request::bodyFileFor, writing the files) does not take the main thread's frame time.
// Every call of the interface, and every completion, happens on the thread that owns the client (the main
// thread); the two threads meet only in a queue of requests to start, one of cancels and one of finished
// exchanges, under one lock.

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
    // Cancels whatever is still pending (no completion is called) and ends the network thread.
    ~CurlClient() override;
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    RequestId Send(Request request, Completion completion) override;
    bool Cancel(RequestId id) override;
    void Poll() override;
    void DriveFrameWait(std::chrono::steady_clock::time_point deadline) override;
    size_t Pending() const override { return completions_.size(); }
    bool WaitAll(std::chrono::milliseconds timeout) override;

private:
    struct Transfer;
    using TransferPtr = std::unique_ptr<Transfer>;
    struct Waiting {
        Completion completion;
        bool onNetwork = false;  // handed to the network thread (else refused at once)
    };
    // What the two threads share, under `mutex`.
    struct Queues {
        std::mutex mutex;
        std::condition_variable finishedOne;  // told whenever `finished` grows
        std::vector<TransferPtr> toStart;     // sent, not yet taken by the network thread
        std::vector<RequestId> toCancel;      // cancelled while the network thread had them
        // Exchanges the network thread finished, in the order they finished, each with its answer made
        // and its curl handle gone. Never one that was cancelled.
        std::vector<TransferPtr> finished;
        bool stop = false;
    };

    // The network thread: starts what was sent, drops what was cancelled, drives the transfers and hands
    // over what finished, sleeping on the connections (and curl's timers) in between.
    void Run();
    // Makes the transfer's curl handle; false (with the answer made) when curl refuses it.
    bool Start(Transfer& transfer);
    // The answer of a transfer curl reported done; releases its handle.
    static void Conclude(Transfer& transfer, int curlCode);
    void Wake();
    // Takes the transfer's completion off the waiting list and runs it with the answer; nothing when the
    // request was cancelled.
    void Deliver(TransferPtr transfer);
    // Waits until `done` holds (checked under the lock) or `deadline` passes.
    template <typename Done>
    void WaitFor(std::chrono::steady_clock::time_point deadline, Done done);
    // curl's body callback; `user` is the Transfer.
    static size_t OnBody(char* data, size_t size, size_t count, void* user);

    CurlClientOptions options_;
    void* multi_ = nullptr;  // CURLM*; curl stays out of this header
    Queues queues_;
    std::thread network_;

    // The owner thread's side.
    RequestId nextId_ = 1;
    // Requests sent and neither completed nor cancelled, refused ones included.
    std::map<RequestId, Waiting> completions_;
    // Requests that failed before reaching curl; completed on the next Poll (never inside Send).
    std::vector<TransferPtr> refused_;
    size_t onNetwork_ = 0;  // requests of completions_ handed to the network thread
};

}  // namespace Orvanta::Platform::Http
