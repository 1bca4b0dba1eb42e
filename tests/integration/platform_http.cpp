// The HTTP client against real servers on 127.0.0.1, started and stopped by each test.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/AtomicFile.h"
#include "platform/http/CurlClient.h"

namespace Orvanta::Platform::Http {
namespace {

using namespace std::chrono_literals;

// Runs a cpp-httplib server on a free loopback port for the life of the object.
class LoopbackServer {
public:
    // Takes ownership of the server, so a test can pass an SSLServer and use the rest of the class
    // unchanged.
    explicit LoopbackServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server)) {
        // Handlers that sleep or wait at the gate keep their thread. With 32 threads ten
        // overlapping requests are all served at once; with fewer than ten some would queue and
        // finish in another order.
        server_->new_task_queue = [] { return new httplib::ThreadPool(32); };
        // An idle kept-alive connection also occupies a pool thread, so it is given up after one
        // second.
        server_->set_keep_alive_timeout(1);
        // The library calls this when it creates the listening socket, during the bind in Start(),
        // which makes it the place to learn the descriptor that Start() listens on again.
        server_->set_socket_options([this](int socket) {
            int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            listenSocket_ = socket;
        });
    }
    ~LoopbackServer() { Stop(); }

    // Handlers are added before Start(), so the server thread does not read the route tables while
    // they change.
    httplib::Server& Routes() { return *server_; }

