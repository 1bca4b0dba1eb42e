#pragma once
// The placement of a UI element inside its parent's rectangle, in canvas reference units with y up
// ((0,0) is the bottom left of the canvas).
//
//   anchorMin/anchorMax  fractions of the parent rectangle the element's corners are tied to: equal anchors
//                        pin a point ((0.5,0.5): the centre), different anchors stretch ((0,0)-(1,0): the
//                        bottom edge, full width)
//   pivot                the point of the element (fractions of its own size) that anchoredPosition places
//                        and that scale turns around
//   anchoredPosition     offset of the pivot from the anchor reference point
//   sizeDelta            size added to the anchor span (with equal anchors it is the size)
//
// The pure function `ComputeRect` is the whole rule; the component caches nothing, so a change anywhere in
// the parents is seen at once.

#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"

namespace Orvanta::Engine {

struct Rect {
    float x = 0;  // left
    float y = 0;  // bottom
    float width = 0;
    float height = 0;

    float Right() const { return x + width; }
    float Top() const { return y + height; }
    Vec2 Center() const { return {x + width / 2, y + height / 2}; }
    bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
    bool Overlaps(const Rect& o) const {
        return x < o.Right() && o.x < Right() && y < o.Top() && o.y < Top();
    }
    Rect Intersect(const Rect& o) const;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct RectPlacement {
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{};
    Vec2 sizeDelta{100, 100};
};

// The element's rectangle in the same space as `parent`.
Rect ComputeRect(const Rect& parent, const RectPlacement& placement);

// A 2-D map p -> offset + scale * p (component-wise), enough for translation and scale.
struct Affine2 {
    Vec2 offset{};
    Vec2 scale{1, 1};
    Vec2 Apply(Vec2 p) const { return {offset.x + scale.x * p.x, offset.y + scale.y * p.y}; }
    Vec2 Inverse(Vec2 p) const { return {(p.x - offset.x) / scale.x, (p.y - offset.y) / scale.y}; }
    Rect Apply(const Rect& r) const;
    // this ∘ inner: applies `inner` first.
    Affine2 Then(const Affine2& inner) const;
};

class Canvas;

class RectTransform : public Cloneable<RectTransform> {
public:
    const RectPlacement& Placement() const { return placement_; }
    Vec2 AnchorMin() const { return placement_.anchorMin; }
    Vec2 AnchorMax() const { return placement_.anchorMax; }
    Vec2 Pivot() const { return placement_.pivot; }
    Vec2 AnchoredPosition() const { return placement_.anchoredPosition; }
    Vec2 SizeDelta() const { return placement_.sizeDelta; }
    // Every change of the placement goes through here: a change of the size (anchors, pivot, size) marks
    // the element for the layout pass, a change of the position only what sets the position (its parent's
    // group, its own safe area or aspect fitter), so moving free content (a scrolled list) lays nothing
    // out.
    void SetPlacement(const RectPlacement& placement);
    void SetAnchorMin(Vec2 v) { Set(&RectPlacement::anchorMin, v); }
    void SetAnchorMax(Vec2 v) { Set(&RectPlacement::anchorMax, v); }
    void SetAnchors(Vec2 min, Vec2 max) {
        RectPlacement next = placement_;
        next.anchorMin = min;
        next.anchorMax = max;
        SetPlacement(next);
    }
    void SetPivot(Vec2 v) { Set(&RectPlacement::pivot, v); }
    void SetAnchoredPosition(Vec2 v) { Set(&RectPlacement::anchoredPosition, v); }
    void SetSizeDelta(Vec2 v) { Set(&RectPlacement::sizeDelta, v); }
    // Layout never reads the scale: it applies only when drawing and hit-testing.
    Vec3 Scale() const { return scale_; }
    void SetScale(Vec3 s) { scale_ = s; }
    // Stretches over the whole parent (anchors (0,0)-(1,1), no offsets).
    void Stretch();

