// orvanta-devserver: the reference game server as a program. Serves until interrupted. Exit codes: 0
// stopped, 1 the server could not start, 2 a usage error.

#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>
#include <thread>

#include "devserver/DevServer.h"
#include "json/CommandLine.h"

namespace {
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
    app.add_flag("--admin", options.admin, "Enable the admin interface (loopback clients only)");
    if (auto code = Orvanta::CommandLine::Parse(app, argc, argv)) {
        return *code;
    }

    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    Orvanta::DevServer::Server server(options);
    std::string error;
    if (!server.Start(&error)) {
        std::cerr << "orvanta-devserver: " << error << "\n";
        return 1;
    }
    std::cout << "listening on " << server.RootUrl() << std::endl;
    while (stopRequested == 0 && server.Running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    server.Stop();
    return 0;
}
