#pragma once
// Automatic layout: groups that place their children, fitters that size an element to its content, and
// per-element overrides.
//
// `LayoutRebuilder::Rebuild()` runs once per frame before drawing and before pointer events are routed
// (the backend calls it). It lays out only what changed: every change of a layout input (the hierarchy,
// an active or enabled flag, a rectangle's size, a text, a layout setting) marks its element and the
// element's ancestors (SceneObject::MarkLayoutChanged), and the pass follows the marks down from each root
// canvas. A marked element is laid out: its content size fitter sizes it, its aspect-ratio fitter adjusts
// it, its layout group places (and optionally sizes) its children; its marked children follow, and all of
// its children when its own size changed (a stretched child follows it) or it is new. A canvas without a
// mark is not walked at all; a change of the screen or the fonts lays out everything again.
//
// Preferred sizes are asked on demand, bottom-up: a layout group's is its children's plus padding and
// spacing, a text's comes from its layout at the width it will get, an element with neither keeps its
// current size. An element's measure is kept from one pass to the next until it or something below it is
// marked, so a group of a thousand unchanged messages places them without measuring any of them again. So
// a chat bubble (a plate with a vertical group and a vertical fitter, holding a text of fixed width) grows
// with its text in the frame the text changes, and the history around it is not walked.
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
    friend bool operator==(const Padding&, const Padding&) = default;
};

// Where children sit in the free space of a group: x 0 = left .. 1 = right, y 0 = top .. 1 = bottom.
struct ChildAlignment {
    float x = 0;
    float y = 0;
    friend bool operator==(const ChildAlignment&, const ChildAlignment&) = default;
};

namespace Detail {
// Marks the component's element for the layout pass.
void MarkLayoutOf(const Component& component);
// Sets a layout setting of `component` and marks its element when the value changed.
template <class V>
void ChangeLayoutSetting(const Component& component, V& field, const V& value) {
    if (!(field == value)) {
        field = value;
        MarkLayoutOf(component);
    }
}
}  // namespace Detail

enum class Axis { Horizontal, Vertical };

class LayoutGroup : public Component {
public:
    // Every setter marks the element for the layout pass when the value changes.
    const Padding& GetPadding() const { return padding_; }
    void SetPadding(const Padding& padding) { Detail::ChangeLayoutSetting(*this, padding_, padding); }
    float Spacing() const { return spacing_; }
    void SetSpacing(float spacing) { Detail::ChangeLayoutSetting(*this, spacing_, spacing); }
    const ChildAlignment& GetChildAlignment() const { return childAlignment_; }
    void SetChildAlignment(const ChildAlignment& alignment) {
        Detail::ChangeLayoutSetting(*this, childAlignment_, alignment);
    }
    // Set children's widths (to the preferred, or the space if expanding); the same for heights.
    bool ControlChildWidth() const { return controlChildWidth_; }
    void SetControlChildWidth(bool control) {
        Detail::ChangeLayoutSetting(*this, controlChildWidth_, control);
    }
    bool ControlChildHeight() const { return controlChildHeight_; }
    void SetControlChildHeight(bool control) {
        Detail::ChangeLayoutSetting(*this, controlChildHeight_, control);
    }
    bool ChildForceExpandWidth() const { return childForceExpandWidth_; }
    void SetChildForceExpandWidth(bool expand) {
        Detail::ChangeLayoutSetting(*this, childForceExpandWidth_, expand);
    }
    bool ChildForceExpandHeight() const { return childForceExpandHeight_; }
    void SetChildForceExpandHeight(bool expand) {
        Detail::ChangeLayoutSetting(*this, childForceExpandHeight_, expand);
    }

