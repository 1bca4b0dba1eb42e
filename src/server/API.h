#pragma once
// Reading a server answer kept as a local file (the development launcher plays a packaged chapter).

#include <filesystem>
#include <optional>

#include "json/Json.h"

namespace Orvanta::Api {

class API {
public:
    API() = delete;
    // The "payload" object of the JSON file at `path`; nullopt (logged) when the file is missing, is not
    // JSON or has no object "payload".
    static std::optional<Json::Ordered> Read(const std::filesystem::path& path);
};

}  // namespace Orvanta::Api
