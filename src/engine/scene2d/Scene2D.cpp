/*
 * Turns the scene tree into one frame's draw commands, and into a stamp that tells whether those
 * commands could have changed. BuildFrame finds the main camera, gathers the active drawables and
 * camera canvases, sorts them and lets each emit pixels through the camera's mapping, then adds
 * the remaining canvases. World positions and scales are worked out from the Transform chain at
 * each call, so moving a parent takes effect at once. A field that an Emit starts to read must
 * also go into its class's StampDrawInputs, or changing it leaves the stamp the same.
 */
#include "engine/scene2d/Scene2D.h"

#include <algorithm>
#include <cmath>

#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

namespace Orvanta::Engine {

Vec3 WorldPosition(const SceneObject& object) {
    Vec3 p{};
    Vec3 s{1, 1, 1};
    std::vector<const Transform*> chain;
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        if (auto* t = o->GetComponent<Transform>()) {
            chain.push_back(t);
        }
    }
    // Goes from the root down, because a local position is scaled by the ancestors' scale but not
    // by its own. With a parent at x = 10 scaled by 2, a child at local x = 3 lands at 10 + 3 * 2
    // = 16. Objects without a Transform add nothing.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const Transform* t = *it;
        p = p + Vec3{t->localPosition.x * s.x, t->localPosition.y * s.y, t->localPosition.z * s.z};
        s = Vec3{s.x * t->localScale.x, s.y * t->localScale.y, s.z * t->localScale.z};
    }
    return p;
}

Vec3 WorldScale(const SceneObject& object) {
    Vec3 s{1, 1, 1};
    // Per-axis products don't depend on order, so this can walk upwards without first collecting
    // the chain.
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        if (auto* t = o->GetComponent<Transform>()) {
            s = Vec3{s.x * t->localScale.x, s.y * t->localScale.y, s.z * t->localScale.z};
        }
    }
    return s;
}

Vec3 Transform::Position() const {
    return WorldPosition(GetSceneObject());
}
void Transform::StampDrawInputs(Stamp& stamp) const {
    for (float v :
         {localPosition.x, localPosition.y, localPosition.z, localScale.x, localScale.y, localScale.z}) {
        stamp.Add(v);
    }
}

// World position and scale are left out because they come from the Transforms on the object and
// above it, which stamp themselves when FrameStamp walks the tree.
void SpriteRenderer::StampDrawInputs(Stamp& stamp) const {
    stamp.Add(static_cast<uint64_t>(static_cast<int64_t>(sortingOrder)));
    StampSprite(stamp, GetSprite().get());
    stamp.Add(pixelsPerUnit);
    StampColor(stamp, color);
    stamp.Add(uint64_t{greyscale});
}

void Camera2D::StampDrawInputs(Stamp& stamp) const {
    stamp.Add(orthographicSize);
    StampColor(stamp, backgroundColor);
    stamp.Add(shakeOffset.x);
    stamp.Add(shakeOffset.y);
}

void ParticleSystem::StampDrawInputs(Stamp& stamp) const {
    stamp.Add(static_cast<uint64_t>(static_cast<int64_t>(sortingOrder)));
    stamp.Add(texture.get());
    // SetPixels changes a texture in place, so the pointer alone would miss new contents.
    stamp.Add(texture ? texture->Version() : 0);
    stamp.Add(startSize);
    stamp.Add(lifetime);
    StampColor(stamp, startColor);
    stamp.Add(uint64_t{particles_.size()});
    // Velocity and gravity are not stamped: they show only through the position, which is what
    // Emit reads.
    for (const Particle& p : particles_) {
        stamp.Add(p.position.x);
        stamp.Add(p.position.y);
        stamp.Add(p.age);
    }
}

Vec3 Transform::LossyScale() const {
    return WorldScale(GetSceneObject());
}

void Transform::SetPosition(Vec3 world) {
    SceneObject* parent = GetSceneObject().Parent();
    Vec3 base = parent ? WorldPosition(*parent) : Vec3{};
    Vec3 s = parent ? WorldScale(*parent) : Vec3{1, 1, 1};
    // Inverts WorldPosition: with the parent at x = 10 scaled by 2, world x = 16 is stored as (16
    // - 10) / 2 = 3. A zero scale has no inverse, so it divides by 1 instead of producing infinity
    // or NaN.
    auto safe = [](float v) { return v == 0 ? 1.0f : v; };
    localPosition = {(world.x - base.x) / safe(s.x), (world.y - base.y) / safe(s.y),
                     (world.z - base.z) / safe(s.z)};
}

