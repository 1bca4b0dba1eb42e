/*
 * Starts the push SDK on first need and passes opened notifications on to the server report.
 * SetUserID, AddTag and EnableDisableNotification go through EnsureInitialized, which runs Init
 * until it has succeeded once, so callers need not call Init themselves. In the other direction
 * the SDK's opened handler leads through HandleNotificationOpened to Process, which takes the id
 * from the additional data and gives it to NotificationOpening::Report.
 */
#include "services/notifications/PushNotificationsManager.h"

#include "app/Config.h"
#include "engine/Singleton.h"
#include "json/Log.h"

namespace Orvanta::Services {

PushNotificationsManager& PushNotificationsManager::Instance() {
    return Engine::Singleton<PushNotificationsManager>::Instance();
}
PushNotificationsManager* PushNotificationsManager::Existing() {
    return Engine::Singleton<PushNotificationsManager>::Existing();
}

void PushNotificationsManager::Init() {
    if (services_.push == nullptr) {
        // EnsureInitialized comes here on every call while there is no SDK; the flag keeps the
        // warning to one line.
        if (!warnedNoSdk_) {
            warnedNoSdk_ = true;
            Log::Warning("PushNotificationsManager: no push SDK; push notifications are off");
        }
        return;
    }
    Platform::PushConfig config;
    config.appId = Config::GetString("pushAppId");
    // The SDK may outlive the manager (World::Reset): reach it through its handle.
    config.notificationOpened = [self = Engine::Handle<PushNotificationsManager>(this)](
                                    const Platform::PushOpenedNotification& opened) {
        if (PushNotificationsManager* manager = self.Get()) {
            manager->HandleNotificationOpened(opened);
        }
    };
    config.autoPromptForPermission = false;
    config.openLaunchUrlsInApp = false;
    config.foregroundDisplay = Platform::ForegroundDisplay::Notification;
    services_.push->Init(config);
    // Init does not test this flag itself; EnsureInitialized does, which keeps the calls behind it
    // from starting the SDK again.
    isInitialized = true;
    services_.push->PromptForPermission([](bool) {});
}

// Without an SDK the flag stays false, so an SDK handed over later through Setup is started by the
// next call.
bool PushNotificationsManager::EnsureInitialized() {
    if (!isInitialized) {
        Init();
    }
    return services_.push != nullptr && isInitialized;
}

void PushNotificationsManager::SetUserID(std::string_view userId) {
    if (!EnsureInitialized()) {
        return;
    }
    try {
        services_.push->SetExternalUserId(userId);
    } catch (const Platform::PushNotReadyError& e) {
        Log::Warning("PushNotificationsManager: external user id not set: {}", e.what());
    }
}

void PushNotificationsManager::AddTag(std::string_view key, std::string_view value) {
    if (EnsureInitialized()) {
        services_.push->SendTag(key, value);
    }
}

void PushNotificationsManager::EnableDisableNotification(bool enabled) {
    if (EnsureInitialized()) {
        services_.push->SetSubscription(enabled);
    }
}

void PushNotificationsManager::HandleNotificationOpened(const Platform::PushOpenedNotification& result) {
    Process(result.additionalData);
}

void PushNotificationsManager::Process(const Json::Value& additionalData) {
    const Json::Value* idValue = Json::Find(additionalData, "id");
    // A notification without an id is normal and ends here without a log line.
    if (idValue == nullptr) {
        return;
    }
    std::optional<std::string> id = Json::AsText(*idValue);
    if (!id) {
        Log::Warning(
            "PushNotificationsManager: an opened notification's \"id\" is neither text nor a number");
        return;
    }
    // Report still checks the id's characters and length, and an empty hook makes it use Send.
    NotificationOpening::Report(*id, services_.openNotification);
}

}  // namespace Orvanta::Services
