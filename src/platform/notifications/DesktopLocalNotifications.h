#pragma once
// Local reminders on a desktop. The notifications manager hands its reminders over when the game goes to
// the background (its window lost focus or was minimised) and cancels them when it comes back; in between,
// this library shows each one through the desktop's notification service when its delay has passed, with an
// "Open" action. Choosing it (or clicking the notification) remembers the reminder as the one the game was
// opened from and asks the window to come to the front; the manager finds it when the window regains focus.
//
// Time is the engine clock's unscaled time, checked once per frame in the TimedCalls phase, so tests drive
// it with World::RunFor. The frame hook is (re)installed by every Schedule; a World::Reset removes it.
//
// Without a notification service (no D-Bus session, the service refused) reminders are kept and logged when
// they are scheduled and when they fall due; nothing fails and nothing is an error.
//
// Lifetime: the library owns its notifier; destroying it removes its frame hook and takes back the notices
// still shown (their action could no longer reach the game). The app keeps it for the whole run. Main thread
// only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/World.h"
#include "platform/notifications/LocalNotificationLibrary.h"

namespace Orvanta::Platform {

// One notification as the desktop shows it.
struct DesktopNotice {
    std::string title;
    std::string body;
    std::string icon;  // an icon name or file path; empty: the service's default
    std::string actionLabel = "Open";
};

// The desktop's notification service (LibnotifyNotifier.h; RecordingNotifier in NotificationDoubles.h).
class DesktopNotifier {
public:
    using NoticeId = uint64_t;
    virtual ~DesktopNotifier() = default;
    // Whether there is a service to show notifications through.
    virtual bool Available() = 0;
    // Shows `notice`; `onOpen` runs (from Poll) when the player chooses its action or clicks it. nullopt
    // when it could not be shown (logged).
    virtual std::optional<NoticeId> Show(const DesktopNotice& notice, std::function<void()> onOpen) = 0;
    // Takes a shown notice back; unknown or already closed ids are ignored.
    virtual void Close(NoticeId id) = 0;
    // Delivers the service's answers; called once per frame.
    virtual void Poll() = 0;
};

struct DesktopLocalNotificationsOptions {
    // Brings the game's window to the front (the app's window); may be empty.
    std::function<void()> raiseWindow;
    // The icon shown for a reminder, from its large and small icon names; empty: the service's default.
    std::function<std::string(std::string_view largeIcon, std::string_view smallIcon)> iconFor;
    std::string actionLabel = "Open";
};

class DesktopLocalNotifications final : public LocalNotificationLibrary {
public:
    explicit DesktopLocalNotifications(std::unique_ptr<DesktopNotifier> notifier,
                                       DesktopLocalNotificationsOptions options = {});
    ~DesktopLocalNotifications() override;
    DesktopLocalNotifications(const DesktopLocalNotifications&) = delete;
    DesktopLocalNotifications& operator=(const DesktopLocalNotifications&) = delete;

    void CancelAll() override;
    bool Schedule(const LocalNotification& notification) override;
    std::optional<LocalNotification> TakeOpenedNotification() override;

    // Reminders waiting for their time (kept ones that fell due without a service included).
    size_t WaitingCount() const;
    // Reminders being shown.
    size_t ShownCount() const;

private:
    struct Reminder {
        LocalNotification notification;
        double dueTime = 0;  // unscaled engine time
        bool due = false;    // fell due without a service and is only kept
        std::optional<DesktopNotifier::NoticeId> shownAs;
    };

    void Tick();
    void Open(uint64_t serial);
    void InstallHook();

    std::unique_ptr<DesktopNotifier> notifier_;
    DesktopLocalNotificationsOptions options_;
    std::vector<std::pair<uint64_t, Reminder>> reminders_;  // by serial, in scheduling order
    uint64_t nextSerial_ = 1;
    std::optional<LocalNotification> opened_;
    Engine::HookId hook_ = 0;
};

}  // namespace Orvanta::Platform
