/*
 * Collects shared references to the pictures and does no drawing until Finish, which composes them
 * in the order they were applied and resets the merger for another round.
 */
#include "content/TextureMerger.h"

#include "engine/scene2d/Scene2D.h"

namespace Orvanta::Helpers {

void TextureMerger::Init() {
    mm_ = true;
}

void TextureMerger::ApplyTexture(const std::shared_ptr<Engine::Texture>& texRef) {
    if (!texRef) {
        return;
    }
    if (!mm_) {
        Init();
    }
    // Only the first picture creates the target, so later sizes never change the result's width or
    // height.
    if (!rt_) {
        rt_ = Target{.width = texRef->Width(), .height = texRef->Height(), .layers = {}};
    }
    rt_->layers.push_back(texRef);
}

std::shared_ptr<Engine::Texture> TextureMerger::Finish() {
    std::shared_ptr<Engine::Texture> picture;
    if (rt_) {
        std::vector<Engine::TextureLayer> layers;
        layers.reserve(rt_->layers.size());
        for (const auto& texture : rt_->layers) {
            layers.push_back(Engine::TextureLayer{.texture = texture});
        }
        picture = Engine::ComposeTextures(rt_->width, rt_->height, layers);
        rt_.reset();
    }
    mm_ = false;
    return picture;
}

}  // namespace Orvanta::Helpers
