#pragma once
// Push notifications on a desktop: there is no push service to register this device with, so nothing is
// registered and nothing will ever be opened. The first call says so once in the log; the permission
// prompt answers "not granted" at once; user ids, tags and subscription changes are dropped quietly.
// Reminders the game schedules itself are local notifications (DesktopLocalNotifications.h).

#include "platform/notifications/PushSdk.h"

namespace Orvanta::Platform {

class DesktopPush final : public PushSdk {
public:
    void Init(const PushConfig& config) override;
    void PromptForPermission(std::function<void(bool granted)> answer) override;
    void SetExternalUserId(std::string_view userId) override;
    void SendTag(std::string_view key, std::string_view value) override;
    void SetSubscription(bool subscribed) override;

private:
    void SayOnce();
    bool said_ = false;
};

}  // namespace Orvanta::Platform
