/*
 * Scrolls content vertically by moving its anchored y between 0 and the height by which it exceeds
 * the viewport. Drags, scroll steps, normalized positions and inertia all go through SetOffset,
 * which clamps and raises onValueChanged only on a real change. Dragging builds a velocity that
 * Update spends after release.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/World.h"
#include "engine/ui/LayoutGroup.h"

namespace Orvanta::Engine {

RectTransform* ScrollRect::Viewport() const {
    if (RectTransform* v = viewport.Get()) {
        return v;
    }
    return GetComponent<RectTransform>();
}

float ScrollRect::MaxOffset() const {
    RectTransform* c = content.Get();
    RectTransform* v = Viewport();
    if (!c || !v) {
        return 0;
    }
    // Content 900 high in a viewport of 600 can move 300; shorter content cannot move.
    return std::max(0.0f, c->Size().y - v->Size().y);
}

float ScrollRect::Offset() const {
    RectTransform* c = content.Get();
    return c ? c->AnchoredPosition().y : 0;
}

void ScrollRect::SetOffset(float offset) {
    RectTransform* c = content.Get();
    if (!c) {
        return;
    }
    float clamped = std::clamp(offset, 0.0f, MaxOffset());
    Vec2 p = c->AnchoredPosition();
    if (p.y != clamped) {
        c->SetAnchoredPosition({p.x, clamped});
        onValueChanged.Invoke(VerticalNormalizedPosition());
    }
}

float ScrollRect::VerticalNormalizedPosition() const {
    float max = MaxOffset();
    if (max <= 0) {
        return 1;
    }
    // 1 is the start of the range and 0 its end: offset 75 of 300 gives 0.75.
    return std::clamp(1 - Offset() / max, 0.0f, 1.0f);
}

void ScrollRect::SetVerticalNormalizedPosition(float position) {
    // The content may have changed this frame: lay it out first (if it did) so the range is current.
    LayoutRebuilder::RebuildChanged(GetSceneObject());
    SetOffset((1 - std::clamp(position, 0.0f, 1.0f)) * MaxOffset());
    velocity_ = 0;
}

void ScrollRect::Scroll(float units) {
    SetOffset(Offset() - units * scrollSensitivity);
    velocity_ = 0;
}

void ScrollRect::OnBeginDrag(const PointerEvent&) {
    dragging_ = true;
    velocity_ = 0;
    dragMoved_ = 0;
}

void ScrollRect::OnDrag(const PointerEvent& e) {
    if (!dragging_) {
        return;
    }
    SetOffset(Offset() + e.delta.y);
    dragMoved_ += e.delta.y;
    double dt = World::GetClock().UnscaledDeltaTime();
    if (dt > 0) {
        float v = static_cast<float>(e.delta.y / dt);
        // The first sample is taken whole, later ones are averaged in to smooth jitter: 100 then
        // 300 gives 200.
        velocity_ = velocity_ == 0 ? v : velocity_ * 0.5f + v * 0.5f;
    }
}

void ScrollRect::OnEndDrag(const PointerEvent&) {
    dragging_ = false;
}

void ScrollRect::Update() {
    // Content that shrank (or a viewport that grew) pulls the offset back into range.
    if (Offset() > MaxOffset() || Offset() < 0) {
        // Handing back the current value is enough, since SetOffset clamps it.
        SetOffset(Offset());
    }
    if (dragging_ || !inertia || velocity_ == 0) {
        return;
    }
    double dt = World::GetClock().UnscaledDeltaTime();
    float before = Offset();
    SetOffset(before + velocity_ * static_cast<float>(dt));
    // Raising the rate to dt makes the decay independent of frame length: at 0.25, two half-second
    // steps halve the speed twice, like one full second.
    velocity_ *= static_cast<float>(std::pow(decelerationRate, dt));
    // An unchanged offset means the end of the range was reached, so the remaining speed is
    // dropped.
    if (std::abs(velocity_) < 1 || Offset() == before) {
        velocity_ = 0;
    }
}

}  // namespace Orvanta::Engine
