#pragma once
// A rewarded-video source whose events the test raises, as the ads manager raises them.

#include <functional>
#include <map>
#include <utility>

#include "ui/DynamicButtons.h"

namespace Orvanta::UI::Testing {

class FakeVideos : public RewardedVideoSource {
public:
    bool available = true;
    bool showSucceeds = true;
    int shows = 0;

    bool IsRewardedVideoAvailable() const override { return available; }
    bool ShowRewardedVideo() override {
        ++shows;
        return showSucceeds;
    }
    Subscription Subscribe(std::function<void()> watched, std::function<void()> closed) override {
        listeners[++last] = {std::move(watched), std::move(closed)};
        return last;
    }
    void Unsubscribe(Subscription subscription) override { listeners.erase(subscription); }

    // Raised over a copy, so that listeners may unsubscribe: watched completely first, then closed.
    void WatchToTheEnd() {
        const Listeners copy = listeners;
        for (const auto& entry : copy) {
            entry.second.first();
        }
        Close();
    }
    void Close() {
        const Listeners copy = listeners;
        for (const auto& entry : copy) {
            entry.second.second();
        }
    }

    using Listeners = std::map<Subscription, std::pair<std::function<void()>, std::function<void()>>>;
    Listeners listeners;

private:
    Subscription last = 0;
};

}  // namespace Orvanta::UI::Testing
