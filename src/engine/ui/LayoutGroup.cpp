#include "engine/ui/LayoutGroup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/TextLayout.h"

namespace Orvanta::Engine {
namespace {

std::vector<SceneObject*> LaidOutChildren(const SceneObject& parent) {
    std::vector<SceneObject*> out;
    for (size_t i = 0; i < parent.ChildCount(); ++i) {
        SceneObject* c = parent.Child(i);
        if (!c->ActiveSelf() || c->IsPendingDestroy() || !c->GetComponent<RectTransform>()) {
            continue;
        }
        if (auto* le = c->GetComponent<LayoutElement>(); le && le->Enabled() && le->ignoreLayout) {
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
    rt->SetAnchors({0, 1}, {0, 1});
    rt->SetSizeDelta({w, h});
    rt->SetAnchoredPosition({x + w * pivot.x, -(y + h * (1 - pivot.y))});
}

template <class T>
T* Active(const SceneObject& o) {
    auto* c = o.GetComponent<T>();
    return c && c->Enabled() ? c : nullptr;
}

// The first enabled component that measures its own content (a text, a picture).
const LayoutSource* EnabledSource(const SceneObject& o) {
    for (size_t i = o.FirstComponentIndex<LayoutSource>(); i < o.ComponentCount(); ++i) {
        Component* c = o.ComponentAt(i);
        if (auto* source = dynamic_cast<const LayoutSource*>(c); source && c->Enabled()) {
            return source;
        }
    }
    return nullptr;
}

// Within one layout pass a group's preferred height is asked several times at the same width (by its
// parent's fitter, by its parent's arrangement, by its own fitter). The answer is kept for the rest of the
// pass when nothing it was built from is a rectangle's current size: those change as the pass places
// elements, while components, texts and active flags do not.
struct PassMemo {
    struct Key {
        const SceneObject* object;
        float width;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const noexcept {
            return std::hash<const void*>{}(k.object) ^ (std::bit_cast<uint32_t>(k.width) * size_t{31});
        }
    };
    int depth = 0;
    uint64_t sizeReads = 0;  // answers taken from a rectangle's current size
    std::unordered_map<Key, float, KeyHash> heights;
};

PassMemo& Memo() {
    static PassMemo memo;
    return memo;
}

// The rectangle's current size, as an answer that the pass may still change.
Vec2 CurrentSize(const SceneObject& o) {
    ++Memo().sizeReads;
    auto* rt = o.GetComponent<RectTransform>();
    return rt ? rt->Size() : Vec2{};
}

float GroupPreferredHeight(const SceneObject& o, const LayoutGroup& g, float width) {
    PassMemo& memo = Memo();
    if (memo.depth == 0 || std::isnan(width)) {
        return g.PreferredHeight(width);
    }
    const PassMemo::Key key{&o, width + 0.0f};  // -0 and 0 are one width
    if (auto it = memo.heights.find(key); it != memo.heights.end()) {
        return it->second;
    }
    const uint64_t reads = memo.sizeReads;
    const float height = g.PreferredHeight(width);
    if (memo.sizeReads == reads) {
        memo.heights.emplace(key, height);
    }
    return height;
}

float ChildWidth(const LayoutGroup& g, SceneObject& child, float space) {
    if (g.controlChildWidth) {
        return g.childForceExpandWidth ? space : std::min(LayoutRebuilder::PreferredWidth(child), space);
    }
    return LayoutRebuilder::ResolvedWidth(child);
}

}  // namespace

// --- vertical ---

float VerticalLayoutGroup::PreferredWidth() const {
    float w = 0;
    for (SceneObject* c : LaidOutChildren(GetSceneObject())) {
        w = std::max(
            w, controlChildWidth ? LayoutRebuilder::PreferredWidth(*c) : LayoutRebuilder::ResolvedWidth(*c));
    }
    return w + padding.left + padding.right;
}

float VerticalLayoutGroup::PreferredHeight(float width) const {
    float space = width - padding.left - padding.right;
    float h = 0;
    auto children = LaidOutChildren(GetSceneObject());
    for (SceneObject* c : children) {
        float cw = ChildWidth(*this, *c, space);
        h += controlChildHeight ? LayoutRebuilder::PreferredHeight(*c, cw)
                                : LayoutRebuilder::ResolvedHeight(*c, cw);
    }
    if (children.size() > 1) {
        h += spacing * static_cast<float>(children.size() - 1);
    }
    return h + padding.top + padding.bottom;
}

void VerticalLayoutGroup::Arrange() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) {
        return;
    }
    Vec2 size = rt->Size();
    float space = size.x - padding.left - padding.right;
    auto children = LaidOutChildren(GetSceneObject());
    std::vector<float> widths, heights;
    float total = 0;
    for (SceneObject* c : children) {
        float cw = ChildWidth(*this, *c, space);
        float ch = controlChildHeight ? LayoutRebuilder::PreferredHeight(*c, cw)
                                      : LayoutRebuilder::ResolvedHeight(*c, cw);
        widths.push_back(cw);
        heights.push_back(ch);
        total += ch;
    }
    if (children.size() > 1) {
        total += spacing * static_cast<float>(children.size() - 1);
    }
    float freeY = size.y - padding.top - padding.bottom - total;
    if (controlChildHeight && childForceExpandHeight && freeY > 0 && !children.empty()) {
        float extra = freeY / static_cast<float>(children.size());
        for (float& h : heights) {
            h += extra;
        }
        freeY = 0;
    }
    float y = padding.top + std::max(0.0f, freeY) * childAlignment.y;
    for (size_t i = 0; i < children.size(); ++i) {
        float align = childAlignment.x;
        if (auto* le = Active<LayoutElement>(*children[i]); le && le->crossAlignment >= 0) {
            align = le->crossAlignment;
        }
        float x = padding.left + (space - widths[i]) * align;
        Place(*children[i], x, y, widths[i], heights[i]);
        y += heights[i] + spacing;
    }
}

// --- horizontal ---

float HorizontalLayoutGroup::PreferredWidth() const {
    float w = 0;
    auto children = LaidOutChildren(GetSceneObject());
    for (SceneObject* c : children) {
        w += controlChildWidth ? LayoutRebuilder::PreferredWidth(*c) : LayoutRebuilder::ResolvedWidth(*c);
    }
    if (children.size() > 1) {
        w += spacing * static_cast<float>(children.size() - 1);
    }
    return w + padding.left + padding.right;
}

float HorizontalLayoutGroup::PreferredHeight(float width) const {
    (void)width;
    float h = 0;
    for (SceneObject* c : LaidOutChildren(GetSceneObject())) {
        float cw =
            controlChildWidth ? LayoutRebuilder::PreferredWidth(*c) : LayoutRebuilder::ResolvedWidth(*c);
        h = std::max(h, controlChildHeight ? LayoutRebuilder::PreferredHeight(*c, cw)
                                           : LayoutRebuilder::ResolvedHeight(*c, cw));
    }
    return h + padding.top + padding.bottom;
}

void HorizontalLayoutGroup::Arrange() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) {
        return;
    }
    Vec2 size = rt->Size();
    float spaceY = size.y - padding.top - padding.bottom;
    auto children = LaidOutChildren(GetSceneObject());
    std::vector<float> widths, heights;
    float total = 0;
    for (SceneObject* c : children) {
        float cw =
            controlChildWidth ? LayoutRebuilder::PreferredWidth(*c) : LayoutRebuilder::ResolvedWidth(*c);
        widths.push_back(cw);
        total += cw;
    }
    if (children.size() > 1) {
        total += spacing * static_cast<float>(children.size() - 1);
    }
    float freeX = size.x - padding.left - padding.right - total;
    if (controlChildWidth && childForceExpandWidth && freeX > 0 && !children.empty()) {
        float extra = freeX / static_cast<float>(children.size());
        for (float& w : widths) {
            w += extra;
        }
        freeX = 0;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        float ch = controlChildHeight
                       ? (childForceExpandHeight ? spaceY
                                                 : LayoutRebuilder::PreferredHeight(*children[i], widths[i]))
                       : LayoutRebuilder::ResolvedHeight(*children[i], widths[i]);
        heights.push_back(ch);
    }
    float x = padding.left + std::max(0.0f, freeX) * childAlignment.x;
    for (size_t i = 0; i < children.size(); ++i) {
        float align = childAlignment.y;
        if (auto* le = Active<LayoutElement>(*children[i]); le && le->crossAlignment >= 0) {
            align = le->crossAlignment;
        }
        float y = padding.top + (spaceY - heights[i]) * align;
        Place(*children[i], x, y, widths[i], heights[i]);
        x += widths[i] + spacing;
    }
}

