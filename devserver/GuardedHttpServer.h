#pragma once
// The HTTP server under the reference server, kept usable when some clients are slow or greedy. The
// library's own read time-out applies to each read, so a client that sends a byte a second would hold a
// worker for as long as it likes; here each request's headers and body have a deadline of their own, an
// address holds at most ConnectionLimits::perPeer connections, and the worker pool is sized so that a few
// clients at their limit leave workers for everyone else. Over its deadline or its cap a connection is
// closed (the latter with a 503 answer) and one warning line is logged, with the address only.
// Connections are kept alive for ConnectionLimits::keepAliveRequests requests and send without delay
// (TCP_NODELAY): an answer goes out as headers and body, and the body must not wait for the client to
// acknowledge the headers. Bind listens with room for a burst of clients connecting at once.

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "devserver/DevServer.h"

namespace Orvanta::DevServer {

// The numeric address ("127.0.0.1", "::1") and the port of a socket address; "" and 0 for other families.
void SocketAddress(const sockaddr_storage& address, std::string& ip, int& port);

class GuardedHttpServer : public httplib::Server {
public:
    // Sets the limits and the pool; before listening. `refusal` is the JSON body of the 503 answer.
    void Guard(const ConnectionLimits& limits, std::string refusal);

    // The pool's size for these limits.
    static int Workers(const ConnectionLimits& limits);

    // Binds to `host` and `port` (0 = any free port), after Guard; the port, or -1 when it cannot.
    int Bind(const std::string& host, int port);

private:
    bool process_and_close_socket(socket_t sock) override;
    bool TakeSlot(const std::string& peer);
    void ReleaseSlot(const std::string& peer);
    void Refuse(socket_t sock) const;

    ConnectionLimits limits_;
    std::string refusal_;
    std::mutex peersMutex_;
    std::unordered_map<std::string, int> peers_;  // open connections by address
    std::atomic<int> queued_{0};                  // accepted connections waiting for a worker
};

}  // namespace Orvanta::DevServer
