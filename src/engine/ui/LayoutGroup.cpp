/*
 * Sizes and places UI elements in a pass that runs from parents to children, while the measuring
 * it relies on runs from children up to their groups. An element first fits its own size, then
 * arranges its children inside it, and then the pass goes down. Layout marks limit the work to
 * what changed, and a different screen or font stamp makes a canvas lay out everything. Measured
 * sizes are kept on each RectTransform and hold only while the element's layout version and the
 * shared measure generation stay the same. Each pass starts by opening a scope for remembered
 * rectangles, so positions and sizes must change through the setters.
 */
#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

namespace Orvanta::Engine {
namespace {

// Measuring and arranging both take their children from here, so a group's preferred size counts
// the same elements that it later places. The ignore flag counts only while its LayoutElement is
// enabled.
std::vector<SceneObject*> LaidOutChildren(const SceneObject& parent) {
    std::vector<SceneObject*> out;
    for (size_t i = 0; i < parent.ChildCount(); ++i) {
        SceneObject* c = parent.Child(i);
        if (!c->ActiveSelf() || c->IsPendingDestroy() || !c->GetComponent<RectTransform>()) {
            continue;
        }
        if (auto* le = c->GetComponent<LayoutElement>(); le && le->Enabled() && le->IgnoreLayout()) {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

// Places `child` with its top-left corner at (x, y) from the parent's top left (y down), size (w, h).
void Place(SceneObject& child, float x, float y, float w, float h) {
    auto* rt = child.GetComponent<RectTransform>();
    Vec2 pivot = rt->Pivot();
    // With both anchors on the parent's top left corner, the size delta is the size itself and the
    // position is counted from that corner.
    rt->SetAnchors({0, 1}, {0, 1});
    rt->SetSizeDelta({w, h});
    // The position is that of the pivot, with y up: x 10, y 20, size 100 by 40 and a centred pivot
    // give (60, -40).
    rt->SetAnchoredPosition({x + w * pivot.x, -(y + h * (1 - pivot.y))});
}

// A disabled component is treated as if the object had none, so callers fall through to their next
// rule.
template <class T>
T* Active(const SceneObject& o) {
    auto* c = o.GetComponent<T>();
    return c && c->Enabled() ? c : nullptr;
}

// The first enabled component that measures its own content (a text, a picture).
const LayoutSource* EnabledSource(const SceneObject& o) {
    for (size_t i = o.FirstComponentIndex<LayoutSource>(); i < o.ComponentCount(); ++i) {
        Component* c = o.ComponentAt(i);
        // LayoutSource is not a Component, so the cast goes across the class hierarchy; components
        // that measure nothing give null and are passed over.
        if (auto* source = dynamic_cast<const LayoutSource*>(c); source && c->Enabled()) {
            return source;
        }
    }
    return nullptr;
}

// Answers built from a rectangle's size along an axis where it follows its parent's size, so far.
uint64_t stretchedReads = 0;

// Changes with the screen and the fonts: what was measured before holds no more.
uint64_t measureGeneration = 1;

// The rectangle's current width (axis 0) or height (1), as an answer that the pass may still change. Along
// an axis with anchors apart it follows the parent's size, which changes without a mark on this element:
// an answer built from it is not kept from one pass to the next.
float CurrentSize(const SceneObject& o, int axis) {
    auto* rt = o.GetComponent<RectTransform>();
    if (!rt) {
        return 0;
    }
    const RectPlacement& p = rt->Placement();
    if (axis == 0 ? p.anchorMin.x != p.anchorMax.x : p.anchorMin.y != p.anchorMax.y) {
        // PreferredWidth and PreferredHeight compare this counter before and after measuring to
        // learn whether such a size went into the answer.
        ++stretchedReads;
    }
    const Vec2 size = rt->Size();
    return axis == 0 ? size.x : size.y;
}

// A controlled child gets the whole inner width when expanding, otherwise its preferred width up
// to that space: with 300 free, 120 stays 120 and 400 becomes 300. An uncontrolled child keeps its
// own width, even when it is wider than the space.
float ChildWidth(const LayoutGroup& g, SceneObject& child, float space) {
    if (g.ControlChildWidth()) {
        return g.ChildForceExpandWidth() ? space : std::min(LayoutRebuilder::PreferredWidth(child), space);
    }
    return LayoutRebuilder::ResolvedWidth(child);
}

}  // namespace

namespace Detail {
void MarkLayoutOf(const Component& component) {
    // A component may not belong to an object yet; then there is nothing to mark.
    if (SceneObject* o = component.MaybeSceneObject()) {
        o->MarkLayoutChanged();
    }
}
}  // namespace Detail

// --- vertical ---

float VerticalLayoutGroup::PreferredWidth() const {
    float w = 0;
    for (SceneObject* c : LaidOutChildren(GetSceneObject())) {
        w = std::max(
            w, controlChildWidth_ ? LayoutRebuilder::PreferredWidth(*c) : LayoutRebuilder::ResolvedWidth(*c));
    }
    return w + padding_.left + padding_.right;
}

// A child's height can depend on its width (wrapped text), so each width is settled first, by the
// same rule as in Arrange. Heights 40 and 60 with spacing 10 and padding 5 above and below give
// 120.
float VerticalLayoutGroup::PreferredHeight(float width) const {
    float space = width - padding_.left - padding_.right;
    float h = 0;
    auto children = LaidOutChildren(GetSceneObject());
    for (SceneObject* c : children) {
        float cw = ChildWidth(*this, *c, space);
        h += controlChildHeight_ ? LayoutRebuilder::PreferredHeight(*c, cw)
                                 : LayoutRebuilder::ResolvedHeight(*c, cw);
    }
    // Spacing goes between children only. The test also keeps the unsigned size() - 1 from
    // wrapping when the list is empty.
    if (children.size() > 1) {
        h += spacing_ * static_cast<float>(children.size() - 1);
    }
    return h + padding_.top + padding_.bottom;
}

void VerticalLayoutGroup::Arrange() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) {
        return;
    }
    Vec2 size = rt->Size();
    float space = size.x - padding_.left - padding_.right;
    auto children = LaidOutChildren(GetSceneObject());
    std::vector<float> widths, heights;
    float total = 0;
    for (SceneObject* c : children) {
        float cw = ChildWidth(*this, *c, space);
        float ch = controlChildHeight_ ? LayoutRebuilder::PreferredHeight(*c, cw)
                                       : LayoutRebuilder::ResolvedHeight(*c, cw);
        widths.push_back(cw);
        heights.push_back(ch);
        total += ch;
    }
    if (children.size() > 1) {
        total += spacing_ * static_cast<float>(children.size() - 1);
    }
    float freeY = size.y - padding_.top - padding_.bottom - total;
    // Leftover height is shared equally, and only if the group also controls heights. In a 300
    // high group without padding, children of 100 and 60 with spacing 20 leave 120, so they become
    // 160 and 120.
    if (controlChildHeight_ && childForceExpandHeight_ && freeY > 0 && !children.empty()) {
        float extra = freeY / static_cast<float>(children.size());
        for (float& h : heights) {
            h += extra;
        }
        freeY = 0;
    }
    // When the children need more than the group has, the free height is negative; clamping it
    // starts them at the top padding and lets them run past the bottom, whatever the alignment.
    float y = padding_.top + std::max(0.0f, freeY) * childAlignment_.y;
    for (size_t i = 0; i < children.size(); ++i) {
        float align = childAlignment_.x;
        // A negative cross alignment means the child has none of its own and follows the group.
        if (auto* le = Active<LayoutElement>(*children[i]); le && le->CrossAlignment() >= 0) {
            align = le->CrossAlignment();
        }
        // The difference is not clamped: a child 260 wide in a space of 200, centred, starts 30
        // left of the padding and sticks out equally on both sides.
        float x = padding_.left + (space - widths[i]) * align;
        Place(*children[i], x, y, widths[i], heights[i]);
        y += heights[i] + spacing_;
    }
}

// --- horizontal ---

float HorizontalLayoutGroup::PreferredWidth() const {
    float w = 0;
    auto children = LaidOutChildren(GetSceneObject());
    for (SceneObject* c : children) {
        w += controlChildWidth_ ? LayoutRebuilder::PreferredWidth(*c) : LayoutRebuilder::ResolvedWidth(*c);
    }
    if (children.size() > 1) {
        w += spacing_ * static_cast<float>(children.size() - 1);
    }
    return w + padding_.left + padding_.right;
}

// The row is as tall as its tallest child. Each child is measured at its own preferred or resolved
// width, so the width passed in plays no part.
float HorizontalLayoutGroup::PreferredHeight(float width) const {
    (void)width;
    float h = 0;
    for (SceneObject* c : LaidOutChildren(GetSceneObject())) {
        float cw =
            controlChildWidth_ ? LayoutRebuilder::PreferredWidth(*c) : LayoutRebuilder::ResolvedWidth(*c);
        h = std::max(h, controlChildHeight_ ? LayoutRebuilder::PreferredHeight(*c, cw)
                                            : LayoutRebuilder::ResolvedHeight(*c, cw));
    }
    return h + padding_.top + padding_.bottom;
}

void HorizontalLayoutGroup::Arrange() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) {
        return;
    }
    Vec2 size = rt->Size();
    float spaceY = size.y - padding_.top - padding_.bottom;
    auto children = LaidOutChildren(GetSceneObject());
    std::vector<float> widths, heights;
    float total = 0;
    for (SceneObject* c : children) {
        float cw =
            controlChildWidth_ ? LayoutRebuilder::PreferredWidth(*c) : LayoutRebuilder::ResolvedWidth(*c);
        widths.push_back(cw);
        total += cw;
    }
    if (children.size() > 1) {
        total += spacing_ * static_cast<float>(children.size() - 1);
    }
    float freeX = size.x - padding_.left - padding_.right - total;
    // Same sharing as in the vertical group, along x: a remainder of 90 over three children widens
    // each by 30.
    if (controlChildWidth_ && childForceExpandWidth_ && freeX > 0 && !children.empty()) {
        float extra = freeX / static_cast<float>(children.size());
        for (float& w : widths) {
            w += extra;
        }
        freeX = 0;
    }
    // Heights wait for this second loop because the sharing above may have widened the children,
    // and a wider text can need fewer lines. With forced expansion the child takes the full inner
    // height and is not measured.
    for (size_t i = 0; i < children.size(); ++i) {
        float ch = controlChildHeight_
                       ? (childForceExpandHeight_ ? spaceY
                                                  : LayoutRebuilder::PreferredHeight(*children[i], widths[i]))
                       : LayoutRebuilder::ResolvedHeight(*children[i], widths[i]);
        heights.push_back(ch);
    }
    float x = padding_.left + std::max(0.0f, freeX) * childAlignment_.x;
    for (size_t i = 0; i < children.size(); ++i) {
        float align = childAlignment_.y;
        // As in the vertical group, a child's own alignment replaces the group's, here for its
        // vertical place in the row.
        if (auto* le = Active<LayoutElement>(*children[i]); le && le->CrossAlignment() >= 0) {
            align = le->CrossAlignment();
        }
        float y = padding_.top + (spaceY - heights[i]) * align;
        Place(*children[i], x, y, widths[i], heights[i]);
        x += widths[i] + spacing_;
    }
}

