/*
 * Plays a short burst of particles and ends it again. Init waits for a picture and PlayReward
 * starts at once; both lead to Play, which launches the particles, remembers the top scene and
 * sets a timer for Restore. Update calls Restore earlier when another scene comes to the top. The
 * counter serial_ lets a picture that arrives late recognise that a newer burst has been
 * requested. BurstParticles does the movement and drawing.
 */
#include "screens/callbacks/ParticleAnimation.h"

#include <cmath>
#include <numbers>

#include "engine/World.h"
#include "json/Log.h"
#include "screens/callbacks/CallbackScreen.h"
#include "story_views/bubbles/BubbleSupport.h"
#include "story_views/framework/AbstractStoryView.h"
#include "ui/BackStackManager.h"

namespace Orvanta::Screens {

// --- the particles ---

BurstParticles::BurstParticles() {
    // The burst is decoration, so it must not catch taps meant for the interface beneath it.
    raycastTarget = false;
}

void BurstParticles::Play() {
    // Seeding on each start makes the burst repeat exactly for the same seed and settings.
    random_.seed(seed);
    std::uniform_real_distribution<float> direction(0, 2 * std::numbers::pi_v<float>);
    // The distribution requires a lower bound no greater than the upper one. With speedMin 300 and
    // speedMax 200 the range becomes 300 to 300.
    std::uniform_real_distribution<float> speed(speedMin, std::max(speedMin, speedMax));
    particles_.clear();
    for (int i = 0; i < burstCount; ++i) {
        // The angle is drawn before the speed; swapping the two draws would change the pattern a
        // given seed produces.
        const float angle = direction(random_);
        const float velocity = speed(random_);
        particles_.push_back({{0, 0}, {std::cos(angle) * velocity, std::sin(angle) * velocity}, 0});
    }
}

void BurstParticles::Clear() {
    particles_.clear();
}

void BurstParticles::Update() {
    const auto dt = static_cast<float>(Engine::World::GetClock().DeltaTime());
    for (Particle& p : particles_) {
        // Velocity changes first and the offset uses the new value. With gravity -100, a step of
        // 0.1 s and a vertical speed of 50, the speed becomes 40 and the particle rises by 4.
        p.velocity.y += gravity * dt;
        p.offset = p.offset + p.velocity * dt;
        p.age += dt;
    }
    // Removal follows ageing, so the particles left for Emit are younger than lifetime.
    std::erase_if(particles_, [this](const Particle& p) { return p.age >= lifetime; });
}

void BurstParticles::Emit(const Engine::EmitContext& context) const {
    const Engine::RectTransform* rect = GetRectTransform();
    if (rect == nullptr || particles_.empty()) {
        return;
    }
    const Engine::Rect area = rect->CanvasRect();
    const Engine::Vec2 middle{area.x + area.width / 2, area.y + area.height / 2};
    const Engine::Color tint = TintedColor();
    for (const Particle& p : particles_) {
        // Life runs from 1 down towards 0; opacity follows it, while the size shrinks only to
        // half. With size 20, lifetime 2 and age 1, life is 0.5, the side is 15 and the opacity is
        // halved. The test avoids a division by zero.
        const float life = lifetime > 0 ? 1 - p.age / lifetime : 0;
        const float side = size * (0.5f + 0.5f * life);
        Engine::DrawCommand c;
        c.rect = Engine::CanvasRectToPixels(
            {middle.x + p.offset.x - side / 2, middle.y + p.offset.y - side / 2, side, side},
            context.pixelOffset);
        c.color = tint;
        c.color.a *= life * context.alpha;
        if (texture) {
            c.kind = Engine::DrawKind::Picture;
            c.texture = texture;
            c.source = {0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
        } else {
            c.kind = Engine::DrawKind::Fill;
            // Half the width as corner radius turns the plain square into a disc. It is taken from
            // the converted rectangle, so it is in pixels too.
            c.radius = c.rect.w / 2;
        }
        context.list->Add(std::move(c));
    }
}

// Collects what the drawing depends on, so that moved particles or a changed texture give a
// different stamp.
void BurstParticles::StampDrawInputs(Engine::Stamp& stamp) const {
    StampGraphic(stamp);
    stamp.Add(texture.get());
    stamp.Add(texture ? texture->Version() : 0);
    stamp.Add(uint64_t{particles_.size()});
    for (const Particle& p : particles_) {
        stamp.Add(p.offset.x);
        stamp.Add(p.offset.y);
    }
}

// --- the effect ---

void ParticleAnimation::Init(const std::string& image) {
    if (IsBlankText(image)) {
        return;
    }
    // Each request gets its own number, which the picture callback compares with the latest one.
    const uint64_t serial = ++serial_;
    Engine::Handle<ParticleAnimation> self(this);
    Story::Pictures().Fetch(image, [self, serial, image](bool success) {
        ParticleAnimation* effect = self.Get();
        if (effect == nullptr || serial != effect->serial_) {
            return;  // a newer burst was asked for
        }
        // A failed download or an unreadable picture still gives a burst, with plain discs in the
        // same colour.
        std::shared_ptr<Engine::Texture> texture = success ? Story::Pictures().LoadTexture(image) : nullptr;
        if (texture == nullptr) {
            Log::Warning("Particle burst: no picture for {}, plain particles", image);
        }
        effect->Play(std::move(texture), effect->toonColor);
    });
}

void ParticleAnimation::PlayReward() {
    // Outdates any picture still on its way, which would otherwise replace the reward burst when
    // it arrives.
    ++serial_;
    Play(nullptr, rewardColor);
}

bool ParticleAnimation::IsPlaying() const {
    return playing_;
}

void ParticleAnimation::Play(std::shared_ptr<Engine::Texture> texture, Engine::Color color) {
    BurstParticles* particles = particle.Get();
    if (particles == nullptr) {
        Log::Error("Particle burst: the effect has no particles");
        return;
    }
    particles->texture = std::move(texture);
    particles->SetColor(color);
    particles->Play();
    UI::BackStackManager* stack = UI::BackStackManager::Existing();
    currentPeek = stack != nullptr ? stack->PeekScene() : nullptr;
    playing_ = true;
    // The timer of a burst still running has to go first, or it would cut the new one short.
    restore_.Cancel();
    restore_ = Engine::Invoke(this, BURST_DURATION, [self = Engine::Handle<ParticleAnimation>(this)] {
        if (ParticleAnimation* effect = self.Get()) {
            effect->Restore();
        }
    });
}

void ParticleAnimation::Restore() {
    // Restore also runs from Update before the time is up, so the pending timer is cancelled with
    // it.
    restore_.Cancel();
    playing_ = false;
    if (BurstParticles* particles = particle.Get()) {
        particles->Clear();
    }
}

void ParticleAnimation::Update() {
    if (!playing_) {
        return;
    }
    UI::BackStackManager* stack = UI::BackStackManager::Existing();
    // Without a scene stack both sides are null, and the burst simply runs its full time.
    if ((stack != nullptr ? stack->PeekScene() : nullptr) != currentPeek.Get()) {
        Restore();  // another page: the burst ends at once
    }
}

}  // namespace Orvanta::Screens
