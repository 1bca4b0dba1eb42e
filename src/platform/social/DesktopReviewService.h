#pragma once
// The in-app review on a desktop, where no store shows a rating sheet over the game: the launch asks the
// player in the game whether they would rate it ("rate us?"), and on yes opens the store page in the
// browser.
//
//   DesktopReviewService review({.storeAddress = Config::GetString("reviewStorePage"),
//                                .browser = &opener, .askToRate = question});
//
// `askToRate` shows the question and calls its argument with the player's answer (the services layer
// provides the one that uses the message box). A request succeeds when a store address that the browser
// may open is configured (else STORE_NOT_FOUND); a launch needs the information of a request not launched
// yet (else INVALID_REQUEST). A launch answers once the player has answered: success whether they said
// yes or no, STORE_NOT_FOUND when the browser refused the store page after a yes. A question that is never
// answered leaves the launch unanswered. The browser must outlive this object. Main thread only.

#include <functional>
#include <set>
#include <string>

#include "platform/UrlOpener.h"
#include "platform/social/Deferred.h"
#include "platform/social/ReviewService.h"

namespace Orvanta::Platform::Social {

struct DesktopReviewServiceOptions {
    std::string storeAddress;  // the game's store page (https)
    UrlOpener* browser = nullptr;
    std::function<void(std::function<void(bool rate)> answer)> askToRate;
};

class DesktopReviewService final : public ReviewService {
public:
    explicit DesktopReviewService(DesktopReviewServiceOptions options);

    void RequestReviewFlow(RequestCallback callback) override;
    void LaunchReviewFlow(const ReviewInfo& info, LaunchCallback callback) override;

private:
    DesktopReviewServiceOptions options_;
    uint64_t nextId_ = 1;
    std::set<uint64_t> issued_;  // requested and not launched yet
    std::shared_ptr<char> alive_ = std::make_shared<char>();
    Deferred later_;
};

}  // namespace Orvanta::Platform::Social
