#pragma once
// The receiving end of a browser sign-in (RFC 8252 §7.3): a one-shot HTTP listener on 127.0.0.1 and a free
// port, to which the provider's authorisation page redirects the browser with the code.
//
//   LoopbackListener listener({.path = "/callback", .timeoutSeconds = 300});
//   listener.Open([](const FormFields& query) { return LoopbackPage{...}; },
//                 [] { /* nothing came in time */ }, &error);
//   ... open listener.RedirectUri() + the authorisation request in the browser ...
//
// It accepts only GET on exactly `path` with the Host header of its own address; anything else (a favicon,
// another path, another method, a request too large) is answered with an error page and the listener goes
// on waiting. The first matching request is handed to `onRedirect`, whose page is sent back to the browser;
// the listening socket closes at that moment, so a second redirect finds nothing. When `timeoutSeconds` of
// the engine's unscaled time pass first, `onTimeout` runs and the listener closes.
//
// Everything runs on the main thread: the sockets never block and are served once per frame from the
// frame loop's timed calls. The callbacks may destroy the listener. Destroying it closes every socket.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Timers.h"
#include "platform/social/UrlForm.h"

namespace Orvanta::Platform::Social {

// The small page the browser shows after the redirect.
struct LoopbackPage {
    std::string title;    // plain text; escaped when written
    std::string message;  // plain text; escaped when written
};

struct LoopbackListenerOptions {
    std::string path = "/callback";        // the one path of the redirect URI
    double timeoutSeconds = 300;           // from Open until the redirect must have arrived
    size_t maxRequestBytes = 8192;         // request line and headers; more is refused
    double connectionTimeoutSeconds = 10;  // a connection that sends no whole request in this time is closed
};

class LoopbackListener {
public:
    using OnRedirect = std::function<LoopbackPage(const FormFields& query)>;
    using OnTimeout = std::function<void()>;

    explicit LoopbackListener(LoopbackListenerOptions options = {});
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // Binds 127.0.0.1 on a port the system chooses and starts serving. False, with the reason in `error`,
    // when the system refuses; a listener opens once.
    bool Open(OnRedirect onRedirect, OnTimeout onTimeout, std::string* error = nullptr);
    // Stops at once: no callback runs afterwards.
    void Close();

    // Waiting for the redirect.
    bool Listening() const { return listenFd_ >= 0; }
    int Port() const { return port_; }
    // "http://127.0.0.1:PORT/callback".
    std::string RedirectUri() const;

private:
    struct Connection {
        int fd = -1;
        std::string in;
        std::string out;
        size_t sent = 0;
        double deadline = 0;
        bool answered = false;
    };

    enum class ReadState { Pending, Complete, Failed };

    void Serve();
    void Accept(double now);
    Connection* Find(int fd);
    void Drop(int fd);
    // Reads what arrived without blocking.
    ReadState Read(Connection& connection) const;
    // Answers the whole request that arrived on `fd`.
    void Handle(int fd);
    // Sends what is left of the answer; true when the connection is done with.
    static bool Flush(Connection& connection);
    void CloseListeningSocket();
    void StopServing();

    LoopbackListenerOptions options_;
    int listenFd_ = -1;
    int port_ = 0;
    double deadline_ = 0;
    bool redirected_ = false;
    std::vector<Connection> connections_;
    OnRedirect onRedirect_;
    OnTimeout onTimeout_;
    Engine::InvokeHandle serving_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// The page as the listener writes it: a small UTF-8 HTML document with `title` and `message` escaped.
std::string RenderLoopbackPage(const LoopbackPage& page);

}  // namespace Orvanta::Platform::Social
