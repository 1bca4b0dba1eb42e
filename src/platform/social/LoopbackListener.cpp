#include "platform/social/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/World.h"
#include "json/Log.h"
#include "json/Text.h"

namespace Orvanta::Platform::Social {

namespace {

constexpr size_t kMaxConnections = 16;
constexpr double kFlushSeconds = 5;  // time allowed to hand the last page over once the redirect came

double Now() {
    return Engine::World::GetClock().UnscaledTime();
}

std::string Answer(int status, const char* reason, const std::string& body) {
    // The page must not be kept, framed or followed by a referrer that would carry the code.
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
           "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
           "X-Frame-Options: DENY\r\nConnection: close\r\n\r\n" +
           body;
}

std::string ErrorAnswer(int status, const char* reason) {
    return Answer(status, reason, RenderLoopbackPage({reason, "This address only receives a sign-in."}));
}

// HTTP header names are case-insensitive, so they are lowered before the comparison with "host".
std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// Setting the descriptor to -1 matters: the system reuses closed numbers, and a second close could
// hit somebody else's socket.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

// Title and message are escaped, so text taken from elsewhere shows as text and cannot become
// markup.
std::string RenderLoopbackPage(const LoopbackPage& page) {
    return "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" +
           Text::EscapeHtml(page.title) +
           "</title></head>\n<body style=\"font-family:sans-serif;text-align:center;margin-top:15%\"><h1>" +
           Text::EscapeHtml(page.title) + "</h1><p>" + Text::EscapeHtml(page.message) +
           "</p></body></html>\n";
}

LoopbackListener::LoopbackListener(LoopbackListenerOptions options) : options_(std::move(options)) {}

LoopbackListener::~LoopbackListener() {
    StopServing();
}

// Meaningful only after Open succeeded, since port_ is 0 until then. The port is kept after
// closing, so the address stays the same for later steps.
std::string LoopbackListener::RedirectUri() const {
    return "http://127.0.0.1:" + std::to_string(port_) + options_.path;
}

// An object listens once: port_ stays set after Close, so a later Open is refused. An attempt that
// failed before the port was known can be repeated. The callbacks are stored only on success.
bool LoopbackListener::Open(OnRedirect onRedirect, OnTimeout onTimeout, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error != nullptr) {
            *error = why;
        }
        CloseFd(listenFd_);
        return false;
    };
    if (listenFd_ >= 0 || port_ != 0) {
        return fail("The sign-in listener was already opened");
    }
    // Non-blocking, because accept runs on the frame loop and would otherwise stall the game until
    // a browser connects.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        return fail(std::string("Cannot create the sign-in listener: ") + std::strerror(errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Bound to the loopback address only, so other machines cannot connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // the system picks a free port
    if (::bind(listenFd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 8) != 0) {
        return fail(std::string("Cannot listen on the loopback address: ") + std::strerror(errno));
    }
    // Port 0 was asked for, so the number actually given has to be read back; it arrives in
    // network byte order.
    socklen_t size = sizeof address;
    if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return fail(std::string("Cannot read the sign-in listener's port: ") + std::strerror(errno));
    }
    port_ = ntohs(address.sin_port);
    onRedirect_ = std::move(onRedirect);
    onTimeout_ = std::move(onTimeout);
    deadline_ = Now() + options_.timeoutSeconds;
    // The repeating call holds a weak reference and checks it before touching this object, which
    // may be gone by then.
    std::weak_ptr<char> alive = alive_;
    serving_ = Engine::InvokeRepeating(
        nullptr, 0, 0,
        [this, alive] {
            if (alive.lock()) {
                Serve();
            }
        },
        Engine::TimeBase::Unscaled);
    return true;
}

void LoopbackListener::Close() {
    StopServing();
}

void LoopbackListener::CloseListeningSocket() {
    CloseFd(listenFd_);
}

// May run from inside Serve or Handle, when a callback closes the listener, so both must look
// connections up again afterwards. Clearing the callbacks also frees whatever they captured.
void LoopbackListener::StopServing() {
    serving_.Cancel();
    CloseListeningSocket();
    for (auto& connection : connections_) {
        CloseFd(connection.fd);
    }
    connections_.clear();
    onRedirect_ = nullptr;
    onTimeout_ = nullptr;
}

