#pragma once
// The pictures double of the screen tests: downloads the test finishes by hand, and loaded pictures of one
// size (the blank stand-in of a missing picture for an address that says "missing").

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/Texture.h"
#include "story_views/bubbles/BubbleSupport.h"

namespace Orvanta::Screens::Testing {

// A white picture of `width` x `height` pixels.
inline std::shared_ptr<Engine::Sprite> Picture(int width, int height) {
    return std::make_shared<Engine::Sprite>(
        Engine::SpriteDef{.texture = Engine::Texture::Solid(width, height, {255, 255, 255, 255})});
}

class FakePictures : public Story::BubblePictures {
public:
    FakePictures(int width, int height) : width_(width), height_(height) {}

    void Fetch(const std::string& url, Done done) override { fetches.emplace_back(url, std::move(done)); }
    void FetchAll(const std::vector<std::string>&, Done done) override { done(true); }
    bool LoadInto(Engine::Image&, const std::string&, bool) override { return false; }
    std::shared_ptr<Engine::Sprite> Load(const std::string& url) override {
        if (url.find("missing") != std::string::npos) {
            return std::make_shared<Engine::Sprite>(
                Engine::SpriteDef{.texture = Engine::Texture::Solid(1, 1, {0, 0, 0, 0})});
        }
        return Picture(width_, height_);
    }
    std::shared_ptr<Engine::Texture> LoadTexture(const std::string&) override { return nullptr; }

    std::vector<std::pair<std::string, Done>> fetches;

private:
    int width_;
    int height_;
};

}  // namespace Orvanta::Screens::Testing