// --- grid ---

float GridLayoutGroup::PreferredWidth() const {
    // At least one column, so that the row computations never divide by zero. Three columns of 100
    // with spacing 10 need 320 plus the padding.
    int cols = std::max(columns_, 1);
    return padding_.left + padding_.right + cellSize_.x * static_cast<float>(cols) +
           cellSpacing_.x * static_cast<float>(cols - 1);
}

float GridLayoutGroup::PreferredHeight(float width) const {
    (void)width;
    int cols = std::max(columns_, 1);
    int n = static_cast<int>(LaidOutChildren(GetSceneObject()).size());
    // Rounds up, so a partly filled row counts: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
    int rows = (n + cols - 1) / cols;
    // With no rows the formula below would take off one spacing.
    if (rows == 0) {
        return padding_.top + padding_.bottom;
    }
    return padding_.top + padding_.bottom + cellSize_.y * static_cast<float>(rows) +
           cellSpacing_.y * static_cast<float>(rows - 1);
}

void GridLayoutGroup::Arrange() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) {
        return;
    }
    int cols = std::max(columns_, 1);
    float gridWidth = PreferredWidth() - padding_.left - padding_.right;
    float space = rt->Size().x - padding_.left - padding_.right;
    // Spare width shifts the whole grid: 400 of space for a 320 wide grid, centred, moves it 40 to
    // the right. A grid wider than the space starts at the left padding.
    float startX = padding_.left + std::max(0.0f, space - gridWidth) * childAlignment_.x;
    auto children = LaidOutChildren(GetSceneObject());
    for (size_t i = 0; i < children.size(); ++i) {
        // Fills row by row: with 3 columns, the child at index 4 lands in column 1 of row 1.
        // Children get exactly the cell size, and their own preferred sizes are not asked.
        int col = static_cast<int>(i) % cols;
        int row = static_cast<int>(i) / cols;
        Place(*children[i], startX + static_cast<float>(col) * (cellSize_.x + cellSpacing_.x),
              padding_.top + static_cast<float>(row) * (cellSize_.y + cellSpacing_.y), cellSize_.x,
              cellSize_.y);
    }
}

