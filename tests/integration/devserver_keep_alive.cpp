// The reference server's kept-alive connections: many requests on one connection, answers sent without
// waiting for the client's acknowledgement, idle connections closed in time and giving way to waiting
// clients, and a prompt stop while clients sit idle on their connections.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "integration/devserver_fixture.h"

namespace Orvanta::DevServer::Testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The port of a socket's own end or, with `peer`, of the other end; 0 when it has none.
int PortOf(int fd, bool peer = false) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    auto* name = reinterpret_cast<sockaddr*>(&address);
    const int got = peer ? ::getpeername(fd, name, &size) : ::getsockname(fd, name, &size);
    return got == 0 && address.sin_family == AF_INET ? ntohs(address.sin_port) : 0;
}

// This process's open descriptors.
std::vector<int> OpenDescriptors() {
    std::vector<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        fds.push_back(std::stoi(entry.path().filename().string()));
    }
    return fds;
}

// The server runs in this process, so its side of a connection is one of our descriptors: the socket on the
// server's port whose peer is the client's port. -1 when there is none.
int ServerSideOf(int clientFd, int serverPort) {
    const int clientPort = PortOf(clientFd);
    for (const int fd : OpenDescriptors()) {
        if (fd != clientFd && PortOf(fd) == serverPort && PortOf(fd, true) == clientPort) {
            return fd;
        }
    }
    return -1;
}

// The backlog of the server's listening socket (TCP_INFO reports it for a listening socket); -1 when the
// socket is not found.
int ListenBacklog(int serverPort) {
    for (const int fd : OpenDescriptors()) {
        int listening = 0;
        socklen_t size = sizeof listening;
        tcp_info info{};
        socklen_t infoSize = sizeof info;
        if (PortOf(fd) == serverPort && ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 &&
            listening != 0 && ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0) {
            return static_cast<int>(info.tcpi_sacked);
        }
    }
    return -1;
}

// True when the peer closes `fd` within `limit`.
bool ClosedWithin(int fd, Clock::duration limit) {
    pollfd wait{fd, POLLIN, 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    char byte = 0;
    return ::poll(&wait, 1, static_cast<int>(ms)) > 0 && ::recv(fd, &byte, 1, MSG_PEEK) == 0;
}

// A kept-alive client that notes every connection it opens.
struct CountingClient {
    explicit CountingClient(int port) : http("127.0.0.1", port) {
        http.set_keep_alive(true);
        http.set_read_timeout(10, 0);
        http.set_socket_options([this](socket_t fd) {
            ++connections;
            lastFd = fd;
        });
    }
    int Get() {
        auto result = http.Get("/api/v1/translations/i18n/files/en");
        return result ? result->status : 0;
    }

    httplib::Client http;
    int connections = 0;
    int lastFd = -1;
};

class DevServerKeepAlive : public ServerTest {
protected:
    void SetUp() override {}  // each test starts the server with its own limits

    // `count` clients, each answered once and then left idle on its connection.
    std::vector<std::unique_ptr<CountingClient>> IdleClients(int count) const {
        std::vector<std::unique_ptr<CountingClient>> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<CountingClient>(server_->Port()));
            EXPECT_EQ(clients.back()->Get(), 200) << "client " << i;
        }
        return clients;
    }
};

TEST_F(DevServerKeepAlive, RequestsShareOneConnectionUpToItsLimitAndAnswersAreNotHeldBack) {
    struct Case {
        int limit;  // 0 = the default
        int requests;
        int connections;
    };
    for (const Case& c : {Case{0, 150, 1}, Case{3, 7, 3}}) {
        Options options;
        if (c.limit > 0) {
            options.connections.keepAliveRequests = c.limit;
        }
        StartServer(options);
        CountingClient client(server_->Port());
        for (int i = 0; i < c.requests; ++i) {
            ASSERT_EQ(client.Get(), 200) << "request " << i << " of " << c.requests;
        }
        EXPECT_EQ(client.connections, c.connections) << "limit " << c.limit;

        const int serverFd = ServerSideOf(client.lastFd, server_->Port());
        ASSERT_GE(serverFd, 0) << "the server's side of the connection is not open";
        int noDelay = 0;
        socklen_t size = sizeof noDelay;
        ASSERT_EQ(::getsockopt(serverFd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
        EXPECT_NE(noDelay, 0) << "the server's socket waits to fill packets (TCP_NODELAY off)";
        StopServer();
    }
}

TEST_F(DevServerKeepAlive, ABurstOfClientsConnectingAtOnceFindsRoomToWait) {
    StartServer();
    // Connections past the backlog are dropped and tried again only a second later.
    EXPECT_GE(ListenBacklog(server_->Port()), 128);
}

TEST_F(DevServerKeepAlive, IdleConnectionsAreClosedInTimeAndGiveWayToWaitingClients) {
    Options options;
    options.connections.keepAliveIdle = 300ms;
    StartServer(options);
    CountingClient idle(server_->Port());
    ASSERT_EQ(idle.Get(), 200);
    EXPECT_TRUE(ClosedWithin(idle.lastFd, 5s)) << "an idle connection was kept past its idle time";
    ASSERT_EQ(idle.Get(), 200) << "the client could not come back after its connection was closed";
    EXPECT_EQ(idle.connections, 2);
    StopServer();

    // Two workers, both held by idle clients that would be kept for a minute: a third client is served
    // once they give way, and they are served again on new connections.
    options.connections.workers = 2;
    options.connections.keepAliveIdle = 60s;
    StartServer(options);
    const auto holders = IdleClients(2);
    CountingClient waiting(server_->Port());
    const auto asked = Clock::now();
    EXPECT_EQ(waiting.Get(), 200);
    EXPECT_LT(Clock::now() - asked, 20s) << "a waiting client was served only when the idle ones ran out";
    for (const auto& holder : holders) {
        EXPECT_EQ(holder->Get(), 200);
    }
    StopServer();
}

TEST_F(DevServerKeepAlive, StopDoesNotWaitForIdleKeptAliveClients) {
    Options options;
    options.connections.keepAliveIdle = 60s;
    StartServer(options);
    const auto clients = IdleClients(6);
    const auto asked = Clock::now();
    server_->Stop();
    EXPECT_LT(Clock::now() - asked, 10s) << "Stop waited for the idle connections to run out";
    EXPECT_FALSE(server_->Running());
    for (const auto& client : clients) {
        EXPECT_TRUE(ClosedWithin(client->lastFd, 5s)) << "a connection outlived the server";
    }
}

}  // namespace
}  // namespace Orvanta::DevServer::Testing
