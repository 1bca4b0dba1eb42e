#pragma once
// Plays the browser's side of a loopback redirect in a test, on the one thread: connects to 127.0.0.1,
// sends a raw request, and runs frames (in which the listener serves) until the listener has answered and
// closed the connection.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/World.h"

namespace Orvanta::Platform::Social::Testing {

struct RawAnswer {
    bool connected = false;
    int status = 0;    // 0: no answer
    std::string text;  // the whole answer, headers and body
    std::string Body() const {
        const size_t at = text.find("\r\n\r\n");
        return at == std::string::npos ? std::string() : text.substr(at + 4);
    }
};

inline int ConnectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline RawAnswer Exchange(int port, const std::string& request, int maxFrames = 600) {
    RawAnswer answer;
    int fd = ConnectLoopback(port);
    if (fd < 0) {
        return answer;
    }
    answer.connected = true;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    for (int frame = 0; frame < maxFrames; ++frame) {
        Engine::World::RunFrames(1);
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            answer.text.append(buffer, static_cast<size_t>(n));
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            break;  // the listener closed the connection
        }
    }
    ::close(fd);
    if (answer.text.starts_with("HTTP/1.1 ")) {
        answer.status = std::stoi(answer.text.substr(9, 3));
    }
    return answer;
}

inline std::string Get(int port, const std::string& target, const std::string& host = {}) {
    return "GET " + target +
           " HTTP/1.1\r\nHost: " + (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
           "\r\nUser-Agent: test\r\n\r\n";
}

}  // namespace Orvanta::Platform::Social::Testing
