#pragma once
// Scriptable doubles of the analytics SDK roles for tests: each records every call, and each call that
// expects an answer is answered as its script says:
//   Succeed  at once, inside the call
//   Fail     at once, with a failure (no deferred link; a dependency status other than "available")
//   Cancel   at once, as cancelled (no deferred link; DependencyStatus::Cancelled)
//   Late     after `lateSeconds` of the engine clock's unscaled time (a timed call of the world; ended by
//            World::Reset or by destroying the double)
//   Never    not at all; the answer is kept and a test may still give it with Answer...Now().
// Main thread only, except AnswerDependenciesFromThread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/analytics/AnalyticsSdk.h"

namespace Orvanta::Platform {

enum class ScriptedAnswer { Succeed, Fail, Cancel, Late, Never };

class TestAttribution final : public AttributionSdk {
public:
    TestAttribution();
    ~TestAttribution() override;
    TestAttribution(const TestAttribution&) = delete;
    TestAttribution& operator=(const TestAttribution&) = delete;

    void Start(const AttributionConfig& config) override;
    std::optional<std::string> DeviceId() const override { return deviceId; }
    void TrackEvent(const AttributionEvent& event) override { events.push_back(event); }

    // Gives the deferred deep link to the handler of the last Start now (nothing before a Start).
    void AnswerDeferredLinkNow(const std::string& url);

    // --- script ---
    ScriptedAnswer deferredAnswer = ScriptedAnswer::Never;
    std::string deferredLink = "orvanta://open/event_1";
    double lateSeconds = 1.0;
    // The id the SDK knows from Start on (nullopt: it never learns one).
    std::optional<std::string> idAfterStart = "attribution-test-id";

    // --- record ---
    std::vector<AttributionConfig> starts;
    std::vector<AttributionEvent> events;
    std::optional<std::string> deviceId;

private:
    std::shared_ptr<bool> alive_;
};

class TestGameAnalytics final : public GameAnalyticsSdk {
public:
    struct Design {
        std::string name;
        std::optional<double> value;
        bool operator==(const Design&) const = default;
    };
    struct Ad {
        AdAction action;
        AdType type;
        std::string sdkName;
        std::string placement;
        bool operator==(const Ad&) const = default;
    };

    void Initialize() override { ++initializeCount; }
    void DesignEvent(std::string_view eventName, std::optional<double> value) override {
        designEvents.push_back({std::string(eventName), value});
    }
    void AdEvent(AdAction action, AdType type, std::string_view sdkName,
                 std::string_view placement) override {
        adEvents.push_back({action, type, std::string(sdkName), std::string(placement)});
    }

    int initializeCount = 0;
    std::vector<Design> designEvents;
    std::vector<Ad> adEvents;
};

class TestAppAnalytics final : public AppAnalyticsSdk {
public:
    TestAppAnalytics();
    ~TestAppAnalytics() override;
    TestAppAnalytics(const TestAppAnalytics&) = delete;
    TestAppAnalytics& operator=(const TestAppAnalytics&) = delete;

    void CheckAndFixDependencies(DependencyAnswer answer) override;
    void LogEvent(std::string_view eventName) override { loggedEvents.emplace_back(eventName); }

    // Gives the kept answer of the last check now, on this thread (nothing without a pending check).
    void AnswerDependenciesNow(DependencyStatus status);
    // The same from a worker thread, as real SDKs do; returns when that thread has finished.
    void AnswerDependenciesFromThread(DependencyStatus status);
    bool HasPendingCheck() const { return static_cast<bool>(pending_); }

    // --- script ---
    ScriptedAnswer dependencyAnswer = ScriptedAnswer::Succeed;
    DependencyStatus failStatus = DependencyStatus::Missing;  // the status of a Fail
    double lateSeconds = 1.0;

    // --- record ---
    int checkCount = 0;
    std::vector<std::string> loggedEvents;

private:
    DependencyAnswer pending_;
    std::shared_ptr<bool> alive_;
};

}  // namespace Orvanta::Platform