// --- grid ---

float GridLayoutGroup::PreferredWidth() const {
    int cols = std::max(columns, 1);
    return padding.left + padding.right + cellSize.x * static_cast<float>(cols) +
           cellSpacing.x * static_cast<float>(cols - 1);
}

float GridLayoutGroup::PreferredHeight(float width) const {
    (void)width;
    int cols = std::max(columns, 1);
    int n = static_cast<int>(LaidOutChildren(GetSceneObject()).size());
    int rows = (n + cols - 1) / cols;
    if (rows == 0) {
        return padding.top + padding.bottom;
    }
    return padding.top + padding.bottom + cellSize.y * static_cast<float>(rows) +
           cellSpacing.y * static_cast<float>(rows - 1);
}

void GridLayoutGroup::Arrange() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) {
        return;
    }
    int cols = std::max(columns, 1);
    float gridWidth = PreferredWidth() - padding.left - padding.right;
    float space = rt->Size().x - padding.left - padding.right;
    float startX = padding.left + std::max(0.0f, space - gridWidth) * childAlignment.x;
    auto children = LaidOutChildren(GetSceneObject());
    for (size_t i = 0; i < children.size(); ++i) {
        int col = static_cast<int>(i) % cols;
        int row = static_cast<int>(i) / cols;
        Place(*children[i], startX + static_cast<float>(col) * (cellSize.x + cellSpacing.x),
              padding.top + static_cast<float>(row) * (cellSize.y + cellSpacing.y), cellSize.x, cellSize.y);
    }
}

