/*
 * Plays the player's and the platform's part for code that uses push, local or desktop
 * notifications. A permission prompt stores its callback, and scripted answers, whether immediate,
 * timed or given by the test, go through AnswerPermissionNow. An opened push goes to the handler
 * of the newest Init, while desktop notices are opened by Poll from the indices a test put in the
 * shared record.
 */
#include "platform/notifications/NotificationDoubles.h"

#include "engine/Timers.h"

namespace Orvanta::Platform {

// --- push ---

TestPush::TestPush() : alive_(std::make_shared<bool>(true)) {}
TestPush::~TestPush() = default;

void TestPush::PromptForPermission(std::function<void(bool granted)> answer) {
    ++promptCount;
    // Stored before the switch because AnswerPermissionNow takes the callback from here; a new
    // prompt replaces one still unanswered.
    pending_ = std::move(answer);
    switch (permission) {
        case PermissionScript::Grant:
            AnswerPermissionNow(true);
            break;
        case PermissionScript::Deny:
        case PermissionScript::Cancel:
            AnswerPermissionNow(false);
            break;
        case PermissionScript::Late: {
            // Destroying the double frees alive_, so the lock in the timer fails and `this` is not
            // touched.
            std::weak_ptr<bool> guard = alive_;
            Engine::Invoke(
                nullptr, lateSeconds,
                [this, guard] {
                    if (guard.lock()) {
                        AnswerPermissionNow(true);
                    }
                },
                Engine::TimeBase::Unscaled);
            break;
        }
        case PermissionScript::Never:
            break;
    }
}

void TestPush::AnswerPermissionNow(bool granted) {
    // Emptied before the call, so an answer that prompts again keeps its new pending callback.
    std::function<void(bool)> answer = std::move(pending_);
    pending_ = nullptr;
    permissionAnswers.push_back(granted);
    if (answer) {
        answer(granted);
    }
}

void TestPush::SetExternalUserId(std::string_view userId) {
    if (notReady) {
        throw PushNotReadyError("push SDK not ready");
    }
    userIds.emplace_back(userId);
}

void TestPush::OpenNotification(Json::Value additionalData) {
    if (inits.empty() || !inits.back().notificationOpened) {
        return;
    }
    PushOpenedNotification opened;
    opened.notificationId = "test-notification";
    opened.additionalData = std::move(additionalData);
    // Copied because a handler that calls Init grows `inits`, which could destroy the function
    // while it runs.
    NotificationOpenedHandler handler = inits.back().notificationOpened;
    handler(opened);
}

// --- local notifications ---

bool TestLocalNotifications::Schedule(const LocalNotification& notification) {
    if (refuse) {
        return false;
    }
    scheduled.push_back(notification);
    return true;
}

// --- desktop notifier ---

std::optional<DesktopNotifier::NoticeId> RecordingNotifier::Show(const DesktopNotice& notice,
                                                                 std::function<void()> onOpen) {
    if (!record_->available || record_->failShows) {
        return std::nullopt;
    }
    // Ids are the position plus one: after three notices the next gets id 4 at index 3. Close
    // relies on this, so entries are marked closed and not removed.
    const NoticeId id = record_->notices.size() + 1;
    record_->notices.push_back({.id = id, .notice = notice, .onOpen = std::move(onOpen)});
    return id;
}

void RecordingNotifier::Close(NoticeId id) {
    if (id >= 1 && id <= record_->notices.size()) {
        record_->notices[id - 1].closed = true;
    }
}

void RecordingNotifier::Poll() {
    ++record_->polls;
    // Taken out first, so a choice added by a handler waits for the next Poll.
    std::vector<size_t> toOpen = std::move(record_->toOpen);
    record_->toOpen.clear();
    for (size_t index : toOpen) {
        if (index < record_->notices.size() && !record_->notices[index].closed &&
            record_->notices[index].onOpen) {
            std::function<void()> onOpen = record_->notices[index].onOpen;
            onOpen();
        }
    }
}

}  // namespace Orvanta::Platform