// --- fitters ---

void ContentSizeFitter::Fit() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) {
        return;
    }
    const SceneObject& self = GetSceneObject();
    if (horizontalFit_ == FitMode::PreferredSize) {
        rt->SetSizeWithCurrentAnchors(0, LayoutRebuilder::PreferredWidth(self));
    }
    if (verticalFit_ == FitMode::PreferredSize) {
        // Runs after the width fit and reads the size again, so the height is measured at the
        // width the element has now.
        rt->SetSizeWithCurrentAnchors(1, LayoutRebuilder::PreferredHeight(self, rt->Size().x));
    }
}

void AspectRatioFitter::Fit() {
    auto* rt = GetComponent<RectTransform>();
    // The ratio is width over height and is used as a divisor below, so zero and negative values
    // leave the element as it is.
    if (!rt || aspectRatio_ <= 0) {
        return;
    }
    Vec2 size = rt->Size();
    Rect parent = rt->ParentRect();
    switch (aspectMode_) {
        case AspectMode::None:
            break;
        case AspectMode::WidthControlsHeight:
            rt->SetSizeWithCurrentAnchors(1, size.x / aspectRatio_);
            break;
        case AspectMode::HeightControlsWidth:
            rt->SetSizeWithCurrentAnchors(0, size.y * aspectRatio_);
            break;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            float w = parent.width;
            float h = parent.width / aspectRatio_;
            bool tooTall = h > parent.height;
            // Starts from the parent's full width and switches to its full height if that suits
            // the mode. For a 400 by 300 parent and ratio 2 the first try is 400 by 200:
            // FitInParent keeps it, while EnvelopeParent takes 600 by 300 to cover the parent.
            if ((aspectMode_ == AspectMode::FitInParent) == tooTall) {
                h = parent.height;
                w = parent.height * aspectRatio_;
            }
            // Anchors joined at the parent's centre make the size delta the full size, independent
            // of the parent's.
            rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            rt->SetAnchoredPosition({});
            rt->SetSizeDelta({w, h});
            break;
        }
    }
}

