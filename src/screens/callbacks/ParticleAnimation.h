#pragma once
// The particle burst over the whole interface: the server's "toonFX" effect (particles textured with a
// picture) and the reward burst of the offer pop-up (gold plates).
//
// The particles are a graphic of their own overlay canvas, drawn above every screen, pop-up and the tab
// bar, so nothing else is changed while they play; they take no touches. A burst lasts BURST_DURATION
// seconds on the game clock, or ends at once when the top scene changes meanwhile.
//
// One permanent object (the effect's layout); main thread only.

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/Timers.h"
#include "engine/render/Texture.h"
#include "engine/ui/Graphic.h"
#include "ui/CustomCanvasSceneObject.h"

namespace Orvanta::Screens {

// A burst of particles that fly out from the middle of the element, fall and fade out; canvas units.
class BurstParticles : public Engine::Cloneable<BurstParticles, Engine::Graphic> {
public:
    std::shared_ptr<Engine::Texture> texture;  // none: round plates of the graphic's colour
    int burstCount = 48;
    float lifetime = 1.4f;    // seconds
    float speedMin = 700.0f;  // units per second
    float speedMax = 1500.0f;
    float size = 72.0f;  // units
    float gravity = -2200.0f;
    uint32_t seed = 7;

    BurstParticles();

    void Play();
    void Clear();
    size_t ParticleCount() const { return particles_.size(); }

    void Emit(const Engine::EmitContext& context) const override;
    void StampDrawInputs(Engine::Stamp& stamp) const override;

protected:
    void Update() override;

private:
    struct Particle {
        Engine::Vec2 offset;  // from the middle of the element
        Engine::Vec2 velocity;
        float age = 0;
    };
    std::vector<Particle> particles_;
    std::mt19937 random_{7};
};

class ParticleAnimation : public Engine::Cloneable<ParticleAnimation> {
public:
    static constexpr double BURST_DURATION = 1.5;  // seconds

    Engine::Handle<BurstParticles> particle;
    Engine::Color toonColor{1, 1, 1, 1};
    Engine::Color rewardColor{1.0f, 0.714f, 0.153f, 1};  // #FFB627
    // The top scene when the burst started.
    Engine::Handle<UI::CustomCanvasSceneObject> currentPeek;

    // The "toonFX" burst textured with the picture of `image` (blank: nothing; a picture that cannot be
    // had plays plain particles).
    void Init(const std::string& image);
    // The reward burst: gold plates, no picture.
    void PlayReward();
    bool IsPlaying() const;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(particle);
        visit(currentPeek);
    }

protected:
    void Update() override;

private:
    void Play(std::shared_ptr<Engine::Texture> texture, Engine::Color color);
    void Restore();

    Engine::InvokeHandle restore_;
    uint64_t serial_ = 0;
    bool playing_ = false;
};

}  // namespace Orvanta::Screens
