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

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "devserver/OAuthProvider.h"

namespace Orvanta::DevServer {

struct Options {
    int port = 0;  // 0 = any free port
    std::string bind = "127.0.0.1";
    std::filesystem::path content;       // story folders; empty = the repository's stories/
    std::filesystem::path translations;  // <locale>.json dictionaries; empty = the repository's dictionaries
    std::filesystem::path db;            // empty = a fresh database in a temporary folder, removed at Stop
    bool admin = false;                  // the /admin/ interface, answered on loopback only
    std::size_t maxBodyBytes = 1024 * 1024;
    OAuthOptions oauth;  // the test sign-in provider under oauth/ (OAuthProvider.h)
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