    // Binding happens on the caller's thread, so port_ is known and Url() works as soon as this
    // returns. Only the accept loop, which blocks, moves to the other thread.
    void Start() {
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        // The library listens with a backlog of 5; a burst of ten connections would lose some SYNs and wait a
        // second for their retransmission. Listening again only raises the backlog.
        ::listen(listenSocket_, 64);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // Stop() is only safe once the server runs.
        while (!server_->is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // May be called more than once, as TearDown and the destructor both do: after the join, or
    // when Start() never made the thread, it is not joinable and nothing happens.
    void Stop() {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }
    // The scheme only changes the text of the address; the TLS test passes "https" for its
    // SSLServer.
    std::string Url(std::string_view path, std::string_view scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    int listenSocket_ = -1;
};

// A server that holds requests until the test lets them go (or it ends).
class Gate {
public:
    // Returns at once when the gate is already open. The ten-second limit lets a handler finish
    // even if nobody opens it, so stopping the server cannot hang on it for good.
    void Wait() {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [this] { return open_; });
    }
    void Open() {
        {
            // The flag changes under the mutex; otherwise a waiter that had just seen it false,
            // but was not yet asleep, could miss the notification.
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        // Wakes every waiter, since several handlers can be held at the same time. The lock is
        // already released, so they do not wake only to wait for it.
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Nothing sets this back to false: once opened, the gate lets later requests straight through.
    bool open_ = false;
};

// A TCP socket bound to a free loopback port; listening with `backlog` unless it is negative.
struct RawSocket {
    int fd = -1;
    sockaddr_in address{};

    // The port in the address is still 0 at the bind, which asks the kernel for a free one;
    // getsockname then writes the chosen port back for Url().
    explicit RawSocket(int backlog) : fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // A bound socket that does not listen keeps its port reserved while connections to it are
        // refused, which is what a negative backlog is for.
        if (backlog >= 0) {
            EXPECT_EQ(::listen(fd, backlog), 0);
        }
    }
    ~RawSocket() { Close(); }
    // A copy would hold the same descriptor and close it a second time.
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    void Close() {
        if (fd >= 0) {
            ::close(fd);
            // Marks the socket as closed, so the destructor does not close a number the system may
            // have given to another file by then.
            fd = -1;
        }
    }
    std::string Url(std::string_view path) const {
        // The port is stored in network byte order, hence ntohs. It stays in address after
        // Close().
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + std::string(path);
    }
};

// Tests the client against a server whose routes echo, delay, stall, redirect or count. The client
// is made by Client() with a test's own options, or by the first Exchange() with defaults.
// Handlers run on server threads and share only the gate and the atomic counters with the test.
// Completions write plain locals without a lock, which relies on them running inside the test's
// own Poll() or WaitAll() calls.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& r = server_.Routes();
        // Echoes what arrived: method, body, and the request headers the test asks about.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            // The text starts with the method and then the body behind its length, so a POST of
            // "a=b" begins with "POST\n3:a=b\n". The length exposes a body that was cut or padded.
            std::string text = req.method + "\n" + std::to_string(req.body.size()) + ":" + req.body + "\n";
            // A header that did not arrive is shown as "-", which tells it apart from one that
            // arrived empty.
            for (const char* name : {"Authorization", "X-Order", "Content-Type", "Cache-Control"}) {
                text += std::string(name) + "=" + (req.has_header(name) ? req.get_header_value(name) : "-") +
                        "\n";
            }
            // The capitals and the padding are there for the test that expects lower-cased names
            // and trimmed values.
            res.set_header("X-Mixed-Case-Name", "  padded value  ");
            res.set_header("Set-Cookie", "a=1");
            res.set_content(text, "text/plain");
        };
        r.Get("/echo", echo);
        r.Post("/echo", echo);
        r.Put("/echo", echo);
        r.Delete("/echo", echo);
        r.Patch("/echo", echo);
        r.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            if (res.status != 204) {  // a 204 answer has no body
                res.set_content("{\"status\":" + req.matches[1].str() + "}", "application/json");
            }
        });
        r.Get(R"(/delay/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(req.matches[1])));
            res.set_content(req.matches[1].str(), "text/plain");
        });
        // Holds its pool thread until the test opens the gate or Wait() gives up after ten
        // seconds.
        r.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
            gate_.Wait();
            res.set_content("late", "text/plain");
        });
        // The target answers 201 rather than a plain 200, and X-Hop is set on this hop only, so a
        // test can tell which of the two answers it was given.
        r.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Hop", "first");
            res.set_redirect("/status/201");
        });
        r.Get("/concurrent", [this](const httplib::Request&, httplib::Response& res) {
            int now = ++inFlight_;
            int seen = maxInFlight_.load();
            // Raises the maximum without a lock. With now = 2 and seen = 1 it stores 2; if another
            // thread stored 2 first, the failed exchange reloads seen as 2 and the loop ends.
            while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) {
            }
            // Keeps the request in flight long enough for others running beside it to be counted
            // together.
            std::this_thread::sleep_for(100ms);
            --inFlight_;
            res.set_content("ok", "text/plain");
        });
        r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            std::string body(size_t{3} * 1024 * 1024, '\0');
            for (size_t i = 0; i < body.size(); ++i) {
                // Each byte is computed from its index, so a test can recompute it, and lost or
                // shifted data shows. Byte 0 is zero, so code that treated the body as a C string
                // would lose all of it.
                body[i] = static_cast<char>((i * 2654435761U) >> 13);
            }
            res.set_content(body, "application/octet-stream");
        });
        server_.Start();
    }
    void TearDown() override {
        // The gate opens first, because stopping the server waits for its handlers and a stalled
        // one would hold that up. The client goes next, closing its connections before the server
        // stops.
        gate_.Open();
        client_.reset();
        server_.Stop();
    }

    // Every call replaces the previous client, which ends that client's requests and leaves
    // earlier references to it dangling. A test therefore calls this once and keeps the reference.
    CurlClient& Client(CurlClientOptions options = {}) {
        client_ = std::make_unique<CurlClient>(std::move(options));
        return *client_;
    }
    // Sends one request and waits for its answer.
    Response Exchange(Request request) {
        // A client the test made with its own options stays in use; the default one is made only
        // when there is none.
        if (!client_) {
            Client();
        }
        std::optional<Response> answer;
        client_->Send(std::move(request), [&answer](Response&& r) { answer = std::move(r); });
        EXPECT_TRUE(client_->WaitAll(10s));
        EXPECT_TRUE(answer.has_value());
        // With no answer the caller gets a default Response, so its own checks fail instead of an
        // exception being thrown.
        return answer.value_or(Response{});
    }

    // Ten requests, request i answered after (10 - i) * `step`; each completion adds its i to `order`.
    void SendTenLastAnsweredFirst(CurlClient& client, std::chrono::milliseconds step,
                                  std::vector<int>& order) {
        for (int i = 0; i < 10; ++i) {
            // With a step of 60 ms request 0 waits 600 ms and request 9 only 60 ms, so the
            // expected order is 9, 8, down to 0.
            const auto delay = std::to_string((10 - i) * step.count());
            // i is captured by value, since the loop has moved on when the completion runs; order
            // has to outlive the requests.
            client.Send({.url = server_.Url("/delay/" + delay)}, [&order, i](Response&& r) {
                EXPECT_EQ(r.status, 200) << r.errorText;
                order.push_back(i);
            });
        }
    }

    // The handlers use gate_ and the counters, which are destroyed before this member. That is why
    // TearDown stops the server and does not leave it to the destructor.
    LoopbackServer server_;
    std::unique_ptr<CurlClient> client_;
    Gate gate_;
    // Atomic, because handlers on several pool threads change the counters at the same time.
    std::atomic<int> inFlight_{0};
    std::atomic<int> maxInFlight_{0};
};

