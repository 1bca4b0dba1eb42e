/*
 * Plays the two steps of a review through one helper, which queues the answer or counts it as
 * held.
 */
#include "platform/social/FakeReviewService.h"

namespace Orvanta::Platform::Social {

bool FakeReviewService::Schedule(const Scripted& script, std::function<void()> answer) {
    if (script.reply == Reply::Never) {
        ++held_;
        return false;
    }
    later_.After(script.delaySeconds, std::move(answer));
    return true;
}

void FakeReviewService::RequestReviewFlow(RequestCallback callback) {
    ++requestCalls;
    // The script is copied at the call, but requestError and nextId_ are read when the answer
    // runs. Failures use up no id: success, failure, success gives 1, an error, then 2.
    Schedule(request, [this, script = request, callback = std::move(callback)] {
        ReviewRequestResult result;
        if (script.reply == Reply::Succeed) {
            result.info.id = nextId_++;
        } else {
            result.error = requestError;
        }
        callback(result);
    });
}

void FakeReviewService::LaunchReviewFlow(const ReviewInfo& info, LaunchCallback callback) {
    launched.push_back(info.id);
    Schedule(launch, [this, script = launch, callback = std::move(callback)] {
        callback(script.reply == Reply::Succeed ? std::nullopt : std::optional<ReviewError>(launchError));
    });
}

}  // namespace Orvanta::Platform::Social
