#pragma once
// The reminders the server asks for (callbacks "notification" and "notification-delete"). They live in
// `notificationsToSchedule` while the game is in front and only in the device's notification library while
// it is in the background: losing focus hands every entry over, regaining it reports the reminder the game
// was opened from (if any) and then cancels everything handed over and empties the map (Init). The server
// sends them again when it wants them.
//
// The desktop game keeps running while its window is in the background, so a reminder scheduled then is
// handed over at once (it would otherwise be lost when focus returns), and a second focus loss without a
// return in between hands nothing over twice.
//
// The application hands the library over with Setup (DesktopLocalNotifications on a desktop,
// TestLocalNotifications in tests); it is borrowed and must outlive the manager. Focus reaches the manager
// as OnApplicationFocus from World::SetApplicationFocus.
//
// One manager, created on first use as the persistent object "_LocalNotificationsManager". Main thread only.

#include <map>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "platform/notifications/LocalNotificationLibrary.h"
#include "services/notifications/NotificationOpening.h"

namespace Orvanta::Services {

struct LocalNotificationsServices {
    Platform::LocalNotificationLibrary* library = nullptr;
    // Sends the opening of a reminder. Empty: the GET through the request pipeline.
    OpenNotificationHook openNotification;
};

class LocalNotificationsManager final : public Engine::Cloneable<LocalNotificationsManager> {
public:
    static constexpr std::string_view SMALL_ICON = "icon_small";
    static constexpr std::string_view LARGE_ICON = "icon_large";

    struct Notification {
        std::string title;
        std::string message;
        int seconds = 0;  // delay from the moment it is handed to the library
        std::string customData;

        bool operator==(const Notification&) const = default;
    };

    static LocalNotificationsManager& Instance();
    static LocalNotificationsManager* Existing();

    void Setup(LocalNotificationsServices services) { services_ = std::move(services); }

    // Has the library cancel every reminder it holds, and empties the map.
    void Init();
    // Nothing when `seconds` <= 0 or `id` is already in the map (the first one stays).
    void ScheduleNotification(const std::string& id, const std::string& title, const std::string& body,
                              int seconds, const std::string& customData);
    void UnscheduleNotification(const std::string& id);
    // Reports the reminder the game was opened from, when its custom data is not blank.
    void Process();
    // Reports a reminder opened through the deep link orvanta://notification/ID.
    void ProcessOpenedNotification(std::string_view customData);

    std::map<std::string, Notification> notificationsToSchedule;

protected:
    void OnApplicationFocus(bool focused) override;

private:
    bool HandOver(const Notification& notification);

    LocalNotificationsServices services_;
    std::string openedCustomData_;  // of the reminder the game was opened from, until Process
    bool handedOver_ = false;       // in the background, with the map handed to the library
    bool warnedNoLibrary_ = false;
};

}  // namespace Orvanta::Services