// --- rebuilder ---

RectTransform::Measured* LayoutRebuilder::Kept(const SceneObject& o, const RectTransform* rt) {
    if (!rt) {
        return nullptr;
    }
    RectTransform::Measured& m = rt->measured_;
    // A record from another generation or layout version is emptied before it is handed out. -1
    // stands for "not measured", which is why callers store only answers of 0 or more.
    if (m.generation != measureGeneration || m.version != o.LayoutVersion()) {
        m.generation = measureGeneration;
        m.version = o.LayoutVersion();
        m.height = -1;
        m.width = -1;
    }
    return &m;
}

float LayoutRebuilder::PreferredWidth(const SceneObject& o) {
    const RectTransform* rt = o.GetComponent<RectTransform>();
    RectTransform::Measured* kept = Kept(o, rt);
    if (kept && kept->width >= 0) {
        return kept->width;
    }
    // Measuring a group measures its children through these same functions, so a stretched
    // rectangle anywhere below raises the counter too. Such an answer is not stored at any level
    // above it, so a kept answer found on the way cannot hide one.
    const uint64_t stretched = stretchedReads;
    const float width = MeasureWidth(o);
    // Kept only when built from this element's own inputs and those below it, whose every change counts in
    // its layout version.
    if (kept && stretchedReads == stretched && width >= 0) {
        kept->width = width;
    }
    return width;
}

