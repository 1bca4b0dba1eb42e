#pragma once
// Automatic layout: groups that place their children, fitters that size an element to its content, and
// per-element overrides.
//
// `LayoutRebuilder::Rebuild()` runs once per frame before drawing and before pointer events are routed
// (the backend calls it). It skips a root canvas whose layout inputs (hierarchy, active and enabled flags,
// rectangles, texts, layout settings, the screen and the fonts) are what its last pass left, when that
// pass changed none of them; any other canvas it walks top-down: an element's content size fitter sizes it,
// its aspect-ratio fitter adjusts it, its layout group places (and optionally sizes) its children; then its
// children are visited. Preferred sizes are asked on demand, bottom-up: a layout group's is its children's
// plus padding and spacing, a text's comes from its layout at the width it will get, an element with
// neither keeps its current size. So a chat bubble (a plate with a vertical group and a vertical fitter,
// holding a text of fixed width) grows with its text in the frame the text changes.
//
// Groups place children from the top left (y down inside the group), setting each child's anchors and
// pivot-relative position; inactive children and children with `LayoutElement::ignoreLayout` are skipped.

#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/RectTransform.h"

namespace Orvanta::Engine {

struct Padding {
    float left = 0;
    float right = 0;
    float top = 0;
    float bottom = 0;
};

// Where children sit in the free space of a group: x 0 = left .. 1 = right, y 0 = top .. 1 = bottom.
struct ChildAlignment {
    float x = 0;
    float y = 0;
};

enum class Axis { Horizontal, Vertical };

class LayoutGroup : public Component {
public:
    Padding padding;
    float spacing = 0;
    ChildAlignment childAlignment;
    bool controlChildWidth = false;  // set children's widths (to the preferred, or the space if expanding)
    bool controlChildHeight = false;
    bool childForceExpandWidth = false;
    bool childForceExpandHeight = false;

    virtual void Arrange() = 0;
    virtual float PreferredWidth() const = 0;
    virtual float PreferredHeight(float width) const = 0;
    void StampLayoutInputs(Stamp& stamp) const override;
};

class VerticalLayoutGroup : public Cloneable<VerticalLayoutGroup, LayoutGroup> {
public:
    void Arrange() override;
    float PreferredWidth() const override;
    float PreferredHeight(float width) const override;
};

class HorizontalLayoutGroup : public Cloneable<HorizontalLayoutGroup, LayoutGroup> {
public:
    void Arrange() override;
    float PreferredWidth() const override;
    float PreferredHeight(float width) const override;
};

// Fixed number of columns of equal cells, filled left to right, then top to bottom.
class GridLayoutGroup : public Cloneable<GridLayoutGroup, LayoutGroup> {
public:
    Vec2 cellSize{200, 200};
    Vec2 cellSpacing{0, 0};
    int columns = 2;
    void Arrange() override;
    float PreferredWidth() const override;
    float PreferredHeight(float width) const override;
    void StampLayoutInputs(Stamp& stamp) const override;
};

enum class FitMode { Unconstrained, PreferredSize };

class ContentSizeFitter : public Cloneable<ContentSizeFitter> {
public:
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void Fit();
    void StampLayoutInputs(Stamp& stamp) const override;
};

enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };

class AspectRatioFitter : public Cloneable<AspectRatioFitter> {
public:
    AspectMode aspectMode = AspectMode::None;
    float aspectRatio = 1;  // width / height
    void Fit();
    void StampLayoutInputs(Stamp& stamp) const override;
};

// Overrides what a group sees of an element (a negative value: not overridden).
class LayoutElement : public Cloneable<LayoutElement> {
public:
    bool ignoreLayout = false;
    float preferredWidth = -1;
    float preferredHeight = -1;
    float minHeight = -1;
    // Where this element sits across a group's axis (0 left/top .. 1 right/bottom); negative: the group's.
    float crossAlignment = -1;
    void StampLayoutInputs(Stamp& stamp) const override;
};

class LayoutRebuilder {
public:
    // Lays out every root canvas whose layout may have changed since its last pass (a change of a size,
    // a text, the children, an active or enabled flag, a layout setting, the screen or the fonts), and
    // whatever UI lies outside canvases.
    static void Rebuild();
    // Lays out `root`'s subtree, changed or not.
    static void Rebuild(SceneObject& root);
    // Lays out the root canvas holding `object` only if its layout may have changed since its last pass, as
    // Rebuild() would (an object outside canvases: its subtree, as Rebuild(object)).
    static void RebuildChanged(SceneObject& object);
    // Root canvases laid out by Rebuild() and RebuildChanged() so far (tests check that an unchanged
    // canvas is skipped).
    static uint64_t CanvasPassCount();

    // The size a group or a fitter would give this element.
    static float PreferredWidth(const SceneObject& object);
    static float PreferredHeight(const SceneObject& object, float width);
    // The width / height the element will have after the rebuild (its fitter's, else its current).
    static float ResolvedWidth(const SceneObject& object);
    static float ResolvedHeight(const SceneObject& object, float width);
    // Whether a pass may ask this element's preferred size (its own fitter, or a group on its parent).
    static bool Measures(const SceneObject& object);
    // Whether a pass sets this element's position (a group's child, a safe area, an aspect fitter).
    static bool PlacesPosition(const SceneObject& object);

private:
    static void LayOutChanged(SceneObject& object, uint64_t screen);
    static void LayOutCanvas(Canvas& canvas, SceneObject& object, uint64_t screen);
};

}  // namespace Orvanta::Engine
