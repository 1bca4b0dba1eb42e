#pragma once
// One request to the game server, as a caller fills it for ClientServerManager::SendServerCall. The
// pipeline keeps it alive until the exchange ends and re-sends it unchanged, except for retryCounter.

#include <map>
#include <optional>
#include <string>

namespace Orvanta::Api {

struct CSRequestHelper {
    static constexpr int MAX_ATTEMPTS = 5;

    std::string Uri;     // absolute address: a base URL followed by an endpoint path (RestApi)
    std::string Method;  // "GET", "POST", "PUT" or "DELETE", any letter case
    // Extra headers, usually the authorization map of GameData::BuildAuthDict; sent in map order.
    std::optional<std::map<std::string, std::string>> Headers;
    std::string BodyString;           // JSON body; ignored for GET
    int retryCounter = MAX_ATTEMPTS;  // re-sends still allowed
    int Timeout = 60;                 // seconds allowed to establish the connection
};

}  // namespace Orvanta::Api
