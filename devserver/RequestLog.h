#pragma once
// The admin interface's log of received requests, read back by tests through GET /admin/requests.
//
// It holds the last `capacity` requests only, each body cut to `maxBodyBytes`, so a long run or a stream of
// large uploads cannot grow the server without bound. Everything is stored as valid UTF-8: a byte that is
// not is written as the four characters \xNN, so a bad request can never make the log unreadable. An
// "Authorization" header keeps only its scheme and, for a bearer token, the first 8 hex digits of the
// token's SHA-256 (the fingerprint the client's own reports show): the log never holds a credential.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/Json.h"

namespace Orvanta::DevServer {

using Json::Ordered;

// `text` with every byte that does not belong to a well-formed UTF-8 sequence written as \xNN.
std::string ShowableText(std::string_view text);

struct ReceivedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string_view body;
};

class RequestLog {
public:
    static constexpr std::size_t kCapacity = 500;
    static constexpr std::size_t kMaxBodyBytes = 4096;

    explicit RequestLog(std::size_t capacity = kCapacity, std::size_t maxBodyBytes = kMaxBodyBytes);

    // Appends one entry {method, path, query, headers, body}, dropping the oldest beyond the capacity. A cut
    // body carries "body_cut": true and "body_bytes" (the size received); one that was not valid UTF-8
    // carries "body_escaped": true.
    void Add(const ReceivedRequest& request);
    Ordered Entries() const;  // oldest first
    std::size_t Size() const;
    void Clear();

private:
    const std::size_t capacity_;
    const std::size_t maxBodyBytes_;
    mutable std::mutex mutex_;
    std::deque<Ordered> entries_;
};

}  // namespace Orvanta::DevServer
