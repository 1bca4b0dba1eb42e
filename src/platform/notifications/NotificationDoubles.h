#pragma once
// Scriptable doubles of the notification roles for tests. Each records every call; what needs an answer is
// answered as its script says, and a test plays the player's side (opening a notification, a reminder).
// Late answers are timed calls of the world on the unscaled engine clock (ended by World::Reset or by
// destroying the double). Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/notifications/DesktopLocalNotifications.h"
#include "platform/notifications/LocalNotificationLibrary.h"
#include "platform/notifications/PushSdk.h"

namespace Orvanta::Platform {

// How the permission prompt is answered: Grant / Deny / Cancel (as not granted) at once, Late (granted
// after `lateSeconds`), or Never (kept; AnswerPermissionNow gives it).
enum class PermissionScript { Grant, Deny, Cancel, Late, Never };

class TestPush final : public PushSdk {
public:
    TestPush();
    ~TestPush() override;
    TestPush(const TestPush&) = delete;
    TestPush& operator=(const TestPush&) = delete;

    void Init(const PushConfig& config) override { inits.push_back(config); }
    void PromptForPermission(std::function<void(bool granted)> answer) override;
    void SetExternalUserId(std::string_view userId) override;
    void SendTag(std::string_view key, std::string_view value) override { tags.emplace_back(key, value); }
    void SetSubscription(bool subscribed) override { subscriptions.push_back(subscribed); }

    // The player opens a push notification carrying `additionalData`: the handler of the last Init runs.
    void OpenNotification(Json::Value additionalData);
    void AnswerPermissionNow(bool granted);

    // --- script ---
    PermissionScript permission = PermissionScript::Grant;
    double lateSeconds = 1.0;
    bool notReady = false;  // SetExternalUserId raises PushNotReadyError (and records nothing)

    // --- record ---
    std::vector<PushConfig> inits;
    int promptCount = 0;
    std::vector<bool> permissionAnswers;  // what the prompt answered, in order
    std::vector<std::string> userIds;
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<bool> subscriptions;

private:
    std::function<void(bool)> pending_;
    std::shared_ptr<bool> alive_;
};

class TestLocalNotifications final : public LocalNotificationLibrary {
public:
    void CancelAll() override { ++cancelAllCount; }
    bool Schedule(const LocalNotification& notification) override;
    std::optional<LocalNotification> TakeOpenedNotification() override {
        return std::exchange(opened, std::nullopt);
    }

    // The player opens the game from a reminder carrying `customData`.
    void OpenFrom(std::string customData) { opened = LocalNotification{.customData = std::move(customData)}; }

    // --- script ---
    bool refuse = false;  // Schedule refuses (and records nothing)

    // --- record ---
    int cancelAllCount = 0;
    std::vector<LocalNotification> scheduled;
    std::optional<LocalNotification> opened;
};

// A desktop notification service for tests of DesktopLocalNotifications.
class RecordingNotifier final : public DesktopNotifier {
public:
    struct Notice {
        NoticeId id = 0;
        DesktopNotice notice;
        std::function<void()> onOpen;
        bool closed = false;
    };
    // What the tests look at; it lives as long as the shared pointer, after the notifier is gone too.
    struct Record {
        bool available = true;
        bool failShows = false;  // Show fails
        std::vector<Notice> notices;
        int polls = 0;
        std::vector<size_t> toOpen;  // notices the player chose, delivered by the next Poll
    };

    explicit RecordingNotifier(std::shared_ptr<Record> record) : record_(std::move(record)) {}

    bool Available() override { return record_->available; }
    std::optional<NoticeId> Show(const DesktopNotice& notice, std::function<void()> onOpen) override;
    void Close(NoticeId id) override;
    void Poll() override;

private:
    std::shared_ptr<Record> record_;
};

}  // namespace Orvanta::Platform