const std::shared_ptr<Sprite>& SpriteRenderer::GetSprite() const {
    if (sprite || spriteName.empty()) {
        return sprite;
    }
    // The name is recorded before the lookup, so a failed lookup is remembered too and isn't
    // repeated, with its warning, at every call. Only a different name triggers a new one.
    if (resolvedName_ != spriteName) {
        resolvedName_ = spriteName;
        auto texture = ResolveTexture(spriteName);
        resolved_ =
            texture ? std::make_shared<Sprite>(SpriteDef{.texture = texture, .pixelsPerUnit = pixelsPerUnit})
                    : nullptr;
    }
    return resolved_;
}

bool SpriteRenderer::WorldBounds(float& left, float& bottom, float& width, float& height) const {
    const auto& sprite = GetSprite();
    if (!sprite) {
        return false;
    }
    Vec3 p = WorldPosition(GetSceneObject());
    Vec3 s = WorldScale(GetSceneObject());
    Vec2 size = sprite->Size();
    // A mirrored (negative) scale still covers a positive area. A 200x100 pixel sprite at 100
    // pixels per unit, scale 1 and a centred pivot at the origin gives width 2, height 1, left -1
    // and bottom -0.5.
    width = size.x * std::abs(s.x);
    height = size.y * std::abs(s.y);
    left = p.x - width * sprite->Pivot().x;
    bottom = p.y - height * sprite->Pivot().y;
    return true;
}

