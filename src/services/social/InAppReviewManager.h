#pragma once
// Asks the platform's in-app review service for its rating dialog when the server sends the
// "in-app-rating" callback.
//
//   InAppReviewManager::Instance().ShowReviewDialog();   // "_InAppReviewManager", created on first use
//
// The review service is the one of the social seams (SocialServices.h), taken when the manager is created.
// ShowReviewDialog runs as a task owned by the manager: request the review flow and wait; on success
// launch it with the information obtained and wait. A failing step logs
// "@@@ Error while requesting Review flow: " or "@@@ Error while launching Review flow: " with the service's
// error name; nothing else follows either way. Main thread only.

#include "engine/Component.h"
#include "engine/Task.h"
#include "platform/social/ReviewService.h"

namespace Orvanta::Services {

class InAppReviewManager : public Engine::Cloneable<InAppReviewManager> {
public:
    static InAppReviewManager& Instance();

    void ShowReviewDialog();

protected:
    void Awake() override;

private:
    Engine::Task<> ReviewFlow();

    Platform::Social::ReviewService* reviewManager_ = nullptr;
};

}  // namespace Orvanta::Services
