#pragma once
// The push-notification service SDK role, written from what the push manager needs: start it with the
// service's application id and a handler for opened notifications, ask for the permission, link the device
// to the player (external user id), send tags and switch the subscription.
//
// DesktopPush (DesktopPush.h) is the desktop's: there is no push service to register with. TestPush
// (NotificationDoubles.h) is the scriptable double. Main thread only; the opened-notification handler runs
// on the main thread.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "json/Json.h"

namespace Orvanta::Platform {

// A push notification the player opened.
struct PushOpenedNotification {
    std::string notificationId;  // the service's own id
    std::string title;
    std::string body;
    // The custom data the sender attached (an object; empty when there was none).
    Json::Value additionalData = Json::Value::object();
    std::optional<std::string> launchUrl;
};

using NotificationOpenedHandler = std::function<void(const PushOpenedNotification& opened)>;

// How a notification that arrives while the game is in front is shown.
enum class ForegroundDisplay { None, InAppAlert, Notification };

struct PushConfig {
    std::string appId;
    NotificationOpenedHandler notificationOpened;  // may be empty
    bool autoPromptForPermission = false;
    bool openLaunchUrlsInApp = false;
    ForegroundDisplay foregroundDisplay = ForegroundDisplay::Notification;
};

// Raised by SetExternalUserId when the SDK's own state is not there yet (it was not started, or it lost
// its registration); the call had no effect.
class PushNotReadyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class PushSdk {
public:
    virtual ~PushSdk() = default;
    virtual void Init(const PushConfig& config) = 0;
    // Asks the player for the permission to show notifications; `answer` (may be empty) gets whether it was
    // granted, later or never.
    virtual void PromptForPermission(std::function<void(bool granted)> answer) = 0;
    // May raise PushNotReadyError.
    virtual void SetExternalUserId(std::string_view userId) = 0;
    virtual void SendTag(std::string_view key, std::string_view value) = 0;
    virtual void SetSubscription(bool subscribed) = 0;
};

}  // namespace Orvanta::Platform
