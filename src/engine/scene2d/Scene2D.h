#pragma once
// The 2D scene: world-space transforms, sprite renderers, an orthographic camera and a small particle
// system. World units: y up; the camera's orthographic size is half the visible height in units.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Tween.h"
#include "engine/render/DrawList.h"
#include "engine/render/Texture.h"

namespace Orvanta::Engine {

// Position and scale in the world; children move and scale with their parents.
class Transform : public Cloneable<Transform> {
public:
    Vec3 localPosition{};
    Vec3 localScale{1, 1, 1};

    Vec3 Position() const;  // world
    void SetPosition(Vec3 world);
    Vec3 LocalPosition() const { return localPosition; }
    void SetLocalPosition(Vec3 p) { localPosition = p; }
    Vec3 LossyScale() const;
    void StampDrawInputs(Stamp& stamp) const override;
};

// The world position of any object (its Transform's, else its parent's, else the origin).
Vec3 WorldPosition(const SceneObject& object);
Vec3 WorldScale(const SceneObject& object);

class Camera2D;

// What the world pass draws.
class WorldDrawable : public Component {
public:
    int sortingOrder = 0;
    virtual void Emit(DrawList& list, const Camera2D& camera) const = 0;
    // Every drawable lists what its Emit reads.
    void StampDrawInputs(Stamp& stamp) const override = 0;
};

// Draws a sprite at its object's world position and scale, tinted by `color`, as transparent as the opacity
// groups (CanvasGroup) on its object and above it make it.
class SpriteRenderer : public Cloneable<SpriteRenderer, WorldDrawable> {
public:
    std::shared_ptr<Sprite> sprite;
    std::string spriteName;     // resolved through the texture resolver when `sprite` is empty
    float pixelsPerUnit = 100;  // for a sprite made from `spriteName`
    Color color{1, 1, 1, 1};
    bool greyscale = false;

    void SetSprite(std::shared_ptr<Sprite> s) { sprite = std::move(s); }
    const std::shared_ptr<Sprite>& GetSprite() const;
    // The world rectangle the sprite covers (pivot at the object's position).
    bool WorldBounds(float& left, float& bottom, float& width, float& height) const;
    void Emit(DrawList& list, const Camera2D& camera) const override;
    void StampDrawInputs(Stamp& stamp) const override;

private:
    mutable std::shared_ptr<Sprite> resolved_;
    mutable std::string resolvedName_;
};

class Camera2D : public Cloneable<Camera2D> {
public:
    float orthographicSize = 9.6f;  // half the visible height, world units
    Color backgroundColor{0.08f, 0.08f, 0.1f, 1};
    Vec2 shakeOffset{};  // world units, driven by Shake

    float OrthographicSize() const { return orthographicSize; }
    void SetOrthographicSize(float s) { orthographicSize = s > 0.001f ? s : 0.001f; }
    // Shakes the view (not the camera object) for `duration` seconds within `strength` units.
    Tween Shake(double duration, float strength, int vibrato = 10, float randomness = 90, uint64_t seed = 1);
    Tween TweenSize(float size, double duration);

    Vec2 Center() const;  // world
    float PixelsPerUnit() const;
    Vec2 WorldToScreen(Vec2 world) const;  // window pixels, y down
    Vec2 ScreenToWorld(Vec2 pixel) const;
    Vec2 ShakePixels() const;
    void StampDrawInputs(Stamp& stamp) const override;

    // The camera the scene is drawn with: the first active one, or nullptr.
    static Camera2D* Main();
};

// Bursts of textured particles that fly out from the object, fall with gravity and fade out.
class ParticleSystem : public Cloneable<ParticleSystem, WorldDrawable> {
public:
    std::shared_ptr<Texture> texture;  // none: small plates of `startColor`
    int burstCount = 30;
    float lifetime = 1.0f;       // seconds
    float startSpeedMin = 2.0f;  // units per second
    float startSpeedMax = 5.0f;
    float startSize = 0.3f;  // units
    Color startColor{1, 0.85f, 0.3f, 1};
    Vec2 gravity{0, -6.0f};
    bool playOnEnable = false;
    bool loop = false;  // burst again when every particle has died
    uint32_t seed = 7;

    void Play();  // emits one burst (and keeps bursting while `loop`)
    void Stop();  // no new bursts; live particles die out
    void Clear();
    bool IsPlaying() const;
    size_t ParticleCount() const { return particles_.size(); }
    void Emit(DrawList& list, const Camera2D& camera) const override;
    void StampDrawInputs(Stamp& stamp) const override;

protected:
    void OnEnable() override;
    void Update() override;

private:
    struct Particle {
        Vec2 position;
        Vec2 velocity;
        float age = 0;
    };
    void Burst();
    std::vector<Particle> particles_;
    bool playing_ = false;
    std::mt19937 random_{7};
};

// Layers pictures into a new texture (alpha blending, in order) and reads the result back.
struct TextureLayer {
    std::shared_ptr<Texture> texture;
    int x = 0;  // pixels from the left
    int y = 0;  // pixels from the top
    float opacity = 1;
    Color tint{1, 1, 1, 1};
};
std::shared_ptr<Texture> ComposeTextures(int width, int height, const std::vector<TextureLayer>& layers,
                                         Pixel background = {0, 0, 0, 0});

// The whole frame: the world pass (sprites, particles and camera canvases by order, seen through the main
// camera), then the overlay canvases by sort order.
void BuildFrame(DrawList& list);
// A fingerprint of everything BuildFrame reads (the tree, its active and enabled flags, every component's
// draw inputs, the screen and the fonts): while it stays the same, so does the frame.
uint64_t FrameStamp();

}  // namespace Orvanta::Engine
