#pragma once
// Pictures in memory: a `Texture` is RGBA pixels (8 bits per channel, straight alpha, rows top to bottom)
// that the backend uploads to the GPU on first use and again whenever `Version()` changes. A `Sprite` is a
// rectangle of a texture with a pivot (0..1, (0,0) = bottom left) and a pixels-per-unit scale.
//
// Decoding PNG/JPEG bytes needs a decoder, which the backend installs (`SetImageDecoder`); without one
// `Texture::FromBytes` fails with a clear error. Textures are shared (`std::shared_ptr`): a sprite or an
// image keeps its texture alive while it shows it.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace Orvanta::Engine {

struct Pixel {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
    friend bool operator==(Pixel, Pixel) = default;
};

class Texture {
public:
    Texture(int width, int height, std::vector<Pixel> pixels, std::string name = {});
    // A texture of one colour.
    static std::shared_ptr<Texture> Solid(int width, int height, Pixel colour, std::string name = {});
    // Decodes PNG or JPEG bytes; nullptr with `error` filled when the bytes are not a picture.
    static std::shared_ptr<Texture> FromBytes(std::span<const uint8_t> bytes, std::string name = {},
                                              std::string* error = nullptr);

    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::string& Name() const { return name_; }
    uint64_t Id() const { return id_; }
    uint64_t Version() const { return version_; }
    const std::vector<Pixel>& Pixels() const { return pixels_; }
    Pixel At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    // Replaces the pixels (same size); the backend uploads them again.
    void SetPixels(std::vector<Pixel> pixels);

private:
    int width_;
    int height_;
    std::vector<Pixel> pixels_;
    std::string name_;
    uint64_t id_;
    uint64_t version_ = 1;
};

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<Pixel> pixels;
};
// Returns false and fills `error` when the bytes cannot be decoded.
using ImageDecoder =
    std::function<bool(std::span<const uint8_t> bytes, DecodedImage& out, std::string& error)>;
void SetImageDecoder(ImageDecoder decoder);
bool HasImageDecoder();

struct SpriteDef {
    std::shared_ptr<Texture> texture;
    // Pixel rectangle of the texture (x, y from the top left); an empty rect means the whole texture.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.0f;
};

class Sprite {
public:
    explicit Sprite(SpriteDef def);
    // A sprite over a whole texture decoded from bytes; nullptr when the bytes are not a picture.
    static std::shared_ptr<Sprite> FromBytes(std::span<const uint8_t> bytes, Vec2 pivot = {0.5f, 0.5f},
                                             float pixelsPerUnit = 100.0f, std::string* error = nullptr);

    const std::shared_ptr<Texture>& GetTexture() const { return def_.texture; }
    int X() const { return def_.x; }
    int Y() const { return def_.y; }
    int Width() const { return def_.width; }
    int Height() const { return def_.height; }
    Vec2 Pivot() const { return def_.pivot; }
    float PixelsPerUnit() const { return def_.pixelsPerUnit; }
    // Size in world units (pixels / pixels per unit).
    Vec2 Size() const;

private:
    SpriteDef def_;
};

// Where a named texture comes from (file system, packaged resources); the app installs one.
using TextureResolver = std::function<std::shared_ptr<Texture>(const std::string& name)>;
void SetTextureResolver(TextureResolver resolver);
std::shared_ptr<Texture> ResolveTexture(const std::string& name);

}  // namespace Orvanta::Engine