    // The rectangle in the parent's space (no scale of its own applied).
    Rect LocalRect() const;
    // Width and height of LocalRect().
    Vec2 Size() const;
    // Sets the size along one axis whatever the anchors are (adjusts sizeDelta).
    void SetSizeWithCurrentAnchors(int axis, float size);
    // Maps this element's own space (where LocalRect and the children's rectangles live, before its own
    // scale) to canvas space.
    Affine2 ToCanvas() const;
    // The rectangle as drawn, in canvas space (scales of this element and its parents applied).
    Rect CanvasRect() const;
    // The canvas this element belongs to (nearest in its parents, itself included).
    Canvas* GetCanvas() const;
    // The parent's rectangle (the canvas rectangle for a canvas's direct children; the element's own
    // canvas has the canvas size).
    Rect ParentRect() const;

    void StampDrawInputs(Stamp& stamp) const override;

    // While one is alive, rectangles are remembered: LocalRect() asked again before the element or one of
    // its parents moved answers from memory instead of walking up to the canvas. Only for code that moves
    // elements through the setters alone (the layout pass); nested scopes share one memory.
    class RememberedRects {
    public:
        RememberedRects();
        ~RememberedRects();
        RememberedRects(const RememberedRects&) = delete;
        RememberedRects& operator=(const RememberedRects&) = delete;
    };

private:
    // This element moved: its remembered rectangle and its children's are stale. A child is remembered only
    // while its parent is, so the walk down stops at the first element that is not.
    void Moved() {
        if (remembering_ > 0 && remembered_.at == scope_) {
            Forget();
        }
    }
    void Forget();
    void Set(Vec2 RectPlacement::*field, Vec2 v) {
        RectPlacement next = placement_;
        next.*field = v;
        SetPlacement(next);
    }
    RectPlacement placement_;
    Vec3 scale_{1, 1, 1};
    static int remembering_;
    static uint64_t scope_;  // changes whenever remembering starts or ends
    // A copy starts with nothing remembered (it may sit elsewhere).
    struct Remembered {
        Rect rect;
        uint64_t at = 0;
        Remembered() = default;
        Remembered(const Remembered& /*other*/) {}
        Remembered& operator=(const Remembered& /*other*/) {
            at = 0;
            return *this;
        }
    };
    mutable Remembered remembered_;

    friend class LayoutRebuilder;
    // What the layout pass measured of this element, kept while its object's layout version and the
    // screen and fonts are the ones it was measured at; and the size it last laid out the children at.
    // A copy starts with nothing kept.
    struct Measured {
        uint32_t version = 0;
        uint64_t generation = 0;  // 0: nothing kept
        float heightAt = 0;       // the width the height was measured at
        float height = -1;        // negative: not measured
        float width = -1;
        Vec2 laidOutSize{-1, -1};
        Measured() = default;
        Measured(const Measured& /*other*/) {}
        Measured& operator=(const Measured& /*other*/) {
            generation = 0;
            laidOutSize = {-1, -1};
            return *this;
        }
    };
    mutable Measured measured_;

    // Component look-ups cached per object and component count (rects are asked for many times a frame).
    template <class T>
    struct Cached {
        const SceneObject* object = nullptr;
        size_t count = SIZE_MAX;
        Handle<T> found;
        T* Get(const SceneObject* o) {
            if (!o) {
                return nullptr;
            }
            if (o != object || o->ComponentCount() != count ||
                (found.Id().generation != 0 && !found.IsAlive())) {
                object = o;
                count = o->ComponentCount();
                found = o->GetComponent<T>();
            }
            return found.Get();
        }
    };
    Canvas* OwnCanvas() const { return ownCanvas_.Get(&GetSceneObject()); }
    RectTransform* ParentTransform() const { return parentTransform_.Get(GetSceneObject().Parent()); }
    mutable Cached<Canvas> ownCanvas_;
    mutable Cached<RectTransform> parentTransform_;
};

}  // namespace Orvanta::Engine
