#pragma once
// Layers several pictures into one (the wardrobe's clothing layers): the first picture sets the size, every
// further one is drawn over the result with alpha blending, so its transparent parts keep what is below.
// Pictures are placed at the top left without scaling.
//
//   TextureMerger merger;
//   merger.Init();
//   for (auto& layer : layers) merger.ApplyTexture(layer);
//   std::shared_ptr<Engine::Texture> picture = merger.Finish();   // nullptr when nothing was applied

#include <memory>
#include <optional>
#include <vector>

#include "engine/render/Texture.h"

namespace Orvanta::Helpers {

class TextureMerger {
public:
    // Prepares the drawing state; ApplyTexture runs it when it was not run.
    void Init();
    // Nothing for an absent picture.
    void ApplyTexture(const std::shared_ptr<Engine::Texture>& texRef);
    // The layered picture (8-bit RGBA) or nullptr when nothing was applied; the merger is empty afterwards.
    std::shared_ptr<Engine::Texture> Finish();

    bool HasTarget() const { return rt_.has_value(); }

private:
    struct Target {
        int width = 0;
        int height = 0;
        std::vector<std::shared_ptr<Engine::Texture>> layers;
    };
    bool mm_ = false;
    std::optional<Target> rt_;
};

}  // namespace Orvanta::Helpers
