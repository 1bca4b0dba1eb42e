#pragma once
// Paging between full-size panels: fit the panels into a parent, then slide one out while the next slides
// in (next: the outgoing panel leaves to the left and the incoming one enters from the right; previous:
// the reverse). The X variants move the horizontal position only.
//
// One set of positions for the whole application: a later SetPanelRects with panels of another size
// replaces them for every caller. Before any SetPanelRects the positions are all (0, 0), so a slide only
// switches which panel is visible. `IsAnimating()` is true from the moment an incoming panel starts to
// move until the outgoing one has arrived, so a caller can ignore a second swipe meanwhile.

#include <vector>

#include "engine/Ease.h"
#include "engine/Math.h"
#include "engine/ui/RectTransform.h"

namespace Orvanta::UI {

class AnimationUtils {
public:
    AnimationUtils() = delete;

    static inline Engine::Vec2 initialPosition{};
    static inline Engine::Vec2 leftPossition{};
    static inline Engine::Vec2 rightPosition{};
    static inline Engine::Vec2 screenSize{};
    static inline Engine::Ease currentEase = Engine::Ease::OutQuad;
    static inline double animationTime = 0.3;

    static void SetPanelRects(const std::vector<Engine::RectTransform*>& screens,
                              Engine::RectTransform* parent);
    static void SetAndStretchToParentSize(Engine::RectTransform* _mRect, Engine::RectTransform* _parent);
    static void SetAnimPositions();

    static void MoveNext(Engine::RectTransform* toHide, Engine::RectTransform* toShow);
    static void MovePrevious(Engine::RectTransform* toHide, Engine::RectTransform* toShow);
    static void MoveNextX(Engine::RectTransform* toHide, Engine::RectTransform* toShow);
    static void MovePreviousX(Engine::RectTransform* toHide, Engine::RectTransform* toShow);

    static bool IsAnimating() { return isAnimating_; }

    // Back to the start values (tests, a full restart).
    static void Reset();

private:
    enum class Axes { Both, XOnly };
    static void Slide(Engine::RectTransform* toHide, Engine::RectTransform* toShow, Engine::Vec2 hideTo,
                      Engine::Vec2 showFrom, Axes axes);
    static inline bool isAnimating_ = false;
};

}  // namespace Orvanta::UI