float LayoutRebuilder::PreferredHeight(const SceneObject& o, float width) {
    const RectTransform* rt = o.GetComponent<RectTransform>();
    RectTransform::Measured* kept = Kept(o, rt);
    width += 0.0f;  // -0 and 0 are one width
    // One height is kept per element, together with the width it was measured at; asking for
    // another width measures again and replaces it.
    if (kept && kept->height >= 0 && kept->heightAt == width) {
        return kept->height;
    }
    const uint64_t stretched = stretchedReads;
    const float height = MeasureHeight(o, width);
    // A NaN width never equals itself, so a height stored under it could not be found again.
    if (kept && stretchedReads == stretched && height >= 0 && !std::isnan(width)) {
        kept->height = height;
        kept->heightAt = width;
    }
    return height;
}

// The first rule that applies decides: a width set on the LayoutElement (negative means unset),
// then the element's own layout group, then a component that measures its content, and last the
// current size.
float LayoutRebuilder::MeasureWidth(const SceneObject& o) {
    if (auto* le = Active<LayoutElement>(o); le && le->PreferredWidth() >= 0) {
        return le->PreferredWidth();
    }
    if (auto* g = Active<LayoutGroup>(o)) {
        return g->PreferredWidth();
    }
    if (const LayoutSource* source = EnabledSource(o)) {
        return source->PreferredWidth();
    }
    return CurrentSize(o, 0);
}

float LayoutRebuilder::MeasureHeight(const SceneObject& o, float width) {
    float minHeight = 0;
    if (auto* le = Active<LayoutElement>(o)) {
        if (le->PreferredHeight() >= 0) {
            return le->PreferredHeight();
        }
        // The minimum raises what is measured below but not an explicit preferred height, which
        // has already returned: a minimum of 50 turns a 30 high text into 50.
        minHeight = std::max(0.0f, le->MinHeight());
    }
    if (auto* g = Active<LayoutGroup>(o)) {
        return std::max(minHeight, g->PreferredHeight(width));
    }
    if (const LayoutSource* source = EnabledSource(o)) {
        return std::max(minHeight, source->PreferredHeight(width));
    }
    return std::max(minHeight, CurrentSize(o, 1));
}

