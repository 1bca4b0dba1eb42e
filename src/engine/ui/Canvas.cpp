/*
 * Maps the reference resolution onto the window and answers questions that depend on the parent
 * chain: which canvas is the root, which sort order applies, and how opacity groups combine. Point
 * conversion, canvas size and scale all go through ScaleFactorFor, so they agree with each other.
 * The screen size is read again at each call and no result is kept.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>

namespace Orvanta::Engine {

bool Canvas::IsRootCanvas() const {
    SceneObject* parent = GetSceneObject().Parent();
    return !parent || parent->GetComponentInParent<Canvas>(Inactive::Include) == nullptr;
}

Canvas* Canvas::RootCanvas() {
    Canvas* root = this;
    for (SceneObject* o = GetSceneObject().Parent(); o; o = o->Parent()) {
        if (auto* c = o->GetComponent<Canvas>()) {
            root = c;
        }
    }
    return root;
}

float Canvas::ScaleFactorFor(int screenWidth, int screenHeight) {
    float sx = static_cast<float>(std::max(screenWidth, 1)) / REFERENCE_WIDTH;
    float sy = static_cast<float>(std::max(screenHeight, 1)) / REFERENCE_HEIGHT;
    // The smaller ratio makes the whole reference fit: a 2160×1920 window gives min(2, 1) = 1 and
    // a canvas of 2160×1920 units.
    return std::min(sx, sy);
}

float Canvas::ScaleFactor() const {
    return ScaleFactorFor(Screen::Width(), Screen::Height());
}

Vec2 Canvas::CanvasSize() const {
    float s = ScaleFactor();
    return {static_cast<float>(Screen::Width()) / s, static_cast<float>(Screen::Height()) / s};
}

int Canvas::EffectiveSortOrder() const {
    if (IsRootCanvas() || overrideSorting) {
        return sortOrder;
    }
    // Not being a root means a parent exists, so Parent() can be used without a check.
    auto* parent = GetSceneObject().Parent()->GetComponentInParent<Canvas>(Inactive::Include);
    return parent ? parent->EffectiveSortOrder() : sortOrder;
}

Vec2 Canvas::CanvasToScreen(Vec2 p) {
    float s = ScaleFactorFor(Screen::Width(), Screen::Height());
    // Flips y: at scale 1 on a 1920 pixel high screen, y 100 becomes pixel 1820.
    return {p.x * s, static_cast<float>(Screen::Height()) - p.y * s};
}

Vec2 Canvas::ScreenToCanvas(Vec2 pixel) {
    float s = ScaleFactorFor(Screen::Width(), Screen::Height());
    return {pixel.x / s, (static_cast<float>(Screen::Height()) - pixel.y) / s};
}

void Canvas::StampDrawInputs(Stamp& stamp) const {
    // The cast to uint32_t keeps a negative sort order from spreading its sign over the bits of
    // the other two fields.
    stamp.Add(static_cast<uint64_t>(renderMode) << 40 | uint64_t{overrideSorting} << 32 |
              static_cast<uint32_t>(sortOrder));
}

float CanvasGroup::CombinedAlpha(const SceneObject& object) {
    float a = 1;
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        // A disabled group counts as absent.
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->Enabled()) {
            a *= g->alpha;
        }
    }
    return a;
}

bool CanvasGroup::Interactable(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->Enabled() && !g->interactable) {
            return false;
        }
    }
    return true;
}

bool CanvasGroup::BlocksRaycasts(const SceneObject& object) {
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        if (auto* g = o->GetComponent<CanvasGroup>(); g && g->Enabled() && !g->blocksRaycasts) {
            return false;
        }
    }
    return true;
}

void SafeArea::Apply() {
    auto* rt = GetComponent<RectTransform>();
    if (!rt) {
        return;
    }
    const ScreenInfo& s = Screen::Info();
    float w = static_cast<float>(std::max(s.width, 1));
    float h = static_cast<float>(std::max(s.height, 1));
    // Insets become fractions of the screen: 96 pixels at the top of 1920 put the upper anchor at
    // 0.95.
    rt->SetAnchors({s.safeLeft / w, s.safeBottom / h}, {1 - s.safeRight / w, 1 - s.safeTop / h});
    rt->SetAnchoredPosition({});
    rt->SetSizeDelta({});
}

}  // namespace Orvanta::Engine
