#include "devserver/GuardedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>

#include "json/Log.h"

namespace Orvanta::DevServer {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the server is stopping.
constexpr auto kStopCheck = std::chrono::milliseconds(100);
// How long a connection may stay idle between requests while another connection waits for a worker.
constexpr auto kIdleWhenBusy = std::chrono::seconds(1);

// The library's pool, counting the connections that wait for a worker.
class CountingPool final : public httplib::TaskQueue {
public:
    CountingPool(size_t workers, std::atomic<int>& queued) : pool_(workers), queued_(queued) {}

    void enqueue(std::function<void()> fn) override {
        ++queued_;
        pool_.enqueue([this, fn = std::move(fn)] {
            --queued_;
            fn();
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    std::atomic<int>& queued_;
};

// The stream of one connection. Reads end at the deadline of the part of the request being read (see
// StartPart) as well as at the per-read time-out, and give up when the server stops.
class DeadlineStream final : public httplib::Stream {
public:
    DeadlineStream(socket_t sock, const std::atomic<socket_t>& listening, Clock::duration readTimeout,
                   Clock::duration writeTimeout)
        : sock_(sock), listening_(listening), readTimeout_(readTimeout), writeTimeout_(writeTimeout) {}

    bool is_readable() const override { return Buffered() || Readable(); }
    bool is_writable() const override { return Wait(POLLOUT, Clock::now() + writeTimeout_, false); }

    ssize_t read(char* ptr, size_t size) override {
        if (!Buffered()) {
            if (!Readable()) {
                overran_ = overran_ || Clock::now() >= deadline_;
                return -1;
            }
            const ssize_t n = Receive(buffer_.data(), buffer_.size());
            if (n <= 0) {
                return n;
            }
            begin_ = 0;
            end_ = static_cast<size_t>(n);
        }
        const size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_.data() + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!is_writable()) {
            return -1;
        }
        ssize_t n = 0;
        do {
            n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            SocketAddress(address, ip, port);
        }
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t size = sizeof address;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            SocketAddress(address, ip, port);
        }
    }
    socket_t socket() const override { return sock_; }

    // Waits up to `idle` for the first byte of the next request, and only up to `whenBusy` while other
    // connections are `waiting` for a worker; false when none came or the server stops.
    bool NextRequest(Clock::duration idle, Clock::duration whenBusy, const std::atomic<int>& waiting) const {
        if (Buffered()) {
            return true;
        }
        const auto end = Clock::now() + idle;
        if (Wait(POLLIN, Clock::now() + std::min(idle, whenBusy), true)) {
            return true;
        }
        while (listening_ != INVALID_SOCKET && Clock::now() < end && waiting == 0) {
            if (Wait(POLLIN, std::min(end, Clock::now() + kStopCheck), true)) {
                return true;
            }
        }
        return false;
    }
    // From now on reads belong to `part` of the request ("headers", "body"), which must arrive within
    // `allowed`.
    void StartPart(const char* part, Clock::duration allowed) {
        part_ = part;
        allowed_ = allowed;
        deadline_ = Clock::now() + allowed;
    }
    // Set when a read gave up at the deadline; the part and the time it was allowed.
    bool Overran() const { return overran_; }
    const char* Part() const { return part_; }
    Clock::duration Allowed() const { return allowed_; }

private:
    bool Buffered() const { return begin_ < end_; }
    bool Readable() const { return Wait(POLLIN, std::min(deadline_, Clock::now() + readTimeout_), true); }

    // Waits for `events` until `until`; true when they came. Waits in short steps so that a stopping server
    // is noticed when `stoppable`.
    bool Wait(short events, Clock::time_point until, bool stoppable) const {
        for (;;) {
            const auto now = Clock::now();
            if (now >= until || (stoppable && listening_ == INVALID_SOCKET)) {
                return false;
            }
            const auto step = std::min<Clock::duration>(until - now, kStopCheck);
            pollfd wait{sock_, events, 0};
            const int ready = ::poll(
                &wait, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(step).count()));
            if (ready > 0) {
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                return false;
            }
        }
    }

    ssize_t Receive(char* ptr, size_t size) const {
        ssize_t n = 0;
        do {
            n = ::recv(sock_, ptr, size, 0);
        } while (n < 0 && errno == EINTR);
        return n;
    }