TEST_F(HttpClientTest, MethodsCarryTheirBodiesAndHeaders) {
    struct Case {
        Method method;
        std::string body;
        const char* expected;
    };
    // Twelve bytes long, which is where the "12:" in the expected echoes comes from.
    const std::string json = R"({"udid":"x"})";
    const Case cases[] = {
        // A GET sends no body and no Content-Type even when the request holds one.
        {Method::Get, json, "GET\n0:\n"},
        {Method::Post, json, "POST\n12:{\"udid\":\"x\"}\n"},
        {Method::Put, json, "PUT\n12:{\"udid\":\"x\"}\n"},
        {Method::Patch, json, "PATCH\n12:{\"udid\":\"x\"}\n"},
        {Method::Delete, "", "DELETE\n0:\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(MethodName(c.method));
        std::vector<Header> headers{{"Authorization", "Bearer token-1"}};
        // The GET case names no content type, so the "-" it expects shows that the client does not
        // add one for the body it was handed.
        if (c.method != Method::Get) {
            headers.push_back({"Content-Type", "application/json; charset=UTF-8"});
        }
        Response r =
            Exchange({.method = c.method, .url = server_.Url("/echo"), .headers = headers, .body = c.body});
        ASSERT_TRUE(r.Arrived()) << r.errorText;
        EXPECT_EQ(r.status, 200);
        // rfind with position 0 can match only at the start, so this checks that the echo begins
        // with the expected text.
        EXPECT_EQ(r.body.rfind(c.expected, 0), 0U) << r.body;
        EXPECT_NE(r.body.find("Authorization=Bearer token-1\n"), std::string::npos) << r.body;
        const char* contentType =
            c.method == Method::Get ? "Content-Type=-\n" : "Content-Type=application/json; charset=UTF-8\n";
        EXPECT_NE(r.body.find(contentType), std::string::npos) << r.body;
    }
}

TEST_F(HttpClientTest, ABodyWithoutContentTypeGoesOutWithoutOne) {
    // Left to itself, libcurl labels a POST body as application/x-www-form-urlencoded; the echo
    // would then show that type instead of "-".
    Response r = Exchange({.method = Method::Post, .url = server_.Url("/echo"), .body = "a=b"});
    EXPECT_NE(r.body.find("Content-Type=-\n"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("3:a=b"), std::string::npos) << r.body;
}

TEST_F(HttpClientTest, ResponseHeaderNamesAreLowerCasedAndValuesTrimmed) {
    Response r = Exchange({.url = server_.Url("/echo")});
    ASSERT_TRUE(r.Arrived());
    for (const auto& header : r.headers) {
        EXPECT_EQ(header.name, LowerName(header.name));
    }
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE(r.FindHeader("x-mixed-case-name"), nullptr);
    EXPECT_EQ(*r.FindHeader("x-mixed-case-name"), "padded value");
    ASSERT_NE(r.FindHeader("content-type"), nullptr);
    EXPECT_EQ(*r.FindHeader("content-type"), "text/plain");
}

// A bare server that answers one connection with a fixed head and the raw request as the body, so the
// header order on the wire and repeated answer headers can be seen.
TEST(HttpClientWire, RequestHeadersGoOutInOrderAndRepeatedAnswerHeadersAreKept) {
    // The socket listens before the thread starts, so the kernel queues the client's connection
    // even if accept has not been reached yet.
    RawSocket listener(4);
    // Only the descriptor number is copied into the thread. The RawSocket still owns it, so the
    // thread is joined before listener goes out of scope.
    std::thread server([listener = listener.fd] {
        int connection = ::accept(listener, nullptr, nullptr);
        std::string request;
        char buffer[4096];
        // One recv may bring only part of the head. The blank line ends the whole request here, as
        // a GET has no body.
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<size_t>(n));
        }
        // The request comes back as the body, so its size is the Content-Length. The repeated
        // cookie, the capitals and the extra spaces are the cases checked at the end.
        const std::string answer =
            "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-UPPER-CASE:  spaced  \r\n"
            "Set-Cookie: b=2\r\nContent-Length: " +
            std::to_string(request.size()) + "\r\nConnection: close\r\n\r\n" + request;
        ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(connection);
    });

    CurlClient client;
    std::optional<Response> answer;
    client.Send(
        {.url = listener.Url("/order"),
         .headers = {{"X-Zulu", "1"}, {"Authorization", "Bearer t"}, {"X-Alpha", "2"}, {"X-Empty", ""}}},
        [&answer](Response&& r) { answer = std::move(r); });
    EXPECT_TRUE(client.WaitAll(10s));
    server.join();

    ASSERT_TRUE(answer.has_value());
    ASSERT_EQ(answer->status, 200) << answer->errorText;
    const std::string& wire = answer->body;
    // The leading and trailing line breaks make each search match a whole header line, and the
    // positions found then give the order on the wire.
    const size_t zulu = wire.find("\r\nX-Zulu: 1\r\n");
    const size_t authorization = wire.find("\r\nAuthorization: Bearer t\r\n");
    const size_t alpha = wire.find("\r\nX-Alpha: 2\r\n");
    ASSERT_NE(zulu, std::string::npos) << wire;
    ASSERT_NE(authorization, std::string::npos) << wire;
    ASSERT_NE(alpha, std::string::npos) << wire;
    EXPECT_LT(zulu, authorization);
    EXPECT_LT(authorization, alpha);
    // libcurl takes "Name:" with nothing after it as a request to leave that header out, so an
    // empty value needs its special form to be sent at all.
    EXPECT_NE(wire.find("\r\nX-Empty:"), std::string::npos) << "a header with an empty value is sent";
    EXPECT_EQ(wire.find("Content-Type"), std::string::npos) << wire;

    EXPECT_EQ(answer->HeaderValues("set-cookie"), (std::vector<std::string_view>{"a=1", "b=2"}));
    ASSERT_NE(answer->FindHeader("x-upper-case"), nullptr);
    // Index 1 lies between the two cookies: headers keep the order of arrival, and the status line
    // is not counted among them.
    EXPECT_EQ(answer->headers[1].name, "x-upper-case");
    EXPECT_EQ(answer->headers[1].value, "spaced");
}