    virtual void Arrange() = 0;
    virtual float PreferredWidth() const = 0;
    virtual float PreferredHeight(float width) const = 0;

protected:
    Padding padding_;
    float spacing_ = 0;
    ChildAlignment childAlignment_;
    bool controlChildWidth_ = false;
    bool controlChildHeight_ = false;
    bool childForceExpandWidth_ = false;
    bool childForceExpandHeight_ = false;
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
    Vec2 CellSize() const { return cellSize_; }
    void SetCellSize(Vec2 size) { Detail::ChangeLayoutSetting(*this, cellSize_, size); }
    Vec2 CellSpacing() const { return cellSpacing_; }
    void SetCellSpacing(Vec2 spacing) { Detail::ChangeLayoutSetting(*this, cellSpacing_, spacing); }
    int Columns() const { return columns_; }
    void SetColumns(int columns) { Detail::ChangeLayoutSetting(*this, columns_, columns); }
    void Arrange() override;
    float PreferredWidth() const override;
    float PreferredHeight(float width) const override;

private:
    Vec2 cellSize_{200, 200};
    Vec2 cellSpacing_{0, 0};
    int columns_ = 2;
};

enum class FitMode { Unconstrained, PreferredSize };

class ContentSizeFitter : public Cloneable<ContentSizeFitter> {
public:
    FitMode HorizontalFit() const { return horizontalFit_; }
    void SetHorizontalFit(FitMode mode) { Detail::ChangeLayoutSetting(*this, horizontalFit_, mode); }
    FitMode VerticalFit() const { return verticalFit_; }
    void SetVerticalFit(FitMode mode) { Detail::ChangeLayoutSetting(*this, verticalFit_, mode); }
    void Fit();

private:
    FitMode horizontalFit_ = FitMode::Unconstrained;
    FitMode verticalFit_ = FitMode::Unconstrained;
};

enum class AspectMode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };

class AspectRatioFitter : public Cloneable<AspectRatioFitter> {
public:
    AspectMode GetAspectMode() const { return aspectMode_; }
    void SetAspectMode(AspectMode mode) { Detail::ChangeLayoutSetting(*this, aspectMode_, mode); }
    float AspectRatio() const { return aspectRatio_; }  // width / height
    void SetAspectRatio(float ratio) { Detail::ChangeLayoutSetting(*this, aspectRatio_, ratio); }
    void Fit();

private:
    AspectMode aspectMode_ = AspectMode::None;
    float aspectRatio_ = 1;
};

// Overrides what a group sees of an element (a negative value: not overridden).
class LayoutElement : public Cloneable<LayoutElement> {
public:
    bool IgnoreLayout() const { return ignoreLayout_; }
    void SetIgnoreLayout(bool ignore) { Detail::ChangeLayoutSetting(*this, ignoreLayout_, ignore); }
    float PreferredWidth() const { return preferredWidth_; }
    void SetPreferredWidth(float width) { Detail::ChangeLayoutSetting(*this, preferredWidth_, width); }
    float PreferredHeight() const { return preferredHeight_; }
    void SetPreferredHeight(float height) { Detail::ChangeLayoutSetting(*this, preferredHeight_, height); }
    float MinHeight() const { return minHeight_; }
    void SetMinHeight(float height) { Detail::ChangeLayoutSetting(*this, minHeight_, height); }
    // Where this element sits across a group's axis (0 left/top .. 1 right/bottom); negative: the group's.
    float CrossAlignment() const { return crossAlignment_; }
    void SetCrossAlignment(float alignment) {
        Detail::ChangeLayoutSetting(*this, crossAlignment_, alignment);
    }

private:
    bool ignoreLayout_ = false;
    float preferredWidth_ = -1;
    float preferredHeight_ = -1;
    float minHeight_ = -1;
    float crossAlignment_ = -1;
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

private:
    static void LayOutChanged(SceneObject& object, uint64_t screen, bool all);
    static void LayOutCanvas(Canvas& canvas, SceneObject& object, uint64_t screen, bool all);
    static void Visit(SceneObject& object, bool all);
    // Records the size the element's children are laid out at; false when it differs from the last one.
    static bool KeepLaidOutSize(const SceneObject& object);
    // The element's kept measure (emptied when it no longer holds); null without a rectangle.
    static RectTransform::Measured* Kept(const SceneObject& object, const RectTransform* rt);
    static float MeasureWidth(const SceneObject& object);
    static float MeasureHeight(const SceneObject& object, float width);
};

}  // namespace Orvanta::Engine
