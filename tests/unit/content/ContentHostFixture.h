/*
 * SetUp resets the engine world and then points the global Host() at objects the fixture owns,
 * which is how the content code reaches them. Requests move forward only when a test runs frames,
 * and the clock only when it assigns now. Reported errors collect in two vectors for the test to
 * read. TearDown takes the world down before it clears the host, so engine objects never outlive
 * what they use.
 */
#pragma once
// A clean world and content host per test: a temporary data folder, stored settings, a scripted HTTP
// client polled in the frame's HTTP phase, packaged resources in a folder of the test's own, and a picture
// decoder for the tiny test format "IMG <width> <height>".

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "content/ContentHost.h"
#include "engine/World.h"
#include "engine/render/Texture.h"
#include "platform/DataFolder.h"
#include "platform/Settings.h"
#include "platform/http/FakeClient.h"

namespace Orvanta::Helpers::Testing {

inline std::filesystem::path UniqueTempFolder(const std::string& prefix) {
    static std::atomic<int> counter{0};
    // The process number separates test programs running side by side, and the counter separates
    // tests within one program.
    auto path = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process number can come round again, so a folder left by an earlier run is cleared first.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
    // Creates missing parents, so tests can write into folders the cache has not made yet.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string, the same as an empty file.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "IMG 8 8" decodes to an 8 x 8 picture; anything else is not a picture.
inline void InstallTestDecoder() {
    Engine::SetImageDecoder(
        [](std::span<const uint8_t> bytes, Engine::DecodedImage& out, std::string& error) {
            // Copied because the bytes carry no closing zero, which sscanf needs.
            std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            int w = 0;
            int h = 0;
            // Both sizes must be present and positive; whatever follows them is ignored, so a
            // padded file still decodes.
            if (std::sscanf(text.c_str(), "IMG %d %d", &w, &h) != 2 || w <= 0 || h <= 0) {
                error = "not a picture";
                return false;
            }
            out.width = w;
            out.height = h;
            // Widened before multiplying, so the product is not computed as an int.
            out.pixels.assign(static_cast<size_t>(w) * h, Engine::Pixel{255, 255, 255, 255});
            return true;
        });
}

class ContentHostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::World::Reset();
        root = UniqueTempFolder("orvanta-content");
        data = std::make_unique<Platform::DataFolder>(root / "data");
        settings = std::make_unique<Platform::Settings>(root / "settings");
        Host() = ContentHost{};
        Host().dataFolder = data.get();
        Host().settings = settings.get();
        Host().http = &http;
        Host().packagedRoot = root / "packaged";
        Host().now = [this] { return now; };
        Host().sendAssetCacheError = [this](std::string_view type, std::optional<std::string_view> message) {
            // A missing message is recorded as "null", which keeps it distinct from an empty one.
            assetErrors.push_back(std::string(type) + " | " + std::string(message.value_or("null")));
        };
        Host().sendSoftErrorInfo = [this](std::string_view error, std::string_view message) {
            softErrors.push_back(std::string(error) + " | " + std::string(message));
        };
        // One poll per frame, so an answer's pollsBeforeAnswer amounts to a number of frames.
        Engine::World::AddPhaseHook(Engine::Phase::HttpCompletions, [this] { http.Poll(); });
        InstallTestDecoder();
    }
    void TearDown() override {
        // Must come first: objects being destroyed may still use the host's folder, settings and
        // client.
        Engine::World::Reset();
        Host() = ContentHost{};
        std::error_code ec;
        // The error code form keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(root, ec);
    }

    // Holds for a cache kept in the data folder; a test that sets its own cache folder has to
    // build the path itself.
    std::filesystem::path CachePath(const std::string& name) const { return root / "data" / "res2" / name; }

    std::filesystem::path root;
    std::unique_ptr<Platform::DataFolder> data;
    std::unique_ptr<Platform::Settings> settings;
    Platform::Http::FakeClient http;
    std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 14};
    std::vector<std::string> assetErrors;
    std::vector<std::string> softErrors;
};

}  // namespace Orvanta::Helpers::Testing
