/*
 * Turns a review service built on callbacks into one sequential coroutine: each step passes a
 * callback that resolves a promise, and ReviewFlow awaits that promise before it goes on.
 */
#include "services/social/InAppReviewManager.h"

#include "engine/Singleton.h"
#include "json/Log.h"
#include "services/social/SocialServices.h"

namespace Orvanta::Services {

using Platform::Social::ReviewError;
using Platform::Social::ReviewErrorName;
using Platform::Social::ReviewRequestResult;

InAppReviewManager& InAppReviewManager::Instance() {
    return Engine::Singleton<InAppReviewManager>::Instance();
}

void InAppReviewManager::Awake() {
    // Copied once, so a service put into the set after the manager exists is not seen; the set
    // must be filled before the first use.
    reviewManager_ = SocialServices().review;
}

void InAppReviewManager::ShowReviewDialog() {
    Engine::StartTask(this, ReviewFlow(), "InAppReviewManager.ShowReviewDialog");
}

Engine::Task<> InAppReviewManager::ReviewFlow() {
    if (reviewManager_ == nullptr) {
        Log::Error("@@@ Error while requesting Review flow: {}",
                   ReviewErrorName(ReviewError::ServiceUnavailable));
        co_return;
    }
    Engine::Promise<ReviewRequestResult> requested;
    // The callback holds its own copy of the promise, not a reference to a local of this
    // coroutine.
    reviewManager_->RequestReviewFlow(
        [requested](const ReviewRequestResult& result) mutable { requested.Resolve(result); });
    const ReviewRequestResult request = co_await requested.GetFuture();
    if (request.error) {
        Log::Error("@@@ Error while requesting Review flow: {}", ReviewErrorName(*request.error));
        co_return;
    }
    Engine::Promise<std::optional<ReviewError>> launched;
    reviewManager_->LaunchReviewFlow(
        request.info,
        [launched](const std::optional<ReviewError>& error) mutable { launched.Resolve(error); });
    // An empty optional means that the dialog was launched without an error.
    const std::optional<ReviewError> launch = co_await launched.GetFuture();
    if (launch) {
        Log::Error("@@@ Error while launching Review flow: {}", ReviewErrorName(*launch));
    }
}

}  // namespace Orvanta::Services
