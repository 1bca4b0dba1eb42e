#pragma once
// The platform's in-app review service as the client uses it: ask for a review flow, then launch it. Each
// step answers success or an error (with the name the service gives it).
//
// Implementations: DesktopReviewService (the rating question, then the store page) and FakeReviewService
// (the scriptable test double). Every callback is called once, later, from the frame loop, and never after
// the service object is destroyed; a test double may be told never to answer.

#include <cstdint>
#include <functional>
#include <optional>

namespace Orvanta::Platform::Social {

enum class ReviewError {
    ServiceUnavailable,  // no review service on this device
    StoreNotFound,       // no store to review in (none configured, or it cannot be opened)
    InvalidRequest,      // a launch without a fresh request's information
    InternalError,
};

// "SERVICE_UNAVAILABLE", "STORE_NOT_FOUND", "INVALID_REQUEST", "INTERNAL_ERROR".
const char* ReviewErrorName(ReviewError error);

// What a successful request hands to the launch; good for one launch.
struct ReviewInfo {
    uint64_t id = 0;
};

struct ReviewRequestResult {
    std::optional<ReviewError> error;
    ReviewInfo info;  // when there is no error
};

class ReviewService {
public:
    using RequestCallback = std::function<void(const ReviewRequestResult&)>;
    // nullopt: the flow ran (whether the player reviewed is never told).
    using LaunchCallback = std::function<void(const std::optional<ReviewError>&)>;

    virtual ~ReviewService() = default;
    virtual void RequestReviewFlow(RequestCallback callback) = 0;
    virtual void LaunchReviewFlow(const ReviewInfo& info, LaunchCallback callback) = 0;
};

}  // namespace Orvanta::Platform::Social