void LoopbackListener::Serve() {
    const double now = Now();
    if (listenFd_ >= 0) {
        Accept(now);
    }
    // `onRedirect` may close or destroy this listener: after it runs, nothing is touched unless the listener
    // is still alive, and connections are found again by their descriptor.
    std::weak_ptr<char> alive = alive_;
    // Drop and a closing callback change connections_ during the loop, so it walks a copy of the
    // descriptors. Connections accepted just above are served in this same pass.
    std::vector<int> fds;
    fds.reserve(connections_.size());
    for (const auto& connection : connections_) {
        fds.push_back(connection.fd);
    }
    for (int fd : fds) {
        Connection* connection = Find(fd);
        if (connection == nullptr) {
            continue;
        }
        bool done = false;
        if (!connection->answered) {
            const ReadState state = Read(*connection);
            if (state == ReadState::Failed) {
                done = true;
            } else if (state == ReadState::Complete) {
                Handle(fd);
                if (!alive.lock()) {
                    return;
                }
                connection = Find(fd);
                if (connection == nullptr) {
                    continue;
                }
            }
        }
        // Also reached in the pass where Read refused an oversized request: that sets answered and
        // returns Pending, so the error page goes out at once.
        if (!done && connection->answered) {
            done = Flush(*connection);
        }
        // The deadline covers reading and writing alike, so a silent or slow peer cannot hold its
        // slot for good.
        if (done || now >= connection->deadline) {
            Drop(fd);
        }
    }
    // Once the redirect came, the overall timeout no longer applies. Polling goes on until the
    // last connection has its page or passes its deadline.
    if (redirected_) {
        if (connections_.empty()) {
            serving_.Cancel();
        }
        return;
    }
    if (listenFd_ >= 0 && now >= deadline_) {
        Log::Warning("The sign-in got no answer from the browser within {} seconds", options_.timeoutSeconds);
        // Taken out first because StopServing clears the member. It is called last, with no member
        // touched afterwards, since it may destroy this listener.
        OnTimeout timeout = std::move(onTimeout_);
        StopServing();
        if (timeout) {
            timeout();
        }
    }
}

// The pointer holds only until connections_ changes; look it up again after anything that may add,
// drop or clear connections.
LoopbackListener::Connection* LoopbackListener::Find(int fd) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [fd](const Connection& c) { return c.fd == fd; });
    return it == connections_.end() ? nullptr : &*it;
}

void LoopbackListener::Drop(int fd) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [fd](const Connection& c) { return c.fd == fd; });
    if (it != connections_.end()) {
        // Unread input makes the close a reset, which can take the answer with it: read it away first.
        char buffer[2048];
        while (::recv(it->fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        CloseFd(it->fd);
        connections_.erase(it);
    }
}

void LoopbackListener::Accept(double now) {
    while (true) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;  // EAGAIN: nothing more waiting; any other failure is retried next frame
        }
        // Connections over the limit are accepted and closed at once, so they do not stay queued
        // in the system's backlog.
        if (connections_.size() >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        connections_.push_back(Connection{.fd = fd, .deadline = now + options_.connectionTimeoutSeconds});
    }
}

// Appends what has arrived and never waits for more. Complete means the blank line after the
// headers is there; a body is not waited for.
LoopbackListener::ReadState LoopbackListener::Read(Connection& connection) const {
    char buffer[2048];
    while (true) {
        ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            connection.in.append(buffer, static_cast<size_t>(n));
            // Checked before the end of the headers, so a complete but oversized request is
            // refused too. The buffer can pass the limit by at most one read of 2048 bytes.
            if (connection.in.size() > options_.maxRequestBytes) {
                connection.out = ErrorAnswer(431, "Request Header Fields Too Large");
                connection.answered = true;
                return ReadState::Pending;
            }
            if (connection.in.find("\r\n\r\n") != std::string::npos) {
                return ReadState::Complete;
            }
            continue;
        }
        if (n == 0) {
            return ReadState::Failed;  // closed by the peer before a whole request
        }
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? ReadState::Pending
                                                                         : ReadState::Failed;
    }
}

