/*
 * Answers push calls without registering anything: each goes through SayOnce, which logs on the
 * first call only, and the arguments are dropped.
 */
#include "platform/notifications/DesktopPush.h"

#include "json/Log.h"

namespace Orvanta::Platform {

void DesktopPush::SayOnce() {
    if (!said_) {
        said_ = true;
        Log::Info("Push notifications: the desktop has no push service; this device is not registered");
    }
}

void DesktopPush::Init(const PushConfig& config) {
    (void)config;
    SayOnce();
}

void DesktopPush::PromptForPermission(std::function<void(bool granted)> answer) {
    SayOnce();
    // The answer runs before this call returns, so the caller must be ready for it; an empty
    // function is skipped.
    if (answer) {
        answer(false);
    }
}

void DesktopPush::SetExternalUserId(std::string_view userId) {
    (void)userId;
    SayOnce();
}

void DesktopPush::SendTag(std::string_view key, std::string_view value) {
    (void)key;
    (void)value;
    SayOnce();
}

void DesktopPush::SetSubscription(bool subscribed) {
    (void)subscribed;
    SayOnce();
}

}  // namespace Orvanta::Platform