// The width a child has when its group does not control widths. Its content counts only if an
// enabled fitter will size it to that content; otherwise the LayoutElement's width applies, then
// the current one. The group can thus place the child before the child's own fitter has run.
float LayoutRebuilder::ResolvedWidth(const SceneObject& o) {
    if (auto* f = Active<ContentSizeFitter>(o); f && f->HorizontalFit() == FitMode::PreferredSize) {
        return PreferredWidth(o);
    }
    if (auto* le = Active<LayoutElement>(o); le && le->PreferredWidth() >= 0) {
        return le->PreferredWidth();
    }
    return CurrentSize(o, 0);
}

// Same order as for widths; `width` matters only when a vertical fitter makes the content decide.
float LayoutRebuilder::ResolvedHeight(const SceneObject& o, float width) {
    if (auto* f = Active<ContentSizeFitter>(o); f && f->VerticalFit() == FitMode::PreferredSize) {
        return PreferredHeight(o, width);
    }
    if (auto* le = Active<LayoutElement>(o); le && le->PreferredHeight() >= 0) {
        return le->PreferredHeight();
    }
    return CurrentSize(o, 1);
}

// True if a size measured from the object can be used: by a fitter on it or by a group on its
// parent. Whether those are enabled is not asked.
bool LayoutRebuilder::Measures(const SceneObject& o) {
    const SceneObject* parent = o.Parent();
    return o.GetComponent<ContentSizeFitter>() || (parent && parent->GetComponent<LayoutGroup>());
}

namespace {

// The object's own fitters, safe area and group.
void LayOutOwn(SceneObject& o) {
    // The order matters: the content fit sets the size that the aspect fit reads, and the group
    // comes last because it arranges the children inside the final rectangle.
    if (auto* f = Active<ContentSizeFitter>(o)) {
        f->Fit();
    }
    if (auto* a = Active<AspectRatioFitter>(o)) {
        a->Fit();
    }
    if (auto* s = Active<SafeArea>(o)) {
        s->Apply();
    }
    if (auto* g = Active<LayoutGroup>(o)) {
        g->Arrange();
    }
}

// Lays out `o` if it or anything below it changed since the last pass, or if `all` (it is new, active again,
// or its parent's size changed). The marks of what it lays out are spent; marks that its own pass sets (a
// fitter that resized it) bring the pass back in the next frame, which proves the layout settled.
}  // namespace

void LayoutRebuilder::Visit(SceneObject& o, bool all) {
    if (!o.ActiveSelf() || o.IsPendingDestroy()) {
        o.ClearLayoutMarksBelow();
        return;
    }
    // Taken before the marks are cleared, because the choice for the children below still needs
    // them.
    const uint8_t marks = o.LayoutMarks();
    if (!all && marks == 0) {
        return;
    }
    o.ClearLayoutMarks();
    LayOutOwn(o);
    bool children = all || (marks & SceneObject::LAYOUT_SUBTREE) != 0;
    if (!KeepLaidOutSize(o)) {
        children = true;  // stretched children follow this element's size
    }
    // Children are called even when not forced; one without marks returns at once, so only the
    // changed branches cost work.
    for (size_t i = 0; i < o.ChildCount(); ++i) {
        Visit(*o.Child(i), children);
    }
}

namespace {

uint64_t StampScreen() {
    const ScreenInfo& s = Screen::Info();
    Stamp stamp;
    // Width goes in the upper 32 bits and height in the lower, so 1920 by 1080 and 1080 by 1920
    // give different values. The casts to unsigned keep a negative height from spilling into the
    // width's half.
    stamp.Add(uint64_t{static_cast<uint32_t>(s.width)} << 32 | static_cast<uint32_t>(s.height));
    for (float inset : {s.safeLeft, s.safeRight, s.safeTop, s.safeBottom}) {
        stamp.Add(inset);
    }
    stamp.Add(FontMetricsGeneration());
    return stamp.Value();
}

// Counts canvases actually laid out by LayOutCanvas; one skipped as unchanged adds nothing.
uint64_t canvasPasses = 0;
// The screen stamp that the current measure generation belongs to, shared by all canvases.
uint64_t lastScreen = 0;

// One layout pass: it moves elements only through the setters, so a rectangle asked twice between moves
// is computed once.
using Pass = RectTransform::RememberedRects;

}  // namespace

