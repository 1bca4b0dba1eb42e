#pragma once
// How a screen enters and leaves (CustomCanvasSceneObject::PlayShowAnimation / PlayHideAnimation).

#include <cstdint>

namespace Orvanta::UI {

enum class AnimationStyle : int32_t {
    None = 0,         // fade in at rest; no hide animation
    ModalStyle = 1,   // fade in while growing from 1 % to full size; fade out while shrinking to 1 %
    LeftSlide = 2,    // fade in sliding in from the left; fade out sliding out to the left
    RightSlide = 3,   // the same on the right
    BottomSlide = 4,  // fade in rising from below; fade out sinking
    AutoSlide = 5,    // slide in and out left or right by page order (Index), no fade
};

const char* AnimationStyleName(AnimationStyle style);

}  // namespace Orvanta::UI
