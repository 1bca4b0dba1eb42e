// The reference server under slow and greedy clients: raw sockets that trickle their requests, and more
// connections from one address than it may hold. Every loopback client is the same address, 127.0.0.1, so
// each test sets the per-address cap it needs: far above the number of sockets where slowness is under
// test, small where the cap is.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "integration/devserver_fixture.h"

namespace Orvanta::DevServer::Testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// Reads until the server closes the connection or `limit` passes (0 = only what has arrived); true when it
// was closed. What arrived before the close is kept in `received`.
bool ClosedWithin(int fd, Clock::duration limit, std::string* received = nullptr) {
    const auto end = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(std::max<int64_t>(left, 0))) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return true;  // an orderly close or a reset
            }
            if (received != nullptr) {
                received->append(buffer, static_cast<size_t>(n));
            }
        } else if (Clock::now() >= end) {
            return false;
        }
    }
}

// Reads one answer whole (headers and a Content-Length body) from a connection that stays open.
std::string ReadAnswer(int fd) {
    std::string answer;
    char buffer[4096];
    for (;;) {
        const size_t end = answer.find("\r\n\r\n");
        if (end != std::string::npos) {
            const size_t length = answer.find("Content-Length: ");
            const size_t body = length == std::string::npos ? 0 : std::stoul(answer.substr(length + 16));
            if (answer.size() >= end + 4 + body) {
                return answer;
            }
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return answer;
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
}

class DevServerSlowPeers : public ServerTest {
protected:
    void SetUp() override {}  // each test starts the server with its own limits
};

// Forty clients trickle their requests, a line or a few bytes every 300 ms, for 12 s if nobody stops them:
// half the request headers, half the body after whole headers.
TEST_F(DevServerSlowPeers, TricklingClientsAreCutAtTheirDeadlineAndOthersAreStillServed) {
    Options options;
    options.connections.headerDeadline = 1s;
    options.connections.bodyDeadline = 1s;
    options.connections.perPeer = 1000;
    options.connections.workers = 16;
    StartServer(options);

    constexpr int kSlow = 40;
    constexpr int kRounds = 40;
    constexpr auto kPause = 300ms;
    struct Slow {
        int fd = -1;
        Clock::time_point opened;
        std::optional<Clock::time_point> closed;
    };
    std::vector<Slow> slow(kSlow);
    for (int i = 0; i < kSlow; ++i) {
        slow[i].fd = Connect(server_->Port());
        ASSERT_GE(slow[i].fd, 0);
        slow[i].opened = Clock::now();
        const std::string start = i % 2 == 0 ? "GET /api/v1/ad/rewarded/backfill HTTP/1.1\r\n"
                                             : "POST /api/v1/auth/join HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                               "Content-Type: application/json\r\n"
                                               "Content-Length: 1000\r\n\r\n{";
        ASSERT_TRUE(SendAll(slow[i].fd, start));
    }
    std::thread trickle([&] {
        for (int round = 0; round < kRounds; ++round) {
            std::this_thread::sleep_for(kPause);
            bool anyOpen = false;
            for (int i = 0; i < kSlow; ++i) {
                Slow& each = slow[i];
                const std::string more = i % 2 == 0 ? "X-Line-" + std::to_string(round) + ": slow\r\n" : " ";
                if (!each.closed && (ClosedWithin(each.fd, 0s) || !SendAll(each.fd, more))) {
                    each.closed = Clock::now();
                }
                anyOpen = anyOpen || !each.closed;
            }
            if (!anyOpen) {
                return;
            }
        }
    });

    const auto asked = Clock::now();
    const Answer fresh = Send("GET", "translations/i18n/files/en");
    const auto answered = Clock::now();
    EXPECT_EQ(fresh.status, 200) << "a fresh client gets no answer while slow ones are connected";
    // Generous bound: well before the trickling clients would have finished on their own.
    EXPECT_LT(answered - asked, kRounds * kPause / 2);

    trickle.join();
    for (const Slow& each : slow) {
        ASSERT_TRUE(each.closed) << "a trickling connection was never closed by the server";
        EXPECT_GE(*each.closed - each.opened, 900ms) << "closed before its deadline";
    }
    for (const Slow& each : slow) {
        ::close(each.fd);
    }
    // Stopping does not wait for any of them.
    StopServer();
}

TEST_F(DevServerSlowPeers, AnAddressOverItsCapIsRefusedAtOnceAndServedAgainOnceBelowIt) {
    Options options;
    options.connections.perPeer = 3;
    options.connections.headerDeadline = 30s;  // the held connections are not cut while the test runs
    StartServer(options);

    // Each held connection is answered once, so a worker has taken it and counted it, then starts a second
    // request and stays in the middle of it.
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        const int fd = Connect(server_->Port());
        ASSERT_GE(fd, 0);
        held.push_back(fd);
        ASSERT_TRUE(SendAll(fd, "GET /api/v1/nothing-here HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        EXPECT_TRUE(ReadAnswer(fd).starts_with("HTTP/1.1 404")) << i;
        ASSERT_TRUE(SendAll(fd, "GET /api/v1/nothing-here HTTP/1.1\r\n"));
    }

    const int over = Connect(server_->Port());
    ASSERT_GE(over, 0);
    SendAll(over, "GET /api/v1/nothing-here HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string refusal;
    EXPECT_TRUE(ClosedWithin(over, 4s, &refusal)) << "the connection over the cap was kept";
    EXPECT_TRUE(refusal.empty() || refusal.starts_with("HTTP/1.1 503")) << refusal;
    if (!refusal.empty()) {
        EXPECT_NE(refusal.find("\"status\":\"error\""), std::string::npos) << refusal;
    }
    ::close(over);
    for (int fd : held) {
        EXPECT_FALSE(ClosedWithin(fd, 0s)) << "a connection within the cap was closed";
        ::close(fd);
    }

    // The server sees the held connections go when their workers read the end of them; until then a new
    // one may still be refused.
    int status = 0;
    for (auto end = Clock::now() + 10s; status != 200 && Clock::now() < end;) {
        httplib::Client client("127.0.0.1", server_->Port());
        auto result = client.Get("/api/v1/translations/i18n/files/en");
        status = result ? result->status : 0;
        if (status != 200) {
            std::this_thread::sleep_for(50ms);
        }
    }
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace Orvanta::DevServer::Testing
