#pragma once
// One request to the game server, as a caller fills it for ClientServerManager::SendServerCall. The
// pipeline keeps it alive until the exchange ends and re-sends it unchanged, except for retryCounter.

#include <functional>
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
    // Runs once when the exchange ends without calling the response callback: the attempts are used up
    // (after the network-error notice), the server answered 401, or the answer could not be read. Lets a
    // caller that keeps a control disabled while it waits give the player a way on. May be empty.
    std::function<void()> onNoAnswer;
};

}  // namespace Orvanta::Api
