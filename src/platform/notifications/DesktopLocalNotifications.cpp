/*
 * Keeps scheduled reminders in a list and shows them through the notifier once their time has
 * come. Schedule stores an entry under a fresh serial and installs the frame hook, which runs
 * Tick. Tick first polls the notifier, which may call Open for a chosen notice, and then shows
 * what is due. Open moves the reminder from the list to opened_, where TakeOpenedNotification
 * collects it. An entry counts as waiting while shownAs is empty and as shown once it holds a
 * notice id.
 */
#include "platform/notifications/DesktopLocalNotifications.h"

#include <algorithm>
#include <utility>

#include "json/Log.h"

namespace Orvanta::Platform {
namespace {

double Now() {
    return Engine::World::GetClock().UnscaledTime();
}

}  // namespace

DesktopLocalNotifications::DesktopLocalNotifications(std::unique_ptr<DesktopNotifier> notifier,
                                                     DesktopLocalNotificationsOptions options)
    : notifier_(std::move(notifier)), options_(std::move(options)) {}

DesktopLocalNotifications::~DesktopLocalNotifications() {
    Engine::World::RemovePhaseHook(hook_);
    // The notifier goes with the library: its notices' actions could no longer reach the game.
}

void DesktopLocalNotifications::InstallHook() {
    // A World::Reset drops hooks; ids are never reused, so removing a stale one is harmless.
    Engine::World::RemovePhaseHook(hook_);
    // The hook captures `this`, so the destructor has to remove it before the object goes.
    hook_ = Engine::World::AddPhaseHook(Engine::Phase::TimedCalls, [this] { Tick(); });
}

bool DesktopLocalNotifications::Schedule(const LocalNotification& notification) {
    if (!notifier_) {
        Log::Warning("Local notifications: no notifier; reminder \"{}\" refused", notification.title);
        return false;
    }
    // A negative delay counts as zero. At time 10, a delay of 30 falls due at 40, and a delay of
    // -5 at 10, which the next Tick picks up.
    const double delay = std::max(0.0, notification.delaySeconds);
    Reminder reminder{.notification = notification, .dueTime = Now() + delay};
    reminders_.emplace_back(nextSerial_++, std::move(reminder));
    if (!notifier_->Available()) {
        Log::Info("Local notifications: no desktop notification service; reminder \"{}\" kept (due in {} s)",
                  notification.title, delay);
    }
    InstallHook();
    return true;
}

// Leaves opened_ alone, so an opening already recorded can still be collected after the list is
// emptied.
void DesktopLocalNotifications::CancelAll() {
    for (auto& [serial, reminder] : reminders_) {
        if (reminder.shownAs && notifier_) {
            notifier_->Close(*reminder.shownAs);
        }
    }
    reminders_.clear();
}

std::optional<LocalNotification> DesktopLocalNotifications::TakeOpenedNotification() {
    return std::exchange(opened_, std::nullopt);
}

size_t DesktopLocalNotifications::WaitingCount() const {
    return static_cast<size_t>(
        std::count_if(reminders_.begin(), reminders_.end(), [](const auto& r) { return !r.second.shownAs; }));
}

size_t DesktopLocalNotifications::ShownCount() const {
    return reminders_.size() - WaitingCount();
}

void DesktopLocalNotifications::Tick() {
    if (!notifier_) {
        return;
    }
    // Polling comes before the walk below because an open handler erases its entry from
    // reminders_.
    notifier_->Poll();
    const double now = Now();
    // Showing may fail and log; collect first so the list is not walked while it could change.
    std::vector<uint64_t> dueNow;
    for (const auto& [serial, reminder] : reminders_) {
        // The `due` flag keeps a reminder that could not be shown from being tried and logged
        // again every frame; it stays in the list as waiting.
        if (!reminder.shownAs && !reminder.due && reminder.dueTime <= now) {
            dueNow.push_back(serial);
        }
    }
    for (uint64_t serial : dueNow) {
        auto it = std::find_if(reminders_.begin(), reminders_.end(),
                               [serial](const auto& r) { return r.first == serial; });
        if (it == reminders_.end()) {
            continue;
        }
        Reminder& reminder = it->second;
        const LocalNotification& n = reminder.notification;
        if (!notifier_->Available()) {
            reminder.due = true;
            Log::Info("Local notifications: reminder due (not shown, no notification service): \"{}\": {}",
                      n.title, n.message);
            continue;
        }
        DesktopNotice notice{
            .title = n.title,
            .body = n.message,
            .icon = options_.iconFor ? options_.iconFor(n.largeIcon, n.smallIcon) : std::string(),
            .actionLabel = options_.actionLabel};
        // The handler captures the serial, not the entry: the vector moves its elements when it
        // grows or erases, while a serial stays valid and simply finds nothing after a cancel.
        reminder.shownAs = notifier_->Show(notice, [this, serial] { Open(serial); });
        if (!reminder.shownAs) {
            reminder.due = true;
            Log::Info("Local notifications: reminder \"{}\" could not be shown; kept", n.title);
        }
    }
}

void DesktopLocalNotifications::Open(uint64_t serial) {
    auto it = std::find_if(reminders_.begin(), reminders_.end(),
                           [serial](const auto& r) { return r.first == serial; });
    if (it == reminders_.end()) {
        return;  // cancelled meanwhile
    }
    // Copied out before the erase destroys the entry. A second opening before the first is
    // collected replaces it.
    opened_ = it->second.notification;
    if (it->second.shownAs) {
        notifier_->Close(*it->second.shownAs);
    }
    reminders_.erase(it);
    Log::Info("Local notifications: the game was opened from reminder \"{}\"", opened_->title);
    // Raising the window comes last, so anything it sets off finds opened_ filled and the entry
    // gone. The log line above reads opened_ and must stay ahead of it.
    if (options_.raiseWindow) {
        options_.raiseWindow();
    }
}

}  // namespace Orvanta::Platform
