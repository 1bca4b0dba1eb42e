#pragma once
// A vertical scroll view: `content` (anchored at the top of `viewport`, pivot at its top) moves up and down
// inside the viewport under drags, keeps moving after a fling and slows down (inertia), and always stays
// within its range (clamped movement): its top never comes below the viewport's top and its bottom never
// above the viewport's bottom once it is taller than the viewport.
//
// Normalized position: 1 shows the top of the content, 0 the bottom. When the content is not taller than
// the viewport there is nothing to scroll and the position reads 1. Setting the position first lays out the
// scroll view's canvas if its layout changed, so a message added this frame is already counted.

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"

namespace Orvanta::Engine {

class ScrollRect : public Cloneable<ScrollRect>, public PointerHandler {
public:
    Handle<RectTransform> content;
    Handle<RectTransform> viewport;  // none: this element
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    float scrollSensitivity = 1;
    Listeners<float> onValueChanged;  // the normalized position

    float VerticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float position);
    // The content's offset: 0 at the top, MaxOffset() at the bottom.
    float Offset() const;
    void SetOffset(float offset);
    float MaxOffset() const;
    float Velocity() const { return velocity_; }
    void SetVelocity(float v) { velocity_ = v; }
    void StopMovement() { velocity_ = 0; }
    bool IsDragging() const { return dragging_; }
    // Wheel or trackpad: `units` up (positive) or down.
    void Scroll(float units);

    bool HandlesDrag() const override { return true; }
    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent& e) override;
    void VisitReferences(ReferenceVisitor& visit) override {
        visit(content);
        visit(viewport);
    }

protected:
    void Update() override;

private:
    RectTransform* Viewport() const;
    float velocity_ = 0;  // units per second, positive moves the content up
    bool dragging_ = false;
    float dragMoved_ = 0;
};

}  // namespace Orvanta::Engine
