/*
 * Produces the loggable text of a profile, with the token exchanged for its tag.
 */
#include "app/UserProfile.h"

#include "json/Digest.h"

namespace Orvanta {

std::string TokenTag(std::string_view token) {
    return Json::Sha256Hex(token).substr(0, 8);
}

std::string UserProfile::ToString() const {
    Json::Ordered out = Json::Write(*this);
    if (AuthToken) {
        out["AuthToken"] = TokenTag(*AuthToken);
    }
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace Orvanta