TEST_F(HttpClientTest, StatusCodesArriveAsAnswersWithTheirBodies) {
    for (int status : {200, 201, 204, 400, 401, 402, 404, 422, 500, 503}) {
        Response r = Exchange({.url = server_.Url("/status/" + std::to_string(status))});
        EXPECT_TRUE(r.Arrived()) << status << ": " << r.errorText;
        EXPECT_EQ(r.status, status);
        // A 404 or a 503 is still a completed exchange. The error stays None and the status alone
        // tells how the server answered.
        EXPECT_EQ(r.error, TransportError::None);
        if (status != 204) {
            EXPECT_EQ(r.body, "{\"status\":" + std::to_string(status) + "}");
        }
    }
}

TEST_F(HttpClientTest, HeadAndRedirectsGiveTheFinalAnswerOnly) {
    // The library answers HEAD through the GET handler. The head announces the length of a body
    // that is not sent, and the client must not wait for it.
    Response head = Exchange({.method = Method::Head, .url = server_.Url("/echo")});
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.empty());

    Response redirected = Exchange({.url = server_.Url("/redirect")});
    EXPECT_EQ(redirected.status, 201);
    EXPECT_EQ(redirected.FindHeader("x-hop"), nullptr) << "headers of the redirect itself are dropped";
    EXPECT_EQ(redirected.body, "{\"status\":201}");
}

TEST_F(HttpClientTest, LargeBinaryDownloadsArriveWhole) {
    Response r = Exchange({.url = server_.Url("/big")});
    ASSERT_EQ(r.body.size(), 3U * 1024 * 1024);
    // Looks at 768 bytes spread over the whole body. A step of 4099 moves three bytes further
    // within each 4096-byte block, so the samples do not all fall on the same offset.
    for (size_t i = 0; i < r.body.size(); i += 4099) {
        ASSERT_EQ(r.body[i], static_cast<char>((i * 2654435761U) >> 13)) << i;
    }
}

TEST_F(HttpClientTest, ARefusedConnectionIsClassifiedAsConnectFailed) {
    // A port that was free a moment ago: nothing listens on it.
    RawSocket probe(-1);
    // The address is taken while the socket still holds its port; closing it then leaves a port
    // where the connection is refused.
    const std::string url = probe.Url("/");
    probe.Close();

    Response r = Exchange({.url = url});
    EXPECT_EQ(r.error, TransportError::ConnectFailed) << r.errorText;
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.errorText.empty());
}

TEST_F(HttpClientTest, AStalledServerTimesOutAfterTheExchangeLimit) {
    // The gate stays closed until TearDown, so only a time-out can end this. The connection limit
    // is the longer one and cannot be what fired.
    Response r = Exchange({.url = server_.Url("/stall"), .connectTimeout = 2s, .totalTimeout = 300ms});
    EXPECT_EQ(r.error, TransportError::TimedOut) << r.errorText;
    EXPECT_EQ(r.status, 0);
    // The bound lies slightly under 300 ms to leave room for timer rounding.
    EXPECT_GE(r.elapsed, 290ms);
    EXPECT_LT(r.elapsed, 5s);
}

