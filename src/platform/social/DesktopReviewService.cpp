/*
 * Runs the review as a request followed by a launch. The request checks the settings and issues a
 * numbered ticket kept in issued_; the launch uses that ticket up, asks the player and opens the
 * store page on a yes. Results go back through later_, on a later frame.
 */
#include "platform/social/DesktopReviewService.h"

#include "json/Log.h"

namespace Orvanta::Platform::Social {

DesktopReviewService::DesktopReviewService(DesktopReviewServiceOptions options)
    : options_(std::move(options)) {}

void DesktopReviewService::RequestReviewFlow(RequestCallback callback) {
    ReviewRequestResult result;
    if (options_.browser == nullptr || !options_.askToRate) {
        result.error = ReviewError::ServiceUnavailable;
    } else if (options_.storeAddress.empty() || !IsOpenableUrl(options_.storeAddress)) {
        result.error = ReviewError::StoreNotFound;
    } else {
        result.info.id = nextId_++;
        issued_.insert(result.info.id);
    }
    later_.After(0, [callback = std::move(callback), result] { callback(result); });
}

void DesktopReviewService::LaunchReviewFlow(const ReviewInfo& info, LaunchCallback callback) {
    // Erasing both checks the ticket and spends it, so launching the same information twice gives
    // InvalidRequest the second time.
    if (issued_.erase(info.id) == 0) {
        later_.After(0, [callback = std::move(callback)] { callback(ReviewError::InvalidRequest); });
        return;
    }
    std::weak_ptr<char> alive = alive_;
    options_.askToRate([this, alive, callback = std::move(callback)](bool rate) {
        // The question may be answered after this object is gone, and later_ guards only its own
        // timers, so this check comes before any use of `this`.
        if (!alive.lock()) {
            return;
        }
        std::optional<ReviewError> error;
        if (rate) {
            Log::Info("The player chose to rate the game: opening the store page");
            if (!options_.browser->Open(options_.storeAddress)) {
                error = ReviewError::StoreNotFound;
            }
        }
        later_.After(0, [callback, error] { callback(error); });
    });
}

}  // namespace Orvanta::Platform::Social
