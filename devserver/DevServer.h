#pragma once
// The reference game server, run in-process on its own threads:
//
//     Orvanta::DevServer::Options options;
//     options.admin = true;
//     Orvanta::DevServer::Server server(options);
//     std::string error;
//     if (!server.Start(&error)) { ... }
//     client.SetBase(server.ApiBase());   // "http://127.0.0.1:PORT/api/v1/"
//
// Start() returns once the server accepts connections; Stop() (or the destructor) shuts it down. The
// executable orvanta-devserver wraps the same class.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "devserver/OAuthProvider.h"

namespace Orvanta::DevServer {

// What one client may hold of the server. Every connection takes a worker of the pool while it is open, so
// a client that sends its request a byte at a time, or opens connection after connection, would otherwise
// keep the workers from everyone else.
struct ConnectionLimits {
    // The request line and headers must arrive whole within this of the request's first byte, and the body
    // within bodyDeadline after the headers; a connection that is slower is closed.
    std::chrono::milliseconds headerDeadline{5000};
    std::chrono::milliseconds bodyDeadline{30000};
    // Connections one address may have open at once; a further one is answered 503 and closed.
    int perPeer = 8;
    // Workers serving connections, one connection each; 0 = 4 x perPeer, so that a few clients at their
    // limit leave workers for the rest. A worker mostly waits on its socket, so the cores do not count.
    int workers = 0;
    // A kept-alive connection serves this many requests, then is closed after the last answer.
    int keepAliveRequests = 1000;
    // How long a connection may wait idle for its next request. While another connection waits for a
    // worker, an idle one is closed after a second already, so idle clients never hold the pool.
    std::chrono::milliseconds keepAliveIdle{5000};
};

struct Options {
    int port = 0;  // 0 = any free port
    std::string bind = "127.0.0.1";
    std::filesystem::path content;       // story folders; empty = the repository's stories/
    std::filesystem::path translations;  // <locale>.json dictionaries; empty = the repository's dictionaries
    std::filesystem::path db;            // empty = a fresh database in a temporary folder, removed at Stop
    bool admin = false;                  // the /admin/ interface, answered on loopback only
    std::size_t maxBodyBytes = 1024 * 1024;
    // Signs the addresses of bought pictures; empty = one made at random and kept beside the database.
    std::string contentKey;
    OAuthOptions oauth;  // the test sign-in provider under oauth/ (OAuthProvider.h)
    ConnectionLimits connections;
};

class Server {
public:
    explicit Server(Options options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the database, reads the content, binds and starts serving. False (with the reason in `error`)
    // when any of that fails; the server is then stopped. A server starts once.
    bool Start(std::string* error = nullptr);
    void Stop();
    bool Running() const;

    int Port() const;
    std::string RootUrl() const;  // "http://127.0.0.1:PORT/"
    std::string ApiBase() const;  // RootUrl() + "api/v1/"
    // How many requests the admin request log holds: always 0 without the admin interface.
    std::size_t LoggedRequests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Orvanta::DevServer
