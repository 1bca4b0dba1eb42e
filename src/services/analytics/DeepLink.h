#pragma once
// The game's own addresses, "orvanta://HOST/PATH?QUERY", which the desktop hands to the game as its program
// argument (the .desktop file registers the scheme: `orvanta orvanta://open/event_12?src=x`). They come from
// outside (a web page, another program), so they are read strictly:
//   - at most MAX_DEEP_LINK_BYTES bytes, printable ASCII only, of the characters an address may hold
//     (no spaces, no quotes, no fragment "#");
//   - the scheme "orvanta" (any letter case), then a known host (any letter case), nothing else in the
//     authority (no user, no port);
//   - path segments and query names and values are percent-decoded; an escape that is not "%" followed by
//     two hexadecimal digits, or that decodes to a control character or to bytes that are not UTF-8, refuses
//     the whole link;
//   - at most MAX_DEEP_LINK_PARAMETERS query parameters, each with a name.
// Known hosts:
//   "open"          an attribution link: at least one path segment ("orvanta://open/event_12?src=x"); its
//                   address goes to AnalyticsManager::ProcessDeeplink.
//   "notification"  a reminder that was opened: exactly one segment, the notification id, 1 to 64 letters,
//                   digits, "-" or "_" ("orvanta://notification/17"); goes to the notifications manager.
// Empty path segments ("//", a trailing "/") are ignored.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvanta::Services {

inline constexpr size_t MAX_DEEP_LINK_BYTES = 2048;
inline constexpr size_t MAX_DEEP_LINK_PARAMETERS = 32;
inline constexpr size_t MAX_NOTIFICATION_ID_BYTES = 64;

enum class DeepLinkKind { Attribution, Notification };

enum class DeepLinkError {
    None,
    Empty,
    TooLong,
    BadCharacter,  // a byte an address may not hold
    NotOrvanta,    // another scheme
    UnknownHost,   // not a known host (a user or port included)
    BadEscape,     // a malformed percent-escape, or one that decodes to a control character or broken UTF-8
    BadPath,       // the path does not fit the host
    BadQuery,      // too many parameters, or one without a name
};

const char* DeepLinkErrorName(DeepLinkError error);  // "empty", "too long", ...

struct DeepLink {
    DeepLinkKind kind = DeepLinkKind::Attribution;
    std::string address;                                     // the link exactly as received
    std::string host;                                        // lower case: "open", "notification"
    std::vector<std::string> path;                           // decoded, non-empty segments
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::string notificationId;                              // Notification links only
};

struct DeepLinkResult {
    std::optional<DeepLink> link;
    DeepLinkError error = DeepLinkError::None;

    explicit operator bool() const { return link.has_value(); }
};

DeepLinkResult ParseDeepLink(std::string_view text);

// Whether `text` may be put into an address as a notification id: 1 to MAX_NOTIFICATION_ID_BYTES letters,
// digits, "-" or "_".
bool IsNotificationId(std::string_view text);

}  // namespace Orvanta::Services