    socket_t sock_;
    const std::atomic<socket_t>& listening_;
    Clock::duration readTimeout_;
    Clock::duration writeTimeout_;
    Clock::time_point deadline_ = Clock::time_point::max();
    const char* part_ = "headers";
    Clock::duration allowed_{};
    bool overran_ = false;
    std::array<char, 4096> buffer_{};
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace

void SocketAddress(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    ip.clear();
    port = 0;
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ip = inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text) != nullptr ? text : "";
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ip = inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text) != nullptr ? text : "";
        port = ntohs(v6.sin6_port);
    }
}

int GuardedHttpServer::Workers(const ConnectionLimits& limits) {
    return limits.workers > 0 ? limits.workers : 4 * limits.perPeer;
}

void GuardedHttpServer::Guard(const ConnectionLimits& limits, std::string refusal) {
    limits_ = limits;
    refusal_ = std::move(refusal);
    const auto workers = static_cast<size_t>(Workers(limits));
    new_task_queue = [this, workers] { return new CountingPool(workers, queued_); };
    set_keep_alive_max_count(static_cast<size_t>(limits.keepAliveRequests));
}

int GuardedHttpServer::Bind(const std::string& host, int port) {
    const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
    // The library listens with a backlog of 5: of a burst of clients connecting at once, the rest would be
    // dropped and connect only when they try again a second later. Listening again raises the backlog.
    if (bound > 0) {
        (void)::listen(svr_sock_, SOMAXCONN);
    }
    return bound;
}

bool GuardedHttpServer::TakeSlot(const std::string& peer) {
    std::lock_guard lock(peersMutex_);
    int& open = peers_[peer];
    if (open >= limits_.perPeer) {
        if (open == 0) {
            peers_.erase(peer);
        }
        return false;
    }
    ++open;
    return true;
}

void GuardedHttpServer::ReleaseSlot(const std::string& peer) {
    std::lock_guard lock(peersMutex_);
    auto it = peers_.find(peer);
    if (it != peers_.end() && --it->second <= 0) {
        peers_.erase(it);
    }
}

void GuardedHttpServer::Refuse(socket_t sock) const {
    // What the client has sent already is read first: closing over unread bytes would reset the
    // connection and could lose the answer on its way.
    std::array<char, 4096> scratch{};
    for (int i = 0; i < 16 && ::recv(sock, scratch.data(), scratch.size(), MSG_DONTWAIT) > 0; ++i) {
    }
    const std::string answer =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(refusal_.size()) + "\r\nConnection: close\r\n\r\n" + refusal_;
    // One small answer into an empty send buffer; a client that does not take it loses nothing it needs.
    (void)::send(sock, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    const int noDelay = 1;
    (void)::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    DeadlineStream stream(
        sock, svr_sock_,
        std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_),
        std::chrono::seconds(write_timeout_sec_) + std::chrono::microseconds(write_timeout_usec_));
    std::string peer;
    int port = 0;
    stream.get_remote_ip_and_port(peer, port);
    bool served = false;
    if (!TakeSlot(peer)) {
        Log::Warning("devserver: {} has {} connections open already; another one refused", peer,
                     limits_.perPeer);
        Refuse(sock);
    } else {
        struct Slot {
            GuardedHttpServer& server;
            const std::string& peer;
            ~Slot() { server.ReleaseSlot(peer); }
        } slot{*this, peer};
        // The library's keep-alive loop, with a deadline for each request's headers and then its body.
        for (size_t left = keep_alive_max_count_;
             left > 0 && svr_sock_ != INVALID_SOCKET &&
             stream.NextRequest(limits_.keepAliveIdle, kIdleWhenBusy, queued_);
             --left) {
            stream.StartPart("headers", limits_.headerDeadline);
            bool closed = false;
            served = process_request(stream, left == 1, closed, [&](httplib::Request&) {
                stream.StartPart("body", limits_.bodyDeadline);
            });
            if (stream.Overran()) {
                Log::Warning("devserver: {} cut off: its request {} did not arrive within {} ms", peer,
                             stream.Part(),
                             std::chrono::duration_cast<std::chrono::milliseconds>(stream.Allowed()).count());
                served = false;
            }
            if (!served || closed) {
                break;
            }
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}

}  // namespace Orvanta::DevServer
