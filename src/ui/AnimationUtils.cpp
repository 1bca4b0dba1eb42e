/*
 * Sizes panels to a parent and pages between them with a pair of tween sequences. SetPanelRects
 * measures the first panel and derives the off-screen positions; the four Move methods pick two of
 * those as exit and entry points, and Slide does the work. The positions, ease, time and busy flag
 * are static, so all callers share them.
 */
#include "ui/AnimationUtils.h"

#include "engine/Tween.h"
#include "ui/UiTweens.h"

namespace Orvanta::UI {

using Engine::RectTransform;
using Engine::Vec2;

void AnimationUtils::Reset() {
    initialPosition = {};
    leftPossition = {};
    rightPosition = {};
    screenSize = {};
    currentEase = Engine::Ease::OutQuad;
    animationTime = 0.3;
    isAnimating_ = false;
}

void AnimationUtils::SetPanelRects(const std::vector<RectTransform*>& screens, RectTransform* parent) {
    for (RectTransform* panel : screens) {
        SetAndStretchToParentSize(panel, parent);
    }
    // Only the first panel is measured, so the slide distance assumes that the others have the
    // same size, which the stretching above gives them.
    if (screens.empty() || !screens.front()) {
        return;
    }
    screens.front()->SetAnchoredPosition({0, 0});
    screenSize = screens.front()->Size();
    SetAnimPositions();
}

void AnimationUtils::SetAndStretchToParentSize(RectTransform* _mRect, RectTransform* _parent) {
    if (!_mRect || !_parent) {
        return;
    }
    _mRect->SetAnchoredPosition(_parent->AnchoredPosition());
    _mRect->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    _mRect->SetPivot({0.5f, 0.5f});
    _mRect->SetSizeDelta(_parent->Size());
    Engine::SceneObject& panel = _mRect->GetSceneObject();
    Engine::SceneObject& parent = _parent->GetSceneObject();
    if (panel.Parent() == &parent) {
        return;
    }
    // Re-parented where it already stands on the canvas.
    const Vec2 before = _mRect->CanvasRect().Center();
    if (!panel.SetParent(&parent)) {
        return;
    }
    const Vec2 after = _mRect->CanvasRect().Center();
    const Engine::Affine2 toCanvas = _parent->ToCanvas();
    // The drift is measured in canvas units but anchored positions are in the parent's units: a
    // drift of 100 on the canvas under a scale of 2 needs a shift of 50.
    const Vec2 shift{(before.x - after.x) / toCanvas.scale.x, (before.y - after.y) / toCanvas.scale.y};
    _mRect->SetAnchoredPosition(_mRect->AnchoredPosition() + shift);
}

void AnimationUtils::SetAnimPositions() {
    initialPosition = {0, 0};
    // With a 1080 wide panel these become -1080 and 1080, one full width to either side of rest.
    leftPossition = {initialPosition.x - screenSize.x, 0};
    rightPosition = {initialPosition.x + screenSize.x, 0};
}

void AnimationUtils::MoveNext(RectTransform* toHide, RectTransform* toShow) {
    Slide(toHide, toShow, leftPossition, rightPosition, Axes::Both);
}

void AnimationUtils::MovePrevious(RectTransform* toHide, RectTransform* toShow) {
    Slide(toHide, toShow, rightPosition, leftPossition, Axes::Both);
}

void AnimationUtils::MoveNextX(RectTransform* toHide, RectTransform* toShow) {
    Slide(toHide, toShow, leftPossition, rightPosition, Axes::XOnly);
}

void AnimationUtils::MovePreviousX(RectTransform* toHide, RectTransform* toShow) {
    Slide(toHide, toShow, rightPosition, leftPossition, Axes::XOnly);
}

void AnimationUtils::Slide(RectTransform* toHide, RectTransform* toShow, Vec2 hideTo, Vec2 showFrom,
                           Axes axes) {
    if (!toHide || !toShow) {
        return;
    }
    // Handles instead of raw pointers, because the callbacks run later and a panel may be
    // destroyed before then.
    Engine::Handle<RectTransform> hide = toHide;
    Engine::Handle<RectTransform> show = toShow;
    auto move = [axes](const Engine::Object* owner, Engine::Handle<RectTransform> rect, Vec2 to,
                       double seconds) {
        return axes == Axes::Both ? Tweens::Move(owner, rect, to, seconds)
                                  : Tweens::MoveX(owner, rect, to.x, seconds);
    };

    Engine::Sequence outgoing = Engine::Tween::NewSequence(toHide);
    outgoing.Append(move(toHide, hide, hideTo, animationTime))
        .AppendCallback([hide] {
            isAnimating_ = false;
            if (hide) {
                hide->GetSceneObject().SetActive(false);
            }
        })
        .SetEase(currentEase);

    // Activation comes first, then a 0.001 second move that puts the panel at its entry point,
    // then the real slide to rest. Both sequences run side by side.
    Engine::Sequence incoming = Engine::Tween::NewSequence(toShow);
    incoming
        .AppendCallback([show] {
            isAnimating_ = true;
            if (show) {
                show->GetSceneObject().SetActive(true);
            }
        })
        .Append(move(toShow, show, showFrom, 0.001))
        .Append(move(toShow, show, initialPosition, animationTime))
        .SetEase(currentEase);
}

}  // namespace Orvanta::UI
