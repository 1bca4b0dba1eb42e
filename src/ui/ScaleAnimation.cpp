/*
 * Builds one looping sequence from parts that start together: the fade and growth of an optional
 * halo, and the dip of the element itself. Start launches it if the flag is set, and sequence_
 * keeps the handle that StopAnimation needs to end it.
 */
#include "ui/ScaleAnimation.h"

#include "engine/ui/RectTransform.h"
#include "ui/UiTweens.h"

namespace Orvanta::UI {

using Engine::Ease;
using Engine::Vec3;

void ScaleAnimation::Start() {
    if (PlayAnimationOnStart) {
        StartAnimation();
    }
}

void ScaleAnimation::StartAnimation() {
    const double d = duration;
    Engine::Sequence master = Engine::Tween::NewSequence(this);
    if (Engine::Image* halo = shadowImage.Get()) {
        Engine::Handle<Engine::Graphic> haloGraphic(halo);
        Engine::Handle<Engine::RectTransform> haloRect = halo->GetRectTransform();
        Engine::Sequence fade = Engine::Tween::NewSequence(this);
        // The halo waits for half of d, the time the element takes to shrink, and moves while the
        // element grows back.
        fade.AppendInterval(d * 0.5).Append(
            Tweens::FadeGraphic(this, haloGraphic, 0, d).SetEase(Ease::Linear));
        Engine::Sequence grow = Engine::Tween::NewSequence(this);
        grow.AppendInterval(d * 0.5).Append(
            Tweens::Scale(this, haloRect, Vec3{ScaleVector.x, ScaleVector.y, 1}, d).SetEase(Ease::Linear));
        master.Insert(0, fade).Insert(0, grow);
    }
    Engine::Handle<Engine::RectTransform> self = GetComponent<Engine::RectTransform>();
    Engine::Sequence dip = Engine::Tween::NewSequence(this);
    dip.Append(Tweens::Scale(this, self, Vec3{0.99f, 0.99f, 0.99f}, d * 0.5).SetEase(Ease::Linear))
        .Append(Tweens::Scale(this, self, Vec3{1, 1, 1}, d).SetEase(Ease::Linear));
    // With d = 1 the halo and the dip both end at 0.5 + 1 = 1.5, and the appended rest ends the
    // cycle at 2.5.
    master.Insert(0, dip).AppendInterval(d).SetLoops(-1, Engine::LoopType::Restart);
    sequence_ = master;
}

void ScaleAnimation::StopAnimation() {
    if (sequence_) {
        sequence_.Kill(Engine::Complete::No);
    }
}

}  // namespace Orvanta::UI
