// orvanta-devserver: the reference game server as a program. Serves until interrupted. Exit codes: 0
// stopped, 1 the server could not start, 2 a usage error.

#include <CLI/CLI.hpp>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <thread>

#include "devserver/DevServer.h"
#include "json/CommandLine.h"

namespace {
// A signal handler may portably do little more than write a variable of this type, so the handler
// only sets the flag and main's loop does the actual stopping.
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) {
    stopRequested = 1;
}
}  // namespace

int main(int argc, char** argv) {
    Orvanta::DevServer::Options options;
    CLI::App app{"Reference game server for Orvanta: serves the game API, the stories and their pictures"};
    app.add_option("--port", options.port, "Port to listen on (0 = any free port)")
        ->check(Orvanta::CommandLine::WholeNumber("a port", 0, 65535));
    app.add_option("--bind", options.bind, "Address to listen on")->capture_default_str();
    app.add_option("--content", options.content,
                   "Folder of the stories (default: the repository's stories/)");
    app.add_option("--translations", options.translations, "Folder of the <locale>.json dictionaries");
    app.add_option("--db", options.db, "Player database file (default: a fresh one, deleted at exit)");
    app.add_option("--content-key", options.contentKey,
                   "Key that signs the addresses of bought pictures, at least 16 characters (default: one "
                   "made at random and kept beside the database)");
    app.add_flag("--admin", options.admin, "Enable the admin interface (loopback clients only)");
    // A reference into options, so the numeric limits that CLI11 binds below are written straight
    // into the object the server receives.
    auto& limits = options.connections;
    // CLI11 fills plain integers here, since the deadlines are chrono durations. Each starts from
    // the current default so that the help text can show it; duration_cast drops fractions, so a
    // default of 1500 ms would appear as 1.
    int64_t headerSeconds = std::chrono::duration_cast<std::chrono::seconds>(limits.headerDeadline).count();
    int64_t bodySeconds = std::chrono::duration_cast<std::chrono::seconds>(limits.bodyDeadline).count();
    app.add_option("--header-deadline", headerSeconds,
                   "Seconds a client has to send a request's line and headers")
        ->check(Orvanta::CommandLine::WholeNumber("seconds", 1, 3600))
        ->capture_default_str();
    app.add_option("--body-deadline", bodySeconds, "Seconds a client has to send a request's body")
        ->check(Orvanta::CommandLine::WholeNumber("seconds", 1, 3600))
        ->capture_default_str();
    app.add_option("--connections-per-address", limits.perPeer,
                   "Connections one client address may have open at once")
        ->check(Orvanta::CommandLine::WholeNumber("a number of connections", 1, 256))
        ->capture_default_str();
    app.add_option("--workers", limits.workers,
                   "Connections served at once (0 = four times the connections per address)")
        ->check(Orvanta::CommandLine::WholeNumber("a number of workers", 0, 1024))
        ->capture_default_str();
    app.add_option("--keep-alive-requests", limits.keepAliveRequests,
                   "Requests one connection may send before the server closes it")
        ->check(Orvanta::CommandLine::WholeNumber("a number of requests", 1, 1000000))
        ->capture_default_str();
    int64_t idleSeconds = std::chrono::duration_cast<std::chrono::seconds>(limits.keepAliveIdle).count();
    app.add_option("--keep-alive-idle", idleSeconds,
                   "Seconds a connection may wait idle for its next request (one while others wait for a "
                   "worker)")
        ->check(Orvanta::CommandLine::WholeNumber("seconds", 1, 3600))
        ->capture_default_str();
    // Tests whether there is a code, not whether it is non-zero, so an exit code of 0 also ends
    // the program here, before any server exists.
    if (auto code = Orvanta::CommandLine::Parse(app, argc, argv)) {
        return *code;
    }
    // The parsed seconds reach the options only through these assignments, which must run after
    // parsing and before the Server is constructed from options.
    limits.headerDeadline = std::chrono::seconds(headerSeconds);
    limits.bodyDeadline = std::chrono::seconds(bodySeconds);
    limits.keepAliveIdle = std::chrono::seconds(idleSeconds);

    // Writing to a socket whose peer has closed it raises SIGPIPE, whose default action kills the
    // process; with the signal ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    Orvanta::DevServer::Server server(options);
    std::string error;
    if (!server.Start(&error)) {
        std::cerr << "orvanta-devserver: " << error << "\n";
        return 1;
    }
    // std::endl flushes, so a program that reads this output through a pipe gets the address at
    // once and not when the buffer fills.
    std::cout << "listening on " << server.RootUrl() << std::endl;
    // The flag is polled, so a signal is acted on after the current sleep, about 100 ms later at
    // most. The loop also ends when the server stops running by itself.
    while (stopRequested == 0 && server.Running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    server.Stop();
    return 0;
}
