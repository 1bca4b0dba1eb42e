/*
 * Keeps reminders in a map and passes them to the device library when focus is lost. `handedOver_`
 * records which side of that switch the game is on: while it is set, a new reminder goes to the
 * library at once and a removed one leaves only the map. Regaining focus runs Process and then
 * Init, which starts again with an empty map and the flag cleared.
 */
#include "services/notifications/LocalNotificationsManager.h"

#include <cctype>
#include <optional>
#include <utility>

#include "engine/Singleton.h"
#include "json/Log.h"

namespace Orvanta::Services {
namespace {

// Empty text counts as blank, since the loop finds nothing to object to.
bool IsBlank(std::string_view text) {
    for (char c : text) {
        if (std::isspace(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

LocalNotificationsManager& LocalNotificationsManager::Instance() {
    return Engine::Singleton<LocalNotificationsManager>::Instance();
}
LocalNotificationsManager* LocalNotificationsManager::Existing() {
    return Engine::Singleton<LocalNotificationsManager>::Existing();
}

void LocalNotificationsManager::Init() {
    if (services_.library != nullptr) {
        services_.library->CancelAll();
    } else if (!warnedNoLibrary_) {
        warnedNoLibrary_ = true;
        Log::Warning(
            "LocalNotificationsManager: no notification library; reminders are only kept in the list");
    }
    notificationsToSchedule.clear();
    handedOver_ = false;
}

void LocalNotificationsManager::ScheduleNotification(const std::string& id, const std::string& title,
                                                     const std::string& body, int seconds,
                                                     const std::string& customData) {
    // A repeated id does not update the text or the delay of the kept reminder; to change one,
    // unschedule it first.
    if (seconds <= 0 || notificationsToSchedule.contains(id)) {
        return;
    }
    auto [it, added] = notificationsToSchedule.emplace(id, Notification{title, body, seconds, customData});
    Log::Info("LocalNotificationsManager: reminder {} kept, due in {} s", id, seconds);
    if (handedOver_) {
        HandOver(it->second);
    }
}

void LocalNotificationsManager::UnscheduleNotification(const std::string& id) {
    if (notificationsToSchedule.erase(id) > 0 && handedOver_) {
        // The library cancels only everything at once: one already handed over still shows.
        Log::Info(
            "LocalNotificationsManager: reminder {} removed while in the background; the device keeps it",
            id);
    }
}

// Needs a library: `handedOver_`, which gates the call from ScheduleNotification, is set only past
// the null check in OnApplicationFocus. A refused reminder is logged and stays in the map, and the
// remaining ones are still handed over.
bool LocalNotificationsManager::HandOver(const Notification& notification) {
    Platform::LocalNotification device{.title = notification.title,
                                       .message = notification.message,
                                       .delaySeconds = static_cast<double>(notification.seconds),
                                       .smallIcon = std::string(SMALL_ICON),
                                       .largeIcon = std::string(LARGE_ICON),
                                       .customData = notification.customData};
    if (!services_.library->Schedule(device)) {
        Log::Warning("LocalNotificationsManager: the library refused reminder \"{}\"", notification.title);
        return false;
    }
    return true;
}

void LocalNotificationsManager::OnApplicationFocus(bool focused) {
    if (services_.library == nullptr) {
        if (focused) {
            Init();
        }
        return;
    }
    if (focused) {
        // The opened reminder is taken before Init, which has the library cancel everything it
        // holds.
        if (std::optional<Platform::LocalNotification> opened = services_.library->TakeOpenedNotification()) {
            openedCustomData_ = opened->customData;
            Process();
        }
        Init();
        return;
    }
    if (handedOver_) {
        return;
    }
    handedOver_ = true;
    for (const auto& [id, notification] : notificationsToSchedule) {
        HandOver(notification);
    }
}

void LocalNotificationsManager::Process() {
    // The exchange empties the field while reading it, so a second call to Process does not report
    // the same opening again.
    const std::string customData = std::exchange(openedCustomData_, std::string());
    if (IsBlank(customData)) {
        return;
    }
    ProcessOpenedNotification(customData);
}

void LocalNotificationsManager::ProcessOpenedNotification(std::string_view customData) {
    // Tested here too because this method is public and can be called without going through
    // Process.
    if (IsBlank(customData)) {
        return;
    }
    NotificationOpening::Report(customData, services_.openNotification);
}

}  // namespace Orvanta::Services