void LayoutGroup::StampLayoutInputs(Stamp& stamp) const {
    for (float v : {padding.left, padding.right, padding.top, padding.bottom, spacing, childAlignment.x,
                    childAlignment.y}) {
        stamp.Add(v);
    }
    stamp.Add(uint64_t{controlChildWidth} | uint64_t{controlChildHeight} << 1 |
              uint64_t{childForceExpandWidth} << 2 | uint64_t{childForceExpandHeight} << 3);
}

void GridLayoutGroup::StampLayoutInputs(Stamp& stamp) const {
    LayoutGroup::StampLayoutInputs(stamp);
    for (float v : {cellSize.x, cellSize.y, cellSpacing.x, cellSpacing.y}) {
        stamp.Add(v);
    }
    stamp.Add(static_cast<uint64_t>(columns));
}

void LayoutElement::StampLayoutInputs(Stamp& stamp) const {
    stamp.Add(uint64_t{ignoreLayout});
    for (float v : {preferredWidth, preferredHeight, minHeight, crossAlignment}) {
        stamp.Add(v);
    }
}

// --- fitters ---

void ContentSizeFitter::StampLayoutInputs(Stamp& stamp) const {
    stamp.Add(static_cast<uint64_t>(horizontalFit) << 8 | static_cast<uint64_t>(verticalFit));
}

