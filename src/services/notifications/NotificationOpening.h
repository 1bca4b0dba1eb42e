#pragma once
// Telling the game server that the player opened the game from a notification (a push notification or a
// local reminder): GET base + "notification/open/" + id, without authorization, through the request
// pipeline. The server acts through the callbacks of its answer; the answer text itself is only logged, with
// any credential in it masked.
//
// The id is put into the address as it is, so one that could change the address (anything but letters,
// digits, "-", "_", "." and "~", or longer than MAX_ID_BYTES) is refused and logged instead.

#include <functional>
#include <string>
#include <string_view>

namespace Orvanta::Services {

// Sends the opening of notification `id` to the server. Empty hook: NotificationOpening::Send.
using OpenNotificationHook = std::function<void(const std::string& id)>;

class NotificationOpening {
public:
    static constexpr size_t MAX_ID_BYTES = 128;

    NotificationOpening() = delete;

    static bool IsSafeId(std::string_view id);
    // Checks the id, then sends through `hook` when set, else through ClientServerManager.
    static void Report(std::string_view id, const OpenNotificationHook& hook);
    // The GET through ClientServerManager, its answer logged.
    static void Send(const std::string& id);
    // `text` with the values of credential members ("token", "authorization", "password", ...) of a JSON
    // text, or every "Bearer ..." of another text, replaced by "[redacted]".
    static std::string MaskCredentials(const std::string& text);
};

}  // namespace Orvanta::Services