// Needs a connection whose Read returned Complete: the blank line guarantees that lineEnd is
// found. Every path but a closing callback leaves an answer in out for Flush.
void LoopbackListener::Handle(int fd) {
    Connection& connection = *Find(fd);
    connection.answered = true;
    const std::string request = connection.in;
    const size_t lineEnd = request.find("\r\n");
    const std::string_view line = std::string_view(request).substr(0, lineEnd);
    const size_t firstSpace = line.find(' ');
    const size_t secondSpace =
        firstSpace == std::string_view::npos ? firstSpace : line.find(' ', firstSpace + 1);
    // For "GET /cb?code=x HTTP/1.1" the spaces are at 3 and 14, so target is the 10 characters
    // "/cb?code=x" and path is "/cb". A line with fewer than two spaces is refused.
    if (secondSpace == std::string_view::npos || !line.substr(secondSpace + 1).starts_with("HTTP/1.")) {
        connection.out = ErrorAnswer(400, "Bad Request");
        return;
    }
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view path = target.substr(0, target.find_first_of("?#"));

    std::string host;
    // Host lines are counted because a request with none or several is ambiguous and gets refused
    // below. The walk stops at the empty line, where end equals at.
    size_t hosts = 0;
    size_t at = lineEnd + 2;
    while (at < request.size()) {
        const size_t end = request.find("\r\n", at);
        if (end == std::string::npos || end == at) {
            break;
        }
        const std::string_view header = std::string_view(request).substr(at, end - at);
        const size_t colon = header.find(':');
        if (colon != std::string_view::npos && LowerAscii(Trim(header.substr(0, colon))) == "host") {
            host = std::string(Trim(header.substr(colon + 1)));
            ++hosts;
        }
        at = end + 2;
    }

    // The refusals from here to the Host check leave redirected_ false and the socket listening,
    // so a browser asking for an icon gets a 404 without using up the sign-in.
    if (path != options_.path) {
        connection.out = ErrorAnswer(404, "Not Found");
        return;
    }
    if (method != "GET") {
        connection.out = ErrorAnswer(405, "Method Not Allowed");
        return;
    }
    // A page elsewhere that makes the browser call this address under another name (DNS rebinding) is
    // turned away: the browser names the host it was sent to.
    if (hosts != 1 || host != "127.0.0.1:" + std::to_string(port_)) {
        connection.out = ErrorAnswer(400, "Bad Request");
        return;
    }

    redirected_ = true;
    CloseListeningSocket();  // one-shot: a second redirect finds nothing to connect to
    // Restarts the time limit, as this connection may have spent most of its own before the
    // request was complete.
    connection.deadline = Now() + kFlushSeconds;
    const FormFields query = ParseForm(QueryOf(target));
    // Moved to a local so that a callback that closes the listener, which clears onRedirect_, does
    // not destroy the function while it runs.
    OnRedirect onRedirect = std::move(onRedirect_);
    onTimeout_ = nullptr;
    std::weak_ptr<char> alive = alive_;
    LoopbackPage page =
        onRedirect ? onRedirect(query) : LoopbackPage{"Orvanta", "You can close this window."};
    if (!alive.lock()) {
        return;
    }
    // The callback may have closed the listener and freed the connection, so the reference from
    // the top is not used again; with no connection left there is nobody to answer.
    if (Connection* still = Find(fd)) {
        still->out = Answer(200, "OK", RenderLoopbackPage(page));
    }
}

// True means the connection is finished, whether all was sent or the send failed; false means the
// socket is full for now, and the next pass goes on from sent.
bool LoopbackListener::Flush(Connection& connection) {
    while (connection.sent < connection.out.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error result; without it the send could raise
        // SIGPIPE and end the program.
        ssize_t n = ::send(connection.fd, connection.out.data() + connection.sent,
                           connection.out.size() - connection.sent, MSG_NOSIGNAL);
        if (n > 0) {
            connection.sent += static_cast<size_t>(n);
            continue;
        }
        return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
    }
    ::shutdown(connection.fd, SHUT_WR);
    return true;
}

}  // namespace Orvanta::Platform::Social