void AspectRatioFitter::StampLayoutInputs(Stamp& stamp) const {
    stamp.Add(static_cast<uint64_t>(aspectMode));
    stamp.Add(aspectRatio);
}

void ContentSizeFitter::Fit() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) {
        return;
    }
    const SceneObject& self = GetSceneObject();
    if (horizontalFit == FitMode::PreferredSize) {
        rt->SetSizeWithCurrentAnchors(0, LayoutRebuilder::PreferredWidth(self));
    }
    if (verticalFit == FitMode::PreferredSize) {
        rt->SetSizeWithCurrentAnchors(1, LayoutRebuilder::PreferredHeight(self, rt->Size().x));
    }
}

void AspectRatioFitter::Fit() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt || aspectRatio <= 0) {
        return;
    }
    Vec2 size = rt->Size();
    Rect parent = rt->ParentRect();
    switch (aspectMode) {
        case AspectMode::None:
            break;
        case AspectMode::WidthControlsHeight:
            rt->SetSizeWithCurrentAnchors(1, size.x / aspectRatio);
            break;
        case AspectMode::HeightControlsWidth:
            rt->SetSizeWithCurrentAnchors(0, size.y * aspectRatio);
            break;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent: {
            float w = parent.width;
            float h = parent.width / aspectRatio;
            bool tooTall = h > parent.height;
            if ((aspectMode == AspectMode::FitInParent) == tooTall) {
                h = parent.height;
                w = parent.height * aspectRatio;
            }
            rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
            rt->SetAnchoredPosition({});
            rt->SetSizeDelta({w, h});
            break;
        }
    }
}

// --- rebuilder ---

float LayoutRebuilder::PreferredWidth(const SceneObject& o) {
    if (auto* le = Active<LayoutElement>(o); le && le->preferredWidth >= 0) {
        return le->preferredWidth;
    }
    if (auto* g = Active<LayoutGroup>(o)) {
        return g->PreferredWidth();
    }
    if (const LayoutSource* source = EnabledSource(o)) {
        return source->PreferredWidth();
    }
    return CurrentSize(o).x;
}

float LayoutRebuilder::PreferredHeight(const SceneObject& o, float width) {
    float minHeight = 0;
    if (auto* le = Active<LayoutElement>(o)) {
        if (le->preferredHeight >= 0) {
            return le->preferredHeight;
        }
        minHeight = std::max(0.0f, le->minHeight);
    }
    if (auto* g = Active<LayoutGroup>(o)) {
        return std::max(minHeight, GroupPreferredHeight(o, *g, width));
    }
    if (const LayoutSource* source = EnabledSource(o)) {
        return std::max(minHeight, source->PreferredHeight(width));
    }
    return std::max(minHeight, CurrentSize(o).y);
}

float LayoutRebuilder::ResolvedWidth(const SceneObject& o) {
    if (auto* f = Active<ContentSizeFitter>(o); f && f->horizontalFit == FitMode::PreferredSize) {
        return PreferredWidth(o);
    }
    if (auto* le = Active<LayoutElement>(o); le && le->preferredWidth >= 0) {
        return le->preferredWidth;
    }
    return CurrentSize(o).x;
}

float LayoutRebuilder::ResolvedHeight(const SceneObject& o, float width) {
    if (auto* f = Active<ContentSizeFitter>(o); f && f->verticalFit == FitMode::PreferredSize) {
        return PreferredHeight(o, width);
    }
    if (auto* le = Active<LayoutElement>(o); le && le->preferredHeight >= 0) {
        return le->preferredHeight;
    }
    return CurrentSize(o).y;
}

bool LayoutRebuilder::Measures(const SceneObject& o) {
    const SceneObject* parent = o.Parent();
    return o.GetComponent<ContentSizeFitter>() || (parent && parent->GetComponent<LayoutGroup>());
}