void SpriteRenderer::Emit(DrawList& list, const Camera2D& camera) const {
    float left = 0, bottom = 0, width = 0, height = 0;
    const auto& sprite = GetSprite();
    // An opacity group on the object or above it fades the sprite with it (a character made of layers).
    const float alpha = color.a * CanvasGroup::CombinedAlpha(GetSceneObject());
    // WorldBounds comes last because it also fills the four values used below; they stay zero when
    // an earlier test ends the check.
    if (alpha <= 0.001f || !sprite || !sprite->GetTexture() || !WorldBounds(left, bottom, width, height)) {
        return;
    }
    // Pixels run downwards while world y runs up, so the pixel rectangle starts at the world's top
    // edge. Starting from the bottom edge would give a negative height.
    Vec2 topLeft = camera.WorldToScreen({left, bottom + height});
    Vec2 bottomRight = camera.WorldToScreen({left + width, bottom});
    DrawCommand c;
    c.kind = DrawKind::Picture;
    c.rect = {topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
    c.texture = sprite->GetTexture();
    c.source = {static_cast<float>(sprite->X()), static_cast<float>(sprite->Y()),
                static_cast<float>(sprite->Width()), static_cast<float>(sprite->Height())};
    c.color = color;
    c.color.a = alpha;
    c.greyscale = greyscale;
    list.Add(std::move(c));
}

Tween Camera2D::Shake(double duration, float strength, int vibrato, float randomness, uint64_t seed) {
    // The callbacks hold a handle and test it at each step, so a tween that finds its camera gone
    // reads a neutral value and writes nothing.
    Handle<Camera2D> self(this);
    return Tween::Shake<Vec2>(
        this, [self] { return self ? self->shakeOffset : Vec2{}; },
        [self](Vec2 v) {
            if (self) {
                self->shakeOffset = v;
            }
        },
        duration, strength, vibrato, randomness, true, seed);
}

Tween Camera2D::TweenSize(float size, double duration) {
    Handle<Camera2D> self(this);
    return Tween::To<float>(
        this, [self] { return self ? self->orthographicSize : 1.0f; },
        [self](float v) {
            // Goes through the setter so that a tween towards zero or below stops at the smallest
            // allowed size.
            if (self) {
                self->SetOrthographicSize(v);
            }
        },
        size, duration);
}

Vec2 Camera2D::Center() const {
    Vec3 p = WorldPosition(GetSceneObject());
    return {p.x, p.y};
}

float Camera2D::PixelsPerUnit() const {
    // The visible height is twice the orthographic size: a window 1920 pixels high at size 9.6
    // gives 1920 / 19.2 = 100 pixels per unit. The limit is repeated here because the public field
    // can be written without the setter.
    return static_cast<float>(Screen::Height()) / (2 * std::max(orthographicSize, 0.001f));
}

Vec2 Camera2D::WorldToScreen(Vec2 world) const {
    float ppu = PixelsPerUnit();
    // The shake moves the point looked at, not the camera object. In a 1080x1920 window at 100
    // pixels per unit, centred on the origin and without shake, world (1, 2) maps to (540 + 100,
    // 960 - 200) = (640, 760).
    Vec2 c = Center() + shakeOffset;
    return {static_cast<float>(Screen::Width()) / 2 + (world.x - c.x) * ppu,
            static_cast<float>(Screen::Height()) / 2 - (world.y - c.y) * ppu};
}

Vec2 Camera2D::ScreenToWorld(Vec2 pixel) const {
    float ppu = PixelsPerUnit();
    // Must use the same shaken centre as WorldToScreen, or the two would stop being inverses
    // during a shake.
    Vec2 c = Center() + shakeOffset;
    return {c.x + (pixel.x - static_cast<float>(Screen::Width()) / 2) / ppu,
            c.y - (pixel.y - static_cast<float>(Screen::Height()) / 2) / ppu};
}

Vec2 Camera2D::ShakePixels() const {
    float ppu = PixelsPerUnit();
    // The picture moves against the view: an offset of (0.1, 0.1) at 100 pixels per unit shifts it
    // 10 pixels left and 10 down. BuildFrame passes this to camera canvases, whose rectangles
    // don't go through WorldToScreen.
    return {shakeOffset.x * -ppu, shakeOffset.y * ppu};
}

Camera2D* Camera2D::Main() {
    return World::FindComponent<Camera2D>(Inactive::Exclude);
}

void ParticleSystem::OnEnable() {
    if (playOnEnable) {
        Play();
    }
}

void ParticleSystem::Play() {
    // Reseeding makes each Play start with the same pattern for the same seed, while looped bursts
    // continue the sequence and so differ. Live particles are kept, so calling Play again adds a
    // burst to them.
    random_.seed(seed);
    playing_ = true;
    Burst();
}

void ParticleSystem::Stop() {
    playing_ = false;
}

void ParticleSystem::Clear() {
    particles_.clear();
}

bool ParticleSystem::IsPlaying() const {
    // Stays true after Stop until the last live particle has died.
    return playing_ || !particles_.empty();
}

void ParticleSystem::Burst() {
    // Particles start from a world position and keep their own, so moving the object later doesn't
    // drag them along.
    Vec3 p = WorldPosition(GetSceneObject());
    std::uniform_real_distribution<float> angle(0, 6.2831853f);
    // The distribution needs its lower bound not to exceed the upper one; a maximum below the
    // minimum makes every particle fly at the minimum speed.
    std::uniform_real_distribution<float> speed(startSpeedMin, std::max(startSpeedMin, startSpeedMax));
    for (int i = 0; i < burstCount; ++i) {
        float a = angle(random_);
        float v = speed(random_);
        particles_.push_back({{p.x, p.y}, {std::cos(a) * v, std::sin(a) * v}, 0});
    }
}

void ParticleSystem::Update() {
    float dt = static_cast<float>(World::GetClock().DeltaTime());
    for (Particle& q : particles_) {
        // Velocity changes first, so this step's gravity already affects the move: from rest, with
        // gravity -6 and dt 0.1, velocity becomes -0.6 and the particle drops 0.06.
        q.velocity = q.velocity + gravity * dt;
        q.position = q.position + q.velocity * dt;
        q.age += dt;
    }
    std::erase_if(particles_, [&](const Particle& q) { return q.age >= lifetime; });
    // Checked after ageing and removal, so a looped burst begins in the same update in which the
    // last particle died, and its particles start at age 0.
    if (particles_.empty() && playing_) {
        if (loop) {
            Burst();
        } else {
            playing_ = false;
        }
    }
}

void ParticleSystem::Emit(DrawList& list, const Camera2D& camera) const {
    float ppu = camera.PixelsPerUnit();
    for (const Particle& q : particles_) {
        // Runs from 1 at birth towards 0 at death and drives both size and opacity. Halfway
        // through its life a particle has 75% of its start size and 50% of its start alpha. The
        // test avoids dividing by a zero lifetime.
        float life = lifetime > 0 ? 1 - q.age / lifetime : 0;
        Vec2 centre = camera.WorldToScreen(q.position);
        float size = startSize * ppu * (0.5f + 0.5f * life);
        DrawCommand c;
        c.rect = {centre.x - size / 2, centre.y - size / 2, size, size};
        c.color = startColor;
        c.color.a *= life;
        if (texture) {
            c.kind = DrawKind::Picture;
            c.texture = texture;
            c.source = {0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
        } else {
            c.kind = DrawKind::Fill;
            // A radius of half the side rounds the square into a disc.
            c.radius = size / 2;
        }
        list.Add(std::move(c));
    }
}

std::shared_ptr<Texture> ComposeTextures(int width, int height, const std::vector<TextureLayer>& layers,
                                         Pixel background) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Blending is done in floats and rounded to bytes once at the end, so rounding errors don't
    // build up from layer to layer.
    std::vector<float> acc(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
        acc[i * 4 + 0] = static_cast<float>(background.r) / 255.0f;
        acc[i * 4 + 1] = static_cast<float>(background.g) / 255.0f;
        acc[i * 4 + 2] = static_cast<float>(background.b) / 255.0f;
        acc[i * 4 + 3] = static_cast<float>(background.a) / 255.0f;
    }
    for (const TextureLayer& layer : layers) {
        if (!layer.texture) {
            continue;
        }
        const Texture& t = *layer.texture;
        for (int ty = 0; ty < t.Height(); ++ty) {
            // Layers may hang over any edge, and only the overlap is blended: at layer.x = -2,
            // source columns 0 and 1 are skipped and column 2 lands in column 0.
            int y = layer.y + ty;
            if (y < 0 || y >= height) {
                continue;
            }
            for (int tx = 0; tx < t.Width(); ++tx) {
                int x = layer.x + tx;
                if (x < 0 || x >= width) {
                    continue;
                }
                Pixel s = t.At(tx, ty);
                float sa = static_cast<float>(s.a) / 255.0f * layer.opacity * layer.tint.a;
                if (sa <= 0) {
                    continue;
                }
                float* d = &acc[(static_cast<size_t>(y) * width + x) * 4];
                float da = d[3];
                // Source-over blending with straight alpha, where dividing by the resulting alpha
                // keeps colours unmultiplied. Half-opaque red over clear gives alpha 0.5 and red
                // 0.5 / 0.5 = 1, not a darkened 0.5. Half-opaque white over opaque black gives
                // 0.5, stored as 128.
                float oa = sa + da * (1 - sa);
                float sr = static_cast<float>(s.r) / 255.0f * layer.tint.r;
                float sg = static_cast<float>(s.g) / 255.0f * layer.tint.g;
                float sb = static_cast<float>(s.b) / 255.0f * layer.tint.b;
                if (oa > 0) {
                    d[0] = (sr * sa + d[0] * da * (1 - sa)) / oa;
                    d[1] = (sg * sa + d[1] * da * (1 - sa)) / oa;
                    d[2] = (sb * sa + d[2] * da * (1 - sa)) / oa;
                }
                d[3] = oa;
            }
        }
    }
    std::vector<Pixel> pixels(static_cast<size_t>(width) * height);
    // A tint or opacity above 1 can push values out of range, and without the clamp they would
    // wrap around in the byte.
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = {byte(acc[i * 4]), byte(acc[i * 4 + 1]), byte(acc[i * 4 + 2]), byte(acc[i * 4 + 3])};
    }
    return std::make_shared<Texture>(width, height, std::move(pixels), "composed");
}

