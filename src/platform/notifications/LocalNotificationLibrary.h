#pragma once
// The local-notification library role: reminders the device shows by itself after a delay, even while the
// game is in the background, and the reminder the player opened the game from.
//
// DesktopLocalNotifications (DesktopLocalNotifications.h) shows them as desktop notifications;
// TestLocalNotifications (NotificationDoubles.h) is the scriptable double. Main thread only.

#include <optional>
#include <string>

namespace Orvanta::Platform {

struct LocalNotification {
    std::string title;
    std::string message;
    double delaySeconds = 0;  // from the moment it is scheduled
    std::string smallIcon;    // resource names of the application's icons
    std::string largeIcon;
    std::string customData;  // handed back when the player opens the game from it

    bool operator==(const LocalNotification&) const = default;
};

class LocalNotificationLibrary {
public:
    virtual ~LocalNotificationLibrary() = default;
    // Cancels every reminder scheduled and not yet shown, and takes back the ones being shown.
    virtual void CancelAll() = 0;
    // False when the library refused it (logged).
    virtual bool Schedule(const LocalNotification& notification) = 0;
    // The reminder the player opened the game from since the last call, if any; each opening is handed out
    // once.
    virtual std::optional<LocalNotification> TakeOpenedNotification() = 0;
};

}  // namespace Orvanta::Platform
