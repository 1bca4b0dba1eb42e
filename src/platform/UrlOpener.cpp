/*
 * Checks an address and passes it to an external program or, in the recording variant, to a list.
 * Both openers apply IsOpenableUrl first, so they refuse the same addresses. The desktop opener
 * keeps the process ids of the programs it starts and collects the finished ones on its next Open
 * and on destruction.
 */
#include "platform/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "json/Log.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX leaves it undeclared

namespace Orvanta::Platform {

namespace {

std::string LowerScheme(std::string_view url) {
    std::string scheme;
    for (char c : url) {
        if (c == ':') {
            return scheme;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.') {
            return {};
        }
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return {};
}

}  // namespace

bool IsOpenableUrl(std::string_view url) {
    if (url.empty() || std::any_of(url.begin(), url.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) {
        return false;
    }
    const std::string scheme = LowerScheme(url);
    return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "market";
}

DesktopUrlOpener::~DesktopUrlOpener() {
    ReapFinished();
}

void DesktopUrlOpener::ReapFinished() {
    std::erase_if(children_, [](int pid) {
        int status = 0;
        // With WNOHANG the call returns 0 for a handler still running, which stays listed; ECHILD
        // means there is nothing left to wait for.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        return done == pid || (done < 0 && errno == ECHILD);
    });
}

bool DesktopUrlOpener::Open(std::string_view url) {
    ReapFinished();
    if (!IsOpenableUrl(url)) {
        Log::Warning(
            "Not opening the address \"{}\": only http, https, mailto and market addresses are opened", url);
        return false;
    }
    std::string program = program_;
    std::string argument(url);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so errno is not read. Success means the
    // program started, not that it opened the address.
    int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        Log::Error("Cannot open the address {}: {} failed to start: {}", url, program, std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    return true;
}

bool RecordingUrlOpener::Open(std::string_view url) {
    if (!IsOpenableUrl(url)) {
        Log::Warning(
            "Not opening the address \"{}\": only http, https, mailto and market addresses are opened", url);
        return false;
    }
    // Without its query: a sign-in address carries its one-time state there.
    const size_t query = url.find('?');
    Log::Info("Not opened (no browser here): {}{}", url.substr(0, query),
              query == std::string_view::npos ? "" : "?…");
    // The full address is kept; only the log line is cut.
    opened_.emplace_back(url);
    return true;
}

}  // namespace Orvanta::Platform