// Tells whether the size is the same as when last laid out, and records the new one in either
// case, so a second call without a change in between returns true. Without a RectTransform there
// is nothing to compare, and the answer is false: the children are then laid out in full.
bool LayoutRebuilder::KeepLaidOutSize(const SceneObject& o) {
    auto* rt = o.GetComponent<RectTransform>();
    if (!rt) {
        return false;
    }
    const Vec2 size = rt->Size();
    const bool same = rt->measured_.laidOutSize == size;
    rt->measured_.laidOutSize = size;
    return same;
}

// Lays out the whole subtree whatever its marks, without looking at the canvas above it or its
// screen stamp.
void LayoutRebuilder::Rebuild(SceneObject& root) {
    Pass pass;
    Visit(root, true);
}

// Brings an object's layout up to date at once by running the pass from its outermost canvas,
// since its size may depend on changes higher up. Unchanged branches are skipped as in the frame's
// pass.
void LayoutRebuilder::RebuildChanged(SceneObject& object) {
    // The outermost canvas above, and whether the frame's pass would reach it (every object up active).
    SceneObject* rootObject = nullptr;
    Canvas* root = nullptr;
    for (SceneObject* o = &object; o; o = o->Parent()) {
        // The canvas pass stops at an inactive or dying object and would not reach this one, so
        // its own subtree is laid out directly.
        if (!o->ActiveSelf() || o->IsPendingDestroy()) {
            Rebuild(object);
            return;
        }
        if (auto* canvas = o->GetComponent<Canvas>()) {
            rootObject = o;
            root = canvas;
        }
    }
    if (!root) {
        Rebuild(object);
        return;
    }
    Pass pass;
    LayOutCanvas(*root, *rootObject, StampScreen(), false);
}

void LayoutRebuilder::LayOutCanvas(Canvas& canvas, SceneObject& object, uint64_t screen, bool all) {
    // The first canvas to meet a new stamp raises the generation, which drops all kept
    // measurements once. The others find the stamp already stored but still differ in their own
    // layoutScreen_, so each gets its full pass.
    if (screen != lastScreen) {
        lastScreen = screen;
        ++measureGeneration;
    }
    all = all || canvas.layoutScreen_ != screen;
    if (!all && object.LayoutMarks() == 0) {
        return;
    }
    canvas.layoutScreen_ = screen;
    ++canvasPasses;
    Visit(object, all);
}

// Down to the root canvases; UI outside canvases is laid out every time.
void LayoutRebuilder::LayOutChanged(SceneObject& o, uint64_t screen, bool all) {
    if (!o.ActiveSelf() || o.IsPendingDestroy()) {
        o.ClearLayoutMarksBelow();
        return;
    }
    // A subtree mark on an object above a canvas is passed down, so that the canvas is laid out in
    // full even if it carries no mark itself.
    all = all || (o.LayoutMarks() & SceneObject::LAYOUT_SUBTREE) != 0;
    if (auto* canvas = o.GetComponent<Canvas>()) {
        LayOutCanvas(*canvas, o, screen, all);
        return;
    }
    o.ClearLayoutMarks();
    LayOutOwn(o);
    for (size_t i = 0; i < o.ChildCount(); ++i) {
        LayOutChanged(*o.Child(i), screen, all);
    }
}

void LayoutRebuilder::Rebuild() {
    Pass pass;
    // Taken once for the frame, so every canvas is compared with the same screen and font state.
    const uint64_t screen = StampScreen();
    for (size_t i = 0; i < World::RootCount(); ++i) {
        LayOutChanged(*World::Root(i), screen, false);
    }
}

uint64_t LayoutRebuilder::CanvasPassCount() {
    return canvasPasses;
}

}  // namespace Orvanta::Engine