namespace {

DrawCommand PopClip() {
    DrawCommand c;
    c.kind = DrawKind::PopClip;
    return c;
}

// Emits a batch in item order, letting neighbours with an equal clip share one push and pop. Clips
// A, A, none, B give: push A, two items, pop, one item, push B, one item, pop.
void EmitBatch(DrawList& list, const CanvasBatch& batch, Vec2 pixelOffset) {
    bool clipOpen = false;
    Rect openClip;
    for (const auto& item : batch.items) {
        if (item.hasClip != clipOpen || (item.hasClip && !(item.clip == openClip))) {
            // The old clip is closed before the next opens because PushClip intersects with the
            // current clip; nesting them would leave only their overlap.
            if (clipOpen) {
                list.Add(PopClip());
            }
            clipOpen = item.hasClip;
            openClip = item.clip;
            if (clipOpen) {
                DrawCommand c;
                c.kind = DrawKind::PushClip;
                c.rect = CanvasRectToPixels(item.clip, pixelOffset);
                list.Add(std::move(c));
            }
        }
        EmitContext context;
        context.list = &list;
        context.alpha = item.alpha;
        context.pixelOffset = pixelOffset;
        // Tested after the clip handling, so openClip still matches the commands already emitted
        // when an invisible item is skipped.
        if (context.alpha <= 0.001f) {
            continue;
        }
        item.graphic->Emit(context);
    }
    // A clip left open here would also cut whatever is drawn after this batch.
    if (clipOpen) {
        list.Add(PopClip());
    }
}

}  // namespace

