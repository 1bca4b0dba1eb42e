/*
 * Passes the video questions straight to the ads manager and folds its two video events into one
 * subscription number, so a caller can drop both handlers with a single call.
 */
#include "game/RewardedVideos.h"

#include "services/ads/MediationManager.h"

namespace Orvanta::Game {

bool MediationRewardedVideos::IsRewardedVideoAvailable() const {
    return Services::MediationManager::Instance().IsRewardedVideoAvailable();
}

bool MediationRewardedVideos::ShowRewardedVideo() {
    return Services::MediationManager::Instance().ShowRewardedVideo();
}

MediationRewardedVideos::Subscription MediationRewardedVideos::Subscribe(
    std::function<void()> watchedCompletely, std::function<void()> closed) {
    Services::MediationManager& ads = Services::MediationManager::Instance();
    const Subscription id = next_++;
    // The ads manager gives each handler an id of its own; both are kept because Remove needs
    // them.
    listeners_[id] = {.watched = ads.OnRewardedVideoWatchedCompletely.Add(std::move(watchedCompletely)),
                      .closed = ads.OnRewardedVideoClosed.Add(std::move(closed))};
    return id;
}

void MediationRewardedVideos::Unsubscribe(Subscription subscription) {
    auto found = listeners_.find(subscription);
    if (found == listeners_.end()) {
        return;
    }
    // At teardown the ads manager may be gone already; the record is then erased without calling
    // it.
    if (Services::MediationManager* ads = Services::MediationManager::Existing()) {
        ads->OnRewardedVideoWatchedCompletely.Remove(found->second.watched);
        ads->OnRewardedVideoClosed.Remove(found->second.closed);
    }
    listeners_.erase(found);
}

}  // namespace Orvanta::Game
