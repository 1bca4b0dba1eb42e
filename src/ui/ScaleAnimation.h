#pragma once
// An endless pulse that invites a tap: the halo image behind the element grows to `ScaleVector` and fades
// out while the element itself dips to 99 % and back; then a rest of `duration`. One cycle lasts
// 2.5 × `duration` (1.5 × of motion, 1 × of rest), and every cycle starts again from the halo's and the
// element's values before the first one. All tweens are linear.
//
// Starts when the element first becomes active if `PlayAnimationOnStart`, else on StartAnimation().
// StopAnimation() freezes everything where it is. Starting again while a pulse runs starts a second one on
// top and keeps only the newer one to stop.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Tween.h"
#include "engine/ui/Graphic.h"

namespace Orvanta::UI {

class ScaleAnimation : public Engine::Cloneable<ScaleAnimation> {
public:
    Engine::Handle<Engine::Image> shadowImage;
    double duration = 1;
    bool PlayAnimationOnStart = true;
    Engine::Vec2 ScaleVector{1, 1};

    ScaleAnimation() = default;
    ScaleAnimation(const ScaleAnimation& other)
        : Cloneable(other),
          shadowImage(other.shadowImage),
          duration(other.duration),
          PlayAnimationOnStart(other.PlayAnimationOnStart),
          ScaleVector(other.ScaleVector) {}

    void StartAnimation();
    void StopAnimation();
    bool IsPulsing() const { return sequence_.IsActive(); }

    void VisitReferences(Engine::ReferenceVisitor& visit) override { visit(shadowImage); }

protected:
    void Start() override;

private:
    Engine::Sequence sequence_;
};

}  // namespace Orvanta::UI
