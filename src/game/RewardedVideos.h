/*
 * Declares a video source that turns one subscription into two handlers at the ads manager and
 * remembers their ids until it is unsubscribed.
 */
#pragma once
// The server-described buttons' rewarded videos, served by the ads manager.

#include <map>

#include "ui/DynamicButtons.h"

namespace Orvanta::Game {

class MediationRewardedVideos final : public UI::RewardedVideoSource {
public:
    bool IsRewardedVideoAvailable() const override;
    bool ShowRewardedVideo() override;
    Subscription Subscribe(std::function<void()> watchedCompletely, std::function<void()> closed) override;
    void Unsubscribe(Subscription subscription) override;

private:
    struct Listeners {
        uint64_t watched = 0;
        uint64_t closed = 0;
    };
    std::map<Subscription, Listeners> listeners_;
    // Counts up with each subscription, so an old number cannot drop a newer subscriber.
    Subscription next_ = 1;
};

}  // namespace Orvanta::Game