uint64_t FrameStamp() {
    Stamp stamp;
    const ScreenInfo& s = Screen::Info();
    // Width fills the upper 32 bits and height the lower, so 1080x1920 and 1920x1080 give
    // different values.
    stamp.Add(uint64_t{static_cast<uint32_t>(s.width)} << 32 | static_cast<uint32_t>(s.height));
    stamp.Add(FontMetricsGeneration());
    for (size_t i = 0; i < World::RootCount(); ++i) {
        StampSubtree(*World::Root(i), stamp, &Component::StampDrawInputs);
    }
    return stamp.Value();
}

void BuildFrame(DrawList& list) {
    list.Clear();
    list.viewport = {0, 0, static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
    Camera2D* camera = Camera2D::Main();
    list.clearColor = camera ? camera->backgroundColor : Color{0.08f, 0.08f, 0.1f, 1};
    // The items below keep pointers into this vector, so it must not be resized or reordered until
    // the frame is built.
    auto batches = CollectCanvasBatches();

    struct WorldItem {
        int order;
        int kind;  // 0 drawable, 1 canvas: sprites first on equal order
        size_t index;
        const WorldDrawable* drawable;
        const CanvasBatch* batch;
    };
    std::vector<WorldItem> items;
    // Without a camera nothing maps world units to pixels, so drawables are left out and every
    // canvas falls to the last loop.
    if (camera) {
        std::vector<WorldDrawable*> drawables;
        for (size_t i = 0; i < World::RootCount(); ++i) {
            for (WorldDrawable* d : World::Root(i)->GetComponentsInChildren<WorldDrawable>()) {
                drawables.push_back(d);
            }
        }
        // The index is the place in tree order, used to break ties; inactive drawables leave gaps
        // in it, which don't affect the comparison.
        for (size_t i = 0; i < drawables.size(); ++i) {
            if (drawables[i]->IsActiveAndEnabled()) {
                items.push_back({drawables[i]->sortingOrder, 0, i, drawables[i], nullptr});
            }
        }
    }
    for (size_t i = 0; i < batches.size(); ++i) {
        if (batches[i].canvas->renderMode == RenderMode::Camera && camera) {
            items.push_back({batches[i].sortOrder, 1, i, nullptr, &batches[i]});
        }
    }
    // Compares order, then kind, then index. With a sprite and a canvas both at order 5, the
    // sprite is emitted first and the canvas paints over it; two sprites at order 5 keep their
    // tree order.
    std::stable_sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
        return a.order != b.order ? a.order < b.order
                                  : (a.kind != b.kind ? a.kind < b.kind : a.index < b.index);
    });
    for (const WorldItem& item : items) {
        if (item.drawable) {
            // The camera can't be null here, since both loops that fill items require one.
            item.drawable->Emit(list, *camera);
        } else {
            EmitBatch(list, *item.batch, camera->ShakePixels());
        }
    }
    // Overlay canvases come last, above the world, with a zero offset so that a camera shake
    // doesn't move them.
    for (const CanvasBatch& batch : batches) {
        if (batch.canvas->renderMode == RenderMode::Overlay || !camera) {
            EmitBatch(list, batch, {});
        }
    }
}

}  // namespace Orvanta::Engine