// A listener whose accept queue is full answers no new handshake: the connection time-out ends the wait,
// long before the exchange limit.
TEST_F(HttpClientTest, AConnectionThatCannotBeEstablishedEndsAtTheConnectionTimeOut) {
    // On Linux a backlog of 0 still lets a connection into the queue, so several fillers are
    // started to be sure it is full.
    RawSocket listener(0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // A blocking connect would itself get stuck here once the queue is full.
        int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)::connect(filler, reinterpret_cast<const sockaddr*>(&listener.address),
                        sizeof listener.address);  // non-blocking: the handshake stays pending
        fillers.push_back(filler);
    }
    // Gives the fillers' handshakes time to take up the queue before the client tries.
    std::this_thread::sleep_for(50ms);
    const std::string url = listener.Url("/");

    Response r = Exchange({.url = url, .connectTimeout = 300ms, .totalTimeout = 20s});
    for (int filler : fillers) {
        ::close(filler);
    }
    // Both limits are reported as TimedOut, so it is the elapsed time below that shows the 300 ms
    // limit ended the wait and not the 20 s one.
    EXPECT_EQ(r.error, TransportError::TimedOut) << r.errorText;
    EXPECT_GE(r.elapsed, 290ms);
    EXPECT_LT(r.elapsed, 5s);
}

TEST_F(HttpClientTest, UnsupportedAddressesAndBadHeadersFailWithoutThrowing) {
    // libcurl by itself can read file: addresses, and the line break in the first header's value
    // would put a second header, X-B, on the wire. The client has to turn such requests down with
    // a message of its own.
    for (const Request& request :
         {Request{.url = "file:///etc/hostname"}, Request{.url = "not a url"},
          Request{.url = server_.Url("/echo"), .headers = {{"X-A", "one\r\nX-B: two"}}},
          Request{.url = server_.Url("/echo"), .headers = {{"Bad Name", "v"}}}}) {
        Response r = Exchange(request);
        EXPECT_EQ(r.status, 0) << request.url;
        EXPECT_FALSE(r.Arrived()) << request.url;
        EXPECT_FALSE(r.errorText.empty()) << request.url;
    }
}

