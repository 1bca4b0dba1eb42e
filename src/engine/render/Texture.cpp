/*
 * Stores pixels for textures and sprites and holds two process-wide hooks, an image decoder and a
 * name resolver, which start empty and are replaced by their setters. Encoded bytes go through the
 * decoder into a DecodedImage, whose pixels are moved into a Texture that a Sprite can then wrap.
 * Until its hook is set, decoding returns nullptr with a reason and name lookup returns nullptr
 * with a warning.
 */
#include "engine/render/Texture.h"

#include <atomic>

#include "json/Log.h"

namespace Orvanta::Engine {
namespace {

// Atomic, so textures constructed on different threads still get different ids.
std::atomic<uint64_t> nextTextureId{1};
// A function-local static exists from its first use, so installing a decoder during static
// initialisation works in any order.
ImageDecoder& Decoder() {
    static ImageDecoder decoder;
    return decoder;
}
TextureResolver& Resolver() {
    static TextureResolver resolver;
    return resolver;
}

}  // namespace

Texture::Texture(int width, int height, std::vector<Pixel> pixels, std::string name)
    : width_(width > 0 ? width : 0),
      height_(height > 0 ? height : 0),
      pixels_(std::move(pixels)),
      name_(std::move(name)),
      id_(nextTextureId++) {
    // Keeps the invariant At() indexes by: exactly width * height pixels. A 4x4 texture given 10
    // pixels gains 6 transparent black ones; surplus pixels are cut.
    pixels_.resize(static_cast<size_t>(width_) * height_);
}

std::shared_ptr<Texture> Texture::Solid(int width, int height, Pixel colour, std::string name) {
    // Negative sizes become 0 before the cast, which would otherwise turn them into a huge count.
    std::vector<Pixel> pixels(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0), colour);
    return std::make_shared<Texture>(width, height, std::move(pixels), std::move(name));
}

std::shared_ptr<Texture> Texture::FromBytes(std::span<const uint8_t> bytes, std::string name,
                                            std::string* error) {
    std::string why;
    DecodedImage image;
    if (!Decoder()) {
        why = "no image decoder is installed";
    } else if (bytes.empty()) {
        why = "no bytes";
    } else if (!Decoder()(bytes, image, why)) {
        // A decoder may fail without giving a reason, so callers still get a message.
        if (why.empty()) {
            why = "not a PNG or JPEG picture";
        }
    } else {
        return std::make_shared<Texture>(image.width, image.height, std::move(image.pixels), std::move(name));
    }
    if (error) {
        *error = why;
    }
    return nullptr;
}

void Texture::SetPixels(std::vector<Pixel> pixels) {
    pixels_ = std::move(pixels);
    pixels_.resize(static_cast<size_t>(width_) * height_);
    ++version_;
}

void SetImageDecoder(ImageDecoder decoder) {
    Decoder() = std::move(decoder);
}
bool HasImageDecoder() {
    return static_cast<bool>(Decoder());
}

Sprite::Sprite(SpriteDef def) : def_(std::move(def)) {
    // One missing dimension replaces the whole rectangle, position included: x = 10, width = 0 on
    // a 64x32 texture becomes (0, 0, 64, 32).
    if (def_.texture && (def_.width <= 0 || def_.height <= 0)) {
        def_.x = 0;
        def_.y = 0;
        def_.width = def_.texture->Width();
        def_.height = def_.texture->Height();
    }
    // Size() divides by this, so it must stay positive.
    if (def_.pixelsPerUnit <= 0) {
        def_.pixelsPerUnit = 100.0f;
    }
}

std::shared_ptr<Sprite> Sprite::FromBytes(std::span<const uint8_t> bytes, Vec2 pivot, float pixelsPerUnit,
                                          std::string* error) {
    auto texture = Texture::FromBytes(bytes, {}, error);
    if (!texture) {
        return nullptr;
    }
    return std::make_shared<Sprite>(
        SpriteDef{.texture = texture, .pivot = pivot, .pixelsPerUnit = pixelsPerUnit});
}

Vec2 Sprite::Size() const {
    return {static_cast<float>(def_.width) / def_.pixelsPerUnit,
            static_cast<float>(def_.height) / def_.pixelsPerUnit};
}

void SetTextureResolver(TextureResolver resolver) {
    Resolver() = std::move(resolver);
}

std::shared_ptr<Texture> ResolveTexture(const std::string& name) {
    if (!Resolver()) {
        Log::Warning("No texture resolver for \"{}\"", name);
        return nullptr;
    }
    return Resolver()(name);
}

}  // namespace Orvanta::Engine
