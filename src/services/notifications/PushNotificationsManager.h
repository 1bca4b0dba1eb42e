#pragma once
// Connects the game to the push-notification service: registers the device, links it to the player's server
// id, and when the player opens the game from a push notification that carries a server notification id
// ("id" in its additional data), tells the server (NotificationOpening.h).
//
// The application hands the SDK role over with Setup (DesktopPush on a desktop, TestPush in tests); it is
// borrowed and must outlive the manager. Without one every call is only logged.
//
// One manager, created on first use as the persistent object "_PushNotificationsManager". Main thread only.

#include <string_view>

#include "engine/Component.h"
#include "json/Json.h"
#include "platform/notifications/PushSdk.h"
#include "services/notifications/NotificationOpening.h"

namespace Orvanta::Services {

struct PushNotificationsServices {
    Platform::PushSdk* push = nullptr;
    // Sends the opening of a notification. Empty: the GET through the request pipeline.
    OpenNotificationHook openNotification;
};

class PushNotificationsManager final : public Engine::Cloneable<PushNotificationsManager> {
public:
    static PushNotificationsManager& Instance();
    static PushNotificationsManager* Existing();

    void Setup(PushNotificationsServices services) { services_ = std::move(services); }

    // Starts the SDK with "pushAppId", HandleNotificationOpened as the opened handler, no automatic
    // permission prompt, no in-app opening of launch addresses and notifications in front shown as system
    // notifications; then asks for the permission (the answer is not used).
    void Init();
    // The player's server id as the SDK's external user id (initialising first when needed). The SDK not
    // being ready is ignored.
    void SetUserID(std::string_view userId);
    void AddTag(std::string_view key, std::string_view value);
    void EnableDisableNotification(bool enabled);

    void HandleNotificationOpened(const Platform::PushOpenedNotification& result);
    // When `additionalData` holds "id" (text or number), reports the opening of that notification.
    void Process(const Json::Value& additionalData);

    bool isInitialized = false;

private:
    bool EnsureInitialized();

    PushNotificationsServices services_;
    bool warnedNoSdk_ = false;
};

}  // namespace Orvanta::Services
