/*
 * Puts the image at fromAlpha before starting the endless yoyo fade to toAlpha; an element without
 * an Image is left alone.
 */
#include "ui/AlphaAnimation.h"

#include "ui/UiTweens.h"

namespace Orvanta::UI {

void AlphaAnimation::Start() {
    auto* image = GetComponent<Engine::Image>();
    if (!image) {
        return;
    }
    image->SetAlpha(fromAlpha);
    tweener_ = Tweens::FadeGraphic(this, Engine::Handle<Engine::Graphic>(image), toAlpha, duration);
    tweener_.SetLoops(-1, Engine::LoopType::Yoyo);
}

}  // namespace Orvanta::UI