// Ten requests in flight at once; the server answers them after different delays, the last sent first.
TEST_F(HttpClientTest, OverlappingRequestsCompleteInCompletionOrder) {
    // With fewer than ten connections the later requests would wait for a free one, and the
    // completion order would no longer follow the delays.
    CurlClient& client = Client({.maxConnectionsPerHost = 10});
    std::vector<int> order;
    SendTenLastAnsweredFirst(client, 60ms, order);
    // No poll has run yet, so all ten still count as pending.
    EXPECT_EQ(client.Pending(), 10U);
    // Driven the way the frame loop drives it: one non-blocking Poll per "frame".
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The deadline keeps a lost request from looping forever. Polls are about 5 ms apart and
    // answers 60 ms apart, so they normally complete one at a time.
    while (client.Pending() > 0 && std::chrono::steady_clock::now() < deadline) {
        client.Poll();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(order, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST_F(HttpClientTest, ConnectionsPerHostAreBounded) {
    CurlClient& client = Client({.maxConnectionsPerHost = 2});
    int done = 0;
    for (int i = 0; i < 6; ++i) {
        client.Send({.url = server_.Url("/concurrent")}, [&done](Response&& r) {
            EXPECT_EQ(r.status, 200) << r.errorText;
            ++done;
        });
    }
    EXPECT_TRUE(client.WaitAll(10s));
    EXPECT_EQ(done, 6);
    // Exactly 2, not just at most 2: six requests held for 100 ms each run in pairs, so the limit
    // is both kept and fully used.
    EXPECT_EQ(maxInFlight_.load(), 2);
}

TEST_F(HttpClientTest, CancelledRequestsNeverComplete) {
    CurlClient& client = Client();
    bool cancelledCalled = false;
    std::vector<std::string> bodies;
    const RequestId slow =
        client.Send({.url = server_.Url("/delay/200")}, [&](Response&&) { cancelledCalled = true; });
    client.Send({.url = server_.Url("/delay/10")}, [&](Response&& r) {
        bodies.push_back(r.body);
        // A completion may send the next request and cancel others.
        client.Send({.url = server_.Url("/delay/5")}, [&](Response&& next) { bodies.push_back(next.body); });
    });
    // Polling first gives the client a chance to start the transfers, so the cancel is tried on a
    // request already under way whose answer is still some 200 ms off.
    client.Poll();
    EXPECT_TRUE(client.Cancel(slow));
    // A request can be cancelled once; a second try, like an id that was never handed out, gives
    // false.
    EXPECT_FALSE(client.Cancel(slow));
    EXPECT_FALSE(client.Cancel(999'999));
    // WaitAll also covers a request sent from inside a completion, or "5" would be missing from
    // the bodies.
    EXPECT_TRUE(client.WaitAll(10s));
    EXPECT_FALSE(cancelledCalled);
    EXPECT_EQ(bodies, (std::vector<std::string>{"10", "5"}));
}

// Between frames the client drives its transfers until the next frame is due; whatever finished meanwhile
// completes in the next poll, all of it at once and in the order it finished, never inside DriveUntil.
TEST_F(HttpClientTest, TransfersGoOnBetweenFramesAndCompleteTogetherInTheNextPoll) {
    CurlClient& client = Client({.maxConnectionsPerHost = 10});
    std::vector<int> order;
    SendTenLastAnsweredFirst(client, 20ms, order);
    // The longest delay is 10 * 20 = 200 ms, so three seconds leave every transfer finished before
    // the wait is over.
    auto due = std::chrono::steady_clock::now() + 3s;
    client.DriveUntil(due);
    EXPECT_GE(std::chrono::steady_clock::now(), due) << "the wait lasts until the next frame is due";
    EXPECT_TRUE(order.empty()) << "no completion runs between frames";
    // A finished request counts as pending until its completion has run.
    EXPECT_EQ(client.Pending(), 10U);

    client.Poll();
    EXPECT_EQ(order, (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(client.Pending(), 0U);
    // With nothing to drive it still lasts until the frame is due, so the frame loop never spins.
    due = std::chrono::steady_clock::now() + 30ms;
    client.DriveUntil(due);
    EXPECT_GE(std::chrono::steady_clock::now(), due);
}

// A request that finished between frames can be cancelled until its completion runs, from outside or from
// an earlier completion of the same poll; a request sent after that is never taken for it.
TEST_F(HttpClientTest, FinishedRequestsCanBeCancelledUntilTheirCompletionRuns) {
    CurlClient& client = Client();
    std::vector<std::string> completed;
    const RequestId first =
        client.Send({.url = server_.Url("/delay/10")}, [&](Response&&) { completed.emplace_back("first"); });
    // Declared ahead of its request because the second completion captures it by reference; the id
    // is filled in before anything is polled.
    RequestId third = 0;
    client.Send({.url = server_.Url("/delay/30")}, [&](Response&&) {
        completed.emplace_back("second");
        // By now the third request has finished too, and its completion would come next in this
        // same poll. Cancelling must still succeed and keep it from running.
        EXPECT_TRUE(client.Cancel(third));
    });
    third =
        client.Send({.url = server_.Url("/delay/60")}, [&](Response&&) { completed.emplace_back("third"); });
    client.DriveUntil(std::chrono::steady_clock::now() + 3s);

    // Cancelled after its transfer ended but before a poll could deliver it.
    EXPECT_TRUE(client.Cancel(first));
    // Sent in place of the cancelled one (and perhaps on its recycled handle): it waits for its own answer.
    client.Send({.url = server_.Url("/stall")}, [&](Response&& r) { completed.push_back(r.body); });
    client.Poll();
    // The first was cancelled from outside, the third by the second's completion, and the new
    // request is still held at the gate.
    EXPECT_EQ(completed, (std::vector<std::string>{"second"}));
    EXPECT_FALSE(client.Cancel(first));
    // The one left is the /stall request.
    EXPECT_EQ(client.Pending(), 1U);

    gate_.Open();
    EXPECT_TRUE(client.WaitAll(10s));
    EXPECT_EQ(completed, (std::vector<std::string>{"second", "late"}));
}

// The files of a folder, by name.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so the names are sorted to be comparable.
    std::sort(names.begin(), names.end());
    return names;
}

// A download goes into a temporary file beside its target, whatever the status; the completion owns it. A
// failed exchange, a folder that is not there, a request cancelled before or after it finished: no file.
TEST_F(HttpClientTest, DownloadsArriveInATemporaryFileBesideTheirTarget) {
    // The process id keeps test runs going on at the same time in separate folders; leftovers
    // under the same name are cleared first.
    const auto folder =
        std::filesystem::temp_directory_path() / ("orvanta-http-files-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const auto target = folder / "picture.png";
    auto download = [&](const std::string& url, const std::filesystem::path& into = {}) {
        return Exchange({.url = url, .bodyFileFor = into.empty() ? target : into});
    };
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    const Response big = download(server_.Url("/big"));
    ASSERT_EQ(big.status, 200) << big.errorText;
    EXPECT_TRUE(big.body.empty());
    // Being in the target's own folder, the file can be renamed onto the target within one file
    // system.
    EXPECT_EQ(big.bodyFile.parent_path(), folder);
    EXPECT_TRUE(IsAtomicTemporaryName(big.bodyFile.filename().string())) << big.bodyFile;
    EXPECT_EQ(read(big.bodyFile), Exchange({.url = server_.Url("/big")}).body);

    const Response missing = download(server_.Url("/status/404"));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(read(missing.bodyFile), R"({"status":404})");
    const Response empty = download(server_.Url("/status/204"));
    EXPECT_EQ(empty.status, 204);
    EXPECT_EQ(std::filesystem::file_size(empty.bodyFile), 0U) << "an empty body is an empty file";
    // Delivered files belong to whoever receives the answer, so the test deletes them; otherwise
    // the check for an empty folder at the end would fail.
    std::filesystem::remove(big.bodyFile);
    std::filesystem::remove(missing.bodyFile);
    std::filesystem::remove(empty.bodyFile);

    // Stays bound during the request without listening, so the connection is refused and no other
    // program can take the port meanwhile.
    RawSocket closed(-1);
    const Response refused = download(closed.Url("/x"));
    EXPECT_EQ(refused.error, TransportError::ConnectFailed);
    EXPECT_TRUE(refused.bodyFile.empty());
    // The folder "gone" does not exist and is not created for the caller. The error is Other, and
    // fileError carries the actual cause.
    const Response nowhere = download(server_.Url("/big"), folder / "gone" / "picture.png");
    EXPECT_EQ(nowhere.error, TransportError::Other);
    EXPECT_EQ(nowhere.fileError.error, FileError::NotFound) << nowhere.fileError.message;
    EXPECT_EQ(nowhere.errorText, nowhere.fileError.message);
    EXPECT_TRUE(nowhere.bodyFile.empty());

    // The Exchange calls above have already made this client.
    CurlClient& client = *client_;
    bool called = false;
    const RequestId finished =
        client.Send({.url = server_.Url("/big"), .bodyFileFor = target}, [&](Response&&) { called = true; });
    const RequestId stalled = client.Send({.url = server_.Url("/stall"), .bodyFileFor = target},
                                          [&](Response&&) { called = true; });
    // Drives the transfers without running completions. It is meant to leave /big finished and
    // /stall still waiting, so the two cancels meet one request of each kind.
    client.DriveFrameWait(std::chrono::steady_clock::now() + 300ms);
    EXPECT_TRUE(client.Cancel(finished));
    EXPECT_TRUE(client.Cancel(stalled));
    gate_.Open();
    client.Send({.url = server_.Url("/delay/100"), .bodyFileFor = target},
                [&](Response&&) { called = true; });
    // Destroying the client must drop the unfinished request without running its completion and
    // delete its temporary file. The client reference above must not be used after this.
    client_.reset();  // ended with the last one in flight
    EXPECT_FALSE(called);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{}) << "nothing left behind";
    std::filesystem::remove_all(folder);
}

TEST(HttpClientRefusal, RefusedRequestsCompleteOnTheNextPollAndCanBeCancelledThere) {
    CurlClient client;
    std::vector<std::string> completed;
    // The line break in the header value gets the request refused before any connection, so no
    // server has to be there.
    const Request bad{.url = "http://127.0.0.1:9/", .headers = {{"X-Bad", "a\nb"}}};
    RequestId second = 0;
    client.Send(bad, [&](Response&& r) {
        completed.push_back("first: " + r.errorText);
        // The id is already set although that request is sent later, because no completion runs
        // inside Send.
        EXPECT_TRUE(client.Cancel(second));
        client.Send(bad, [&](Response&&) { completed.push_back("resent"); });
    });
    second = client.Send(bad, [&](Response&&) { completed.push_back("second"); });
    EXPECT_TRUE(completed.empty()) << "nothing completes inside Send";
    EXPECT_EQ(client.Pending(), 2U);

    client.Poll();
    // The first completion cancelled the second request and sent a new one, so the count of
    // pending requests goes from 2 to 1 here and to 0 after the next poll.
    ASSERT_EQ(completed.size(), 1U);
    EXPECT_NE(completed[0].find("X-Bad"), std::string::npos) << completed[0];
    EXPECT_EQ(client.Pending(), 1U) << "the request sent from the completion waits for the next poll";
    client.Poll();
    EXPECT_EQ(completed, (std::vector<std::string>{completed[0], "resent"}));
    EXPECT_EQ(client.Pending(), 0U);
}

// The announced length only sizes the body in advance: an answer that announces far more than it sends
// and then closes fails as a transfer error, like any answer cut short.
TEST(HttpClientWire, AnAnnouncedLengthThatNeverArrivesFailsAsATransferError) {
    RawSocket listener(4);
    std::thread server([listener = listener.fd] {
        int connection = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        (void)::recv(connection, buffer, sizeof buffer, 0);
        // Announces 1,000,000,000,000 bytes and sends three. Reserving the announced size in full
        // could fail, so the client cannot take it at its word.
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\nabc";
        ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(connection);
    });

    CurlClient client;
    std::optional<Response> answer;
    client.Send({.url = listener.Url("/huge")}, [&answer](Response&& r) { answer = std::move(r); });
    EXPECT_TRUE(client.WaitAll(10s));
    server.join();

    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->error, TransportError::Other) << answer->errorText;
    // The head with its 200 did arrive, yet an answer cut short reports no status.
    EXPECT_EQ(answer->status, 0);
}

// --- TLS: a server with a certificate made by the test -------------------------------------------------

struct Certificate {
    // Each pointer carries the OpenSSL function that frees it. The certificate keeps its own
    // reference to the public key, so the two can be released in either order.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> cert{nullptr, X509_free};
};

// A self-signed certificate for `ipAddress` (its only subject alternative name).
Certificate MakeCertificate(const char* ipAddress) {
    Certificate c;
    c.key.reset(EVP_EC_gen("P-256"));
    c.cert.reset(X509_new());
    X509* x = c.cert.get();
    // The version field counts from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from an hour ago to an hour from now, so small clock differences do not matter.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    // This points into the certificate, which keeps ownership, so it is filled in place and not
    // freed. Using it as the issuer too is what makes the certificate self-signed.
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("orvanta test"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, c.key.get());
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x, x, nullptr, nullptr, 0);
    const std::string san = std::string("IP:") + ipAddress;
    // The first extension ties the certificate to the address; CA:TRUE lets it serve as its own
    // authority when the client is given it as a bundle.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, san.c_str()},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // The certificate takes a copy, so the extension is freed right after.
        X509_add_ext(x, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes last, because the signature covers all the fields and extensions set above.
    X509_sign(x, c.key.get(), EVP_sha256());
    return c;
}

// Writes the certificate alone, without its key, which is enough for a client to trust it. The
// returned path goes into caBundle.
std::string WritePem(const Certificate& c, const std::filesystem::path& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    PEM_write_X509(f, c.cert.get());
    std::fclose(f);
    return path.string();
}

TEST(HttpClientTls, VerificationOfThePeerAndItsHostNameCannotBeAvoided) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("orvanta-tls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    struct Case {
        const char* name;
        const char* certifiedAddress;  // the address the server's certificate names
        bool trusted;                  // whether the client trusts the certificate
        bool succeeds;
    };
    // The first case fails on trust alone, since the address matches. The second is trusted, so
    // only the check of the host can reject it. The third shows that the same setup works when
    // both are right.
    const Case cases[] = {
        {"unknown authority", "127.0.0.1", false, false},
        {"trusted, but for another host", "10.1.2.3", true, false},
        {"trusted and for this host", "127.0.0.1", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Certificate certificate = MakeCertificate(c.certifiedAddress);
        LoopbackServer server(
            std::make_unique<httplib::SSLServer>(certificate.cert.get(), certificate.key.get()));
        server.Routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("secure", "text/plain");
        });
        server.Start();

        CurlClientOptions options;
        if (c.trusted) {
            // Each trusted case overwrites the same file, so the bundle holds just the certificate
            // its own server uses. Without a bundle the client has no reason to trust the server.
            options.caBundle = WritePem(certificate, folder / "ca.pem");
        }
        std::optional<Response> answer;
        {
            // The inner scope destroys the client, and with it any open connection, before the
            // server is stopped; the answer was moved out and outlives it.
            CurlClient client(options);
            client.Send({.url = server.Url("/", "https")},
                        [&answer](Response&& r) { answer = std::move(r); });
            EXPECT_TRUE(client.WaitAll(10s));
        }
        server.Stop();
        ASSERT_TRUE(answer.has_value());
        if (c.succeeds) {
            EXPECT_EQ(answer->status, 200) << answer->errorText;
            EXPECT_EQ(answer->body, "secure");
        } else {
            // Both refusals arrive as Tls errors with status 0, as no HTTP answer was accepted.
            EXPECT_EQ(answer->error, TransportError::Tls) << answer->errorText;
            EXPECT_EQ(answer->status, 0);
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Orvanta::Platform::Http
