#pragma once
// Canvases, the screen they fill, opacity groups and the safe area.
//
// A root canvas (a Canvas with no canvas among its parents) covers the whole screen. Its scaler maps the
// portrait reference resolution (1080×1920 units) onto the window so that the reference fits (the canvas
// grows in the longer direction on wider or taller windows); every UI rectangle is in these units.
// Canvases draw in sort order (lower first); overlay canvases draw above the 2D scene, camera canvases
// with it (by sort order among the sprites, moved by the camera's shake).
// A nested canvas with `overrideSorting` draws by its own sort order, otherwise with its parent.

#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/RectTransform.h"

namespace Orvanta::Engine {

enum class RenderMode { Overlay, Camera };

// Facts about the output surface, set by the backend (tests set them directly).
struct ScreenInfo {
    int width = 1080;   // pixels
    int height = 1920;  // pixels
    // Insets of the area not covered by notches or rounded corners, in pixels.
    float safeLeft = 0;
    float safeRight = 0;
    float safeTop = 0;
    float safeBottom = 0;
};
class Screen {
public:
    static const ScreenInfo& Info() { return info_; }
    static void Set(const ScreenInfo& info) { info_ = info; }
    static int Width() { return info_.width; }
    static int Height() { return info_.height; }

private:
    static inline ScreenInfo info_;
};

class Canvas : public Cloneable<Canvas> {
public:
    static constexpr float REFERENCE_WIDTH = 1080;
    static constexpr float REFERENCE_HEIGHT = 1920;

    RenderMode renderMode = RenderMode::Overlay;
    int sortOrder = 0;
    bool overrideSorting = false;

    bool IsRootCanvas() const;
    // Pixels per reference unit (root canvases; nested canvases report their root's).
    float ScaleFactor() const;
    // The root canvas's size in units (at least the reference in both directions).
    Vec2 CanvasSize() const;
    // The sort order this canvas draws by (its own when root or overriding, else its parent canvas's).
    int EffectiveSortOrder() const;
    Canvas* RootCanvas();

    static float ScaleFactorFor(int screenWidth, int screenHeight);
    // Canvas point (units, y up) -> screen pixel (y down), and back.
    static Vec2 CanvasToScreen(Vec2 p);
    static Vec2 ScreenToCanvas(Vec2 pixel);

    void StampDrawInputs(Stamp& stamp) const override;

private:
    friend class LayoutRebuilder;
    // The screen and fonts a root canvas was last laid out for: when they change, all of it is laid out.
    uint64_t layoutScreen_ = 0;
};

// Multiplies the opacity of everything below it; can make its subtree ignore input.
class CanvasGroup : public Cloneable<CanvasGroup> {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;

    float Alpha() const { return alpha; }
    void SetAlpha(float a) { alpha = a < 0 ? 0 : (a > 1 ? 1 : a); }

    // The product of the alphas of every group from `object` up.
    static float CombinedAlpha(const SceneObject& object);
    // False when a group above (or on) `object` is not interactable.
    static bool Interactable(const SceneObject& object);
    static bool BlocksRaycasts(const SceneObject& object);

    void StampDrawInputs(Stamp& stamp) const override { stamp.Add(alpha); }
};

// Fits its rectangle to the safe area of the screen (anchors follow the insets every frame).
class SafeArea : public Cloneable<SafeArea> {
public:
    void Apply();

protected:
    void OnEnable() override { Apply(); }
    void Update() override { Apply(); }
};

}  // namespace Orvanta::Engine
