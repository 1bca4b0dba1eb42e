#pragma once
// Makes the image on its element pulse in opacity, from `fromAlpha` to `toAlpha` and back, each way over
// `duration` seconds, from the first time the element becomes active until it is disabled (the image then
// keeps the opacity it has at that instant). The pulse does not start again when the element is enabled
// later.

#include "engine/Component.h"
#include "engine/Tween.h"
#include "engine/ui/Graphic.h"

namespace Orvanta::UI {

class AlphaAnimation : public Engine::Cloneable<AlphaAnimation> {
public:
    float fromAlpha = 0.25f;
    float toAlpha = 1;
    double duration = 1.75;

    AlphaAnimation() = default;
    AlphaAnimation(const AlphaAnimation& other)
        : Cloneable(other), fromAlpha(other.fromAlpha), toAlpha(other.toAlpha), duration(other.duration) {}

    bool IsPulsing() const { return tweener_.IsActive(); }

protected:
    void Start() override;
    void OnDisable() override { tweener_.Kill(Engine::Complete::No); }

private:
    Engine::Tween tweener_;
};

}  // namespace Orvanta::UI
