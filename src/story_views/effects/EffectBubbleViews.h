#pragma once
// Two invisible bubbles that turn a step into a physical effect and then move the story on by themselves:
// VibrateBubbleView plays a vibration pattern (Vibrations steps), ShakeBubbleView plays the same pattern and
// shakes the scene camera for as long (Shaking steps). The story view takes no taps during their steps.
//
// For vibration lengths L1..Lk (milliseconds) the pattern is 0, L1, 100, L2, ..., 100, Lk (the Android form:
// a start delay, then alternating vibration and pause) and the effect lasts the pattern's length plus half
// a second; with no lengths nothing vibrates and the story moves on at once. A chapter closed while the
// effect runs is not moved on when it ends.

#include <cstdint>
#include <vector>

#include "engine/SceneObject.h"
#include "story_views/framework/AbstractBubbleView.h"

namespace Orvanta::Story {

class EffectBubbleView : public AbstractBubbleView {
public:
    static constexpr int VIBRATIONS_DELAY = 100;  // milliseconds between two vibrations

    // The (empty) element shown during the effect; may be unset.
    Engine::Handle<Engine::SceneObject> bubbleElement;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        AbstractBubbleView::VisitReferences(visit);
        visit(bubbleElement);
    }

    static std::vector<int> VibrationPattern(const std::vector<int32_t>& lengths);
    // Seconds from the start of the pattern until the story moves on.
    static double EffectLength(const std::vector<int32_t>& lengths);

    void Init() override;
    Engine::Task<void> Show(const StoryViewState& state) override;
    Engine::Task<void> Hide(const StoryViewState& state) override;

protected:
    explicit EffectBubbleView(StoryViewState::BubbleType type) { bubbleType = type; }
    EffectBubbleView(const EffectBubbleView&) = default;

    // Runs right after the pattern started; `seconds` is the effect's length (above 0).
    virtual void StartEffect(double seconds) { (void)seconds; }
};

class VibrateBubbleView : public Engine::Cloneable<VibrateBubbleView, EffectBubbleView> {
public:
    VibrateBubbleView() : Cloneable(StoryViewState::BubbleType::Vibrations) {}
};

class ShakeBubbleView : public Engine::Cloneable<ShakeBubbleView, EffectBubbleView> {
public:
    static constexpr float SHAKE_STRENGTH = 0.25f;  // scene units
    static constexpr int SHAKE_VIBRATO = 50;
    static constexpr float SHAKE_RANDOMNESS = 90;

    ShakeBubbleView() : Cloneable(StoryViewState::BubbleType::Shaking) {}

protected:
    void StartEffect(double seconds) override;
};

}  // namespace Orvanta::Story