bool LayoutRebuilder::PlacesPosition(const SceneObject& o) {
    const SceneObject* parent = o.Parent();
    return (parent && parent->GetComponent<LayoutGroup>()) || o.GetComponent<SafeArea>() ||
           o.GetComponent<AspectRatioFitter>();
}

namespace {

// The object's own fitters, safe area and group.
void LayOutOwn(SceneObject& o) {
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

void Visit(SceneObject& o) {
    if (!o.ActiveSelf() || o.IsPendingDestroy()) {
        return;
    }
    LayOutOwn(o);
    for (size_t i = 0; i < o.ChildCount(); ++i) {
        Visit(*o.Child(i));
    }
}

uint64_t StampCanvas(const SceneObject& o, uint64_t screen) {
    Stamp stamp;
    stamp.Add(screen);
    StampSubtree(o, stamp, &Component::StampLayoutInputs);
    return stamp.Value();
}

// What every canvas's layout reads of the outside: the screen (size, safe area) and the fonts.
uint64_t StampScreen() {
    const ScreenInfo& s = Screen::Info();
    Stamp stamp;
    stamp.Add(uint64_t{static_cast<uint32_t>(s.width)} << 32 | static_cast<uint32_t>(s.height));
    for (float inset : {s.safeLeft, s.safeRight, s.safeTop, s.safeBottom}) {
        stamp.Add(inset);
    }
    stamp.Add(FontMetricsGeneration());
    return stamp.Value();
}

uint64_t canvasPasses = 0;

// One layout pass: what it learnt is forgotten when the outermost pass ends.
class Pass {
public:
    Pass() { ++Memo().depth; }
    ~Pass() {
        if (--Memo().depth == 0) {
            Memo().heights.clear();
        }
    }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

private:
    // The pass moves elements only through the setters: a size asked twice between moves is walked once.
    RectTransform::RememberedRects rects_;
};

}  // namespace

void LayoutRebuilder::Rebuild(SceneObject& root) {
    Pass pass;
    Visit(root);
}

void LayoutRebuilder::RebuildChanged(SceneObject& object) {
    // The outermost canvas above, and whether the frame's pass would reach it (every object up active).
    SceneObject* rootObject = nullptr;
    Canvas* root = nullptr;
    for (SceneObject* o = &object; o; o = o->Parent()) {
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
    LayOutCanvas(*root, *rootObject, StampScreen());
}

void LayoutRebuilder::LayOutCanvas(Canvas& canvas, SceneObject& object, uint64_t screen) {
    uint64_t before = StampCanvas(object, screen);
    if (canvas.layoutSettled_ && before == canvas.layoutStamp_) {
        return;
    }
    ++canvasPasses;
    Visit(object);
    // A pass that moved something may move more on the next one (a size settles in two); only a pass that
    // changed nothing proves the same inputs give the same layout.
    canvas.layoutStamp_ = StampCanvas(object, screen);
    canvas.layoutSettled_ = canvas.layoutStamp_ == before;
}

// Down to the root canvases; UI outside canvases is laid out every time.
void LayoutRebuilder::LayOutChanged(SceneObject& o, uint64_t screen) {
    if (!o.ActiveSelf() || o.IsPendingDestroy()) {
        return;
    }
    if (auto* canvas = o.GetComponent<Canvas>()) {
        LayOutCanvas(*canvas, o, screen);
        return;
    }
    LayOutOwn(o);
    for (size_t i = 0; i < o.ChildCount(); ++i) {
        LayOutChanged(*o.Child(i), screen);
    }
}

void LayoutRebuilder::Rebuild() {
    Pass pass;
    const uint64_t screen = StampScreen();
    for (size_t i = 0; i < World::RootCount(); ++i) {
        LayOutChanged(*World::Root(i), screen);
    }
}

uint64_t LayoutRebuilder::CanvasPassCount() {
    return canvasPasses;
}

}  // namespace Orvanta::Engine
