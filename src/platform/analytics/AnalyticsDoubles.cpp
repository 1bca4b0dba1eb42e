/*
 * Plays back scripted answers for the attribution and app analytics roles without a real SDK. Each
 * start or check is recorded first, then the script decides whether the handler runs inside the
 * call, later on a timer, or only when a test asks. Both doubles hold an alive_ token so that a
 * timed answer is dropped once its double is destroyed.
 */
#include "platform/analytics/AnalyticsDoubles.h"

#include <thread>
#include <utility>

#include "engine/Timers.h"

namespace Orvanta::Platform {
namespace {

// Runs `call` after `seconds` of unscaled engine time unless the double is gone by then.
void Later(const std::shared_ptr<bool>& alive, double seconds, std::function<void()> call) {
    // Only whether the token still exists matters; its bool is not read. The weak copy does not
    // keep it alive, so the raw this inside call is not used after destruction.
    std::weak_ptr<bool> guard = alive;
    Engine::Invoke(
        nullptr, seconds,
        [guard, call = std::move(call)] {
            if (guard.lock()) {
                call();
            }
        },
        Engine::TimeBase::Unscaled);
}

}  // namespace

// --- attribution ---

TestAttribution::TestAttribution() : alive_(std::make_shared<bool>(true)) {}
TestAttribution::~TestAttribution() = default;

void TestAttribution::Start(const AttributionConfig& config) {
    // Recorded before the switch because AnswerDeferredLinkNow takes the handler from
    // starts.back().
    starts.push_back(config);
    deviceId = idAfterStart;
    switch (deferredAnswer) {
        case ScriptedAnswer::Succeed:
            AnswerDeferredLinkNow(deferredLink);
            break;
        case ScriptedAnswer::Late:
            Later(alive_, lateSeconds, [this] { AnswerDeferredLinkNow(deferredLink); });
            break;
        case ScriptedAnswer::Fail:
        case ScriptedAnswer::Cancel:
        case ScriptedAnswer::Never:
            break;
    }
}

void TestAttribution::AnswerDeferredLinkNow(const std::string& url) {
    if (!starts.empty() && starts.back().deferredDeeplink) {
        // A copy: the handler may start the SDK again.
        DeferredDeeplinkHandler handler = starts.back().deferredDeeplink;
        handler(url);
    }
}

// --- app analytics ---

TestAppAnalytics::TestAppAnalytics() : alive_(std::make_shared<bool>(true)) {}
TestAppAnalytics::~TestAppAnalytics() = default;

void TestAppAnalytics::CheckAndFixDependencies(DependencyAnswer answer) {
    ++checkCount;
    // Overwrites an unanswered earlier check, so only the newest answer can still be given.
    pending_ = std::move(answer);
    switch (dependencyAnswer) {
        case ScriptedAnswer::Succeed:
            AnswerDependenciesNow(DependencyStatus::Available);
            break;
        case ScriptedAnswer::Fail:
            AnswerDependenciesNow(failStatus);
            break;
        case ScriptedAnswer::Cancel:
            AnswerDependenciesNow(DependencyStatus::Cancelled);
            break;
        case ScriptedAnswer::Late:
            Later(alive_, lateSeconds, [this] { AnswerDependenciesNow(DependencyStatus::Available); });
            break;
        case ScriptedAnswer::Never:
            break;
    }
}

void TestAppAnalytics::AnswerDependenciesNow(DependencyStatus status) {
    DependencyAnswer answer = std::move(pending_);
    // Cleared before the call, since a moved-from function has an unspecified state and the answer
    // may begin another check that fills pending_ again.
    pending_ = nullptr;
    if (answer) {
        answer(status);
    }
}

void TestAppAnalytics::AnswerDependenciesFromThread(DependencyStatus status) {
    DependencyAnswer answer = std::move(pending_);
    pending_ = nullptr;
    if (answer) {
        std::thread worker([answer = std::move(answer), status] { answer(status); });
        // Blocks the caller, so an answer that waits for this thread would deadlock.
        worker.join();
    }
}

}  // namespace Orvanta::Platform
