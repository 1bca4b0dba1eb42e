/*
 * Gives each review error the fixed upper-case name the service uses for it.
 */
#include "platform/social/ReviewService.h"

namespace Orvanta::Platform::Social {

const char* ReviewErrorName(ReviewError error) {
    switch (error) {
        case ReviewError::ServiceUnavailable:
            return "SERVICE_UNAVAILABLE";
        case ReviewError::StoreNotFound:
            return "STORE_NOT_FOUND";
        case ReviewError::InvalidRequest:
            return "INVALID_REQUEST";
        case ReviewError::InternalError:
            return "INTERNAL_ERROR";
    }
    // Reached only by a value outside the enumeration, which is named as an internal error.
    return "INTERNAL_ERROR";
}

}  // namespace Orvanta::Platform::Social
