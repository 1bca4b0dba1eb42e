#pragma once
// The scriptable test double of the in-app review service (ReviewService.h): each step answers as its
// script says (Scripted.h); a failing step answers its error. Records the launches.

#include <vector>

#include "platform/social/Deferred.h"
#include "platform/social/ReviewService.h"
#include "platform/social/Scripted.h"

namespace Orvanta::Platform::Social {

class FakeReviewService final : public ReviewService {
public:
    Scripted request;
    Scripted launch;
    ReviewError requestError = ReviewError::InternalError;  // what a failing (or cancelled) request answers
    ReviewError launchError = ReviewError::InternalError;

    int requestCalls = 0;
    std::vector<uint64_t> launched;  // the info ids the launches were given
    size_t Unanswered() const { return held_; }

    void RequestReviewFlow(RequestCallback callback) override;
    void LaunchReviewFlow(const ReviewInfo& info, LaunchCallback callback) override;

private:
    bool Schedule(const Scripted& script, std::function<void()> answer);

    uint64_t nextId_ = 1;
    size_t held_ = 0;
    Deferred later_;
};

}  // namespace Orvanta::Platform::Social
