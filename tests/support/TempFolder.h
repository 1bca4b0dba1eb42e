#pragma once
// A fresh folder under the system's temporary folder, removed with its content when the test ends.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace Orvanta::Testing {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "orvanta") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace Orvanta::Testing
