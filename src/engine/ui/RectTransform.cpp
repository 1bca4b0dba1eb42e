/*
 * Turns anchors, pivot, position and size delta into rectangles and maps them to canvas space.
 * Placement writes end in SetPlacement, which drops stale remembered rectangles and then marks the
 * layout that depends on the change. Reads climb the other way: LocalRect asks ParentRect, which
 * asks the parent's LocalRect, until a root canvas or the reference size ends the walk. Inside a
 * RememberedRects scope each element keeps its result, tagged with the shared scope number.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/ui/Canvas.h"
#include "engine/ui/LayoutGroup.h"

namespace Orvanta::Engine {

namespace {

void StampPlacement(const RectTransform& rt, Stamp& stamp) {
    const RectPlacement& p = rt.Placement();
    for (Vec2 v : {p.anchorMin, p.anchorMax, p.pivot, p.sizeDelta, p.anchoredPosition}) {
        stamp.Add(v.x);
        stamp.Add(v.y);
    }
    // The scale is stamped too because it changes what is drawn, although SetScale marks no
    // layout.
    const Vec3 scale = rt.Scale();
    stamp.Add(scale.x);
    stamp.Add(scale.y);
    stamp.Add(scale.z);
}

}  // namespace

void RectTransform::StampDrawInputs(Stamp& stamp) const {
    StampPlacement(*this, stamp);
}

void RectTransform::SetPlacement(const RectPlacement& next) {
    const RectPlacement& p = placement_;
    const bool shape = p.anchorMin != next.anchorMin || p.anchorMax != next.anchorMax ||
                       p.pivot != next.pivot || p.sizeDelta != next.sizeDelta;
    // Writing an equal placement again marks nothing, so a repeated arrangement does not trigger
    // another one.
    if (!shape && p.anchoredPosition == next.anchoredPosition) {
        return;
    }
    placement_ = next;
    // Even a pure move makes the descendants' remembered rectangles stale, as they are computed
    // from this one's origin.
    Moved();
    SceneObject& self = GetSceneObject();
    if (shape) {
        self.MarkLayoutChanged();
        return;
    }
    // A position is an input only of what sets it: the element's own safe area or aspect fitter, or the
    // group of its parent. Its own measure does not depend on it, so a list whose children move as a
    // message is added above them keeps every child's measure.
    if (self.GetComponent<SafeArea>() != nullptr || self.GetComponent<AspectRatioFitter>() != nullptr) {
        self.MarkLayoutChanged();
    } else if (SceneObject* parent = self.Parent();
               parent != nullptr && parent->GetComponent<LayoutGroup>()) {
        parent->MarkLayoutChanged();
    }
}

Rect Rect::Intersect(const Rect& o) const {
    float left = std::max(x, o.x);
    float bottom = std::max(y, o.y);
    float right = std::min(Right(), o.Right());
    float top = std::min(Top(), o.Top());
    // Rectangles that don't meet give a zero size, not a negative one: spans 0..10 and 20..30 give
    // left 20, right 10, width 0.
    return {left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom)};
}

// With a parent of 200 x 100 at the origin, anchors (0,0)-(1,0), pivot (0.5,0), position (0,5) and
// sizeDelta (-20,30), the size is 180 x 30, the pivot lands at (100,5) and the result starts at
// (10,5).
Rect ComputeRect(const Rect& parent, const RectPlacement& p) {
    float minX = parent.x + p.anchorMin.x * parent.width;
    float maxX = parent.x + p.anchorMax.x * parent.width;
    float minY = parent.y + p.anchorMin.y * parent.height;
    float maxY = parent.y + p.anchorMax.y * parent.height;
    float width = (maxX - minX) + p.sizeDelta.x;
    float height = (maxY - minY) + p.sizeDelta.y;
    float refX = minX + (maxX - minX) * p.pivot.x;
    float refY = minY + (maxY - minY) * p.pivot.y;
    float pivotX = refX + p.anchoredPosition.x;
    float pivotY = refY + p.anchoredPosition.y;
    return {pivotX - width * p.pivot.x, pivotY - height * p.pivot.y, width, height};
}

Rect Affine2::Apply(const Rect& r) const {
    Vec2 a = Apply(Vec2{r.x, r.y});
    Vec2 b = Apply(Vec2{r.Right(), r.Top()});
    // A negative scale swaps the corners, hence min and abs: x 10..30 scaled by -1 becomes -30
    // with width 20.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Affine2 Affine2::Then(const Affine2& inner) const {
    return {Apply(inner.offset), {scale.x * inner.scale.x, scale.y * inner.scale.y}};
}

void RectTransform::Stretch() {
    SetPlacement({.anchorMin = {0, 0},
                  .anchorMax = {1, 1},
                  .pivot = placement_.pivot,
                  .anchoredPosition = {},
                  .sizeDelta = {}});
}

Rect RectTransform::ParentRect() const {
    if (auto* canvas = OwnCanvas(); canvas && canvas->IsRootCanvas()) {
        Vec2 size = canvas->CanvasSize();
        return {0, 0, size.x, size.y};
    }
    if (auto* rt = ParentTransform()) {
        return rt->LocalRect();
    }
    return {0, 0, Canvas::REFERENCE_WIDTH, Canvas::REFERENCE_HEIGHT};
}

int RectTransform::remembering_ = 0;
// Starts at 1 so that a tag of 0 never matches.
uint64_t RectTransform::scope_ = 1;

RectTransform::RememberedRects::RememberedRects() {
    // Only the outermost scope changes the number, which outdates every older tag at once without
    // visiting the elements.
    if (remembering_++ == 0) {
        ++scope_;
    }
}

RectTransform::RememberedRects::~RememberedRects() {
    if (--remembering_ == 0) {
        ++scope_;
    }
}

void RectTransform::Forget() {
    remembered_.at = 0;
    const SceneObject& self = GetSceneObject();
    for (size_t i = 0; i < self.ChildCount(); ++i) {
        if (auto* child = self.Child(i)->GetComponent<RectTransform>();
            child && child->remembered_.at == scope_) {
            child->Forget();
        }
    }
}

Rect RectTransform::LocalRect() const {
    if (remembering_ > 0 && remembered_.at == scope_) {
        return remembered_.rect;
    }
    Rect rect;
    if (auto* canvas = OwnCanvas(); canvas && canvas->IsRootCanvas()) {
        rect = ParentRect();
    } else {
        rect = ComputeRect(ParentRect(), placement_);
    }
    // Stored after ParentRect() has run, so the parent is remembered before the child; Forget()
    // relies on this order when it stops early.
    if (remembering_ > 0) {
        remembered_.rect = rect;
        remembered_.at = scope_;
    }
    return rect;
}

Vec2 RectTransform::Size() const {
    Rect r = LocalRect();
    return {r.width, r.height};
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    Rect parent = ParentRect();
    RectPlacement next = placement_;
    if (axis == 0) {
        // Subtracts the anchor span: anchors 0..1 in a parent 200 wide need a sizeDelta of -50 for
        // a width of 150. The pivot point stays put.
        next.sizeDelta.x = size - (next.anchorMax.x - next.anchorMin.x) * parent.width;
    } else {
        next.sizeDelta.y = size - (next.anchorMax.y - next.anchorMin.y) * parent.height;
    }
    SetPlacement(next);
}

Affine2 RectTransform::ToCanvas() const {
    // Own scale turns around the pivot point of LocalRect; the parents' maps apply after it.
    Affine2 parentMap;
    auto* canvas = OwnCanvas();
    bool root = canvas && canvas->IsRootCanvas();
    if (!root) {
        if (auto* prt = ParentTransform()) {
            parentMap = prt->ToCanvas();
        }
    }
    // A root canvas's own scale is left out of the map.
    if (root || (scale_.x == 1 && scale_.y == 1)) {
        return parentMap;
    }
    Rect r = LocalRect();
    Vec2 pivotPoint{r.x + r.width * placement_.pivot.x, r.y + r.height * placement_.pivot.y};
    // The offset keeps the pivot fixed: pivot 100 at scale 2 gives offset -100, so 100 stays at
    // 100 and 150 goes to 200.
    Affine2 own{{pivotPoint.x * (1 - scale_.x), pivotPoint.y * (1 - scale_.y)}, {scale_.x, scale_.y}};
    return parentMap.Then(own);
}

Rect RectTransform::CanvasRect() const {
    return ToCanvas().Apply(LocalRect());
}

Canvas* RectTransform::GetCanvas() const {
    return GetSceneObject().GetComponentInParent<Canvas>(Inactive::Include);
}

}  // namespace Orvanta::Engine
