/*
 * Unwraps a stored answer in three steps, file text, JSON document and "payload" member, each with
 * its own log line so that a failure shows where it stopped.
 */
#include "server/API.h"

#include "json/Log.h"
#include "platform/DataFolder.h"

namespace Orvanta::Api {

std::optional<Json::Ordered> API::Read(const std::filesystem::path& path) {
    Platform::FileStatus status;
    auto text = Platform::ReadWholeFile(path, &status);
    if (!text) {
        Log::Error("API.Read: cannot read {}: {}", path.string(), status.message);
        return std::nullopt;
    }
    std::string error;
    auto parsed = Json::Parse<Json::Ordered>(*text, &error);
    if (!parsed) {
        Log::Error("API.Read: {} is not JSON: {}", path.string(), error);
        return std::nullopt;
    }
    Json::Ordered* payload = Json::Find(*parsed, "payload");
    // A "payload" that is null, an array or a plain value is refused like a missing one.
    if (payload == nullptr || !payload->is_object()) {
        Log::Error("API.Read: {} has no \"payload\" object", path.string());
        return std::nullopt;
    }
    // The pointer leads into the local document, so the object is moved out before that is
    // destroyed.
    return std::move(*payload);
}

}  // namespace Orvanta::Api
