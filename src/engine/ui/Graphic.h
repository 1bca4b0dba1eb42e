#pragma once
// Things a canvas draws, and the order it draws them in.
//
// A Graphic has a colour (multiplied by the opacity groups above it) and may be a raycast target (pointer
// events can hit it). Images draw a sprite or a plain plate (optionally rounded, with a soft shadow);
// a Gradient on the same object replaces the image's colour by two colours (on a plate or a picture). A
// RectMask clips its children to its rectangle (the viewport of a scroll view).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/render/DrawList.h"
#include "engine/render/Texture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace Orvanta::Engine {

// What a graphic needs to emit itself: where canvas units land on the window.
struct EmitContext {
    DrawList* list = nullptr;
    float alpha = 1;     // the opacity groups' product for this graphic
    Vec2 pixelOffset{};  // camera shake for camera-mode canvases
    PixelRect clip{0, 0, 0, 0};
    bool clipped = false;  // `clip` applies
};

PixelRect CanvasRectToPixels(const Rect& r, Vec2 pixelOffset = {});

// Sizes a layout group or a content size fitter asks of an element.
class LayoutSource {
public:
    virtual ~LayoutSource() = default;
    virtual float PreferredWidth() const = 0;
    // The height the element wants when it is `width` wide.
    virtual float PreferredHeight(float width) const = 0;
};

class Graphic : public Component {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    // Multiplies `color`; buttons and toggles set it for their pressed and disabled looks.
    Color stateTint{1, 1, 1, 1};
    Color TintedColor() const {
        return {color.r * stateTint.r, color.g * stateTint.g, color.b * stateTint.b, color.a * stateTint.a};
    }

    Color GetColor() const { return color; }
    void SetColor(Color c) { color = c; }
    float Alpha() const { return color.a; }
    void SetAlpha(float a) { color.a = a; }
    RectTransform* GetRectTransform() const { return GetComponent<RectTransform>(); }

    // Adds this graphic's commands (nothing when fully transparent or outside the clip).
    virtual void Emit(const EmitContext& context) const = 0;
    // Every graphic lists what its Emit reads (StampGraphic gives the colours).
    void StampDrawInputs(Stamp& stamp) const override = 0;

protected:
    void StampGraphic(Stamp& stamp) const;
};

// What a frame shows of a sprite: the picture, its version and the part of it.
void StampSprite(Stamp& stamp, const Sprite* sprite);
void StampColor(Stamp& stamp, const Color& color);

enum class FillMethod { Horizontal, Vertical };

class Image : public Cloneable<Image, Graphic> {
public:
    std::shared_ptr<Sprite> sprite;
    std::string spriteName;  // resolved through the texture resolver when `sprite` is empty
    bool greyscale = false;  // the grey-scale material
    bool preserveAspect = false;
    bool filled = false;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;
    float cornerRadius = 0;
    float shadow = 0;  // soft shadow size under the plate (units); 0: none
    Vec2 shadowOffset{0, -12};
    Color shadowColor{0, 0, 0, 0.25f};

    void SetSprite(std::shared_ptr<Sprite> s) { sprite = std::move(s); }
    const std::shared_ptr<Sprite>& GetSprite() const;
    void SetFillAmount(float f) { fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }
    // The rectangle the picture covers inside `rect` with preserve-aspect and fill applied.
    Rect DrawnRect(const Rect& rect) const;

    void Emit(const EmitContext& context) const override;
    void StampDrawInputs(Stamp& stamp) const override;

private:
    mutable std::shared_ptr<Sprite> resolved_;
    mutable std::string resolvedName_;
};

// Two-colour gradient over the Image on the same object (its plate or its picture), in place of the
// image's colour while enabled.
class Gradient : public Cloneable<Gradient> {
public:
    Color from{1, 1, 1, 1};  // top (vertical) or left (horizontal)
    Color to{0, 0, 0, 1};
    GradientDirection direction = GradientDirection::Vertical;
    void StampDrawInputs(Stamp& stamp) const override;
};

// Clips the drawing (and the raycasts) of its children to its rectangle.
class RectMask : public Cloneable<RectMask> {};

// A canvas and its graphics in drawing order, with the masks between them.
struct CanvasBatch {
    Canvas* canvas = nullptr;
    int sortOrder = 0;
    struct Item {
        Graphic* graphic = nullptr;
        bool hasClip = false;
        Rect clip;        // canvas units
        float alpha = 1;  // the opacity groups' product above the graphic
        bool blocksRaycasts = true;
    };
    std::vector<Item> items;
};
// Every active canvas (nested overriding canvases as batches of their own), sorted by sort order, stable
// in tree order; graphics in depth-first order (later ones draw above earlier ones).
std::vector<CanvasBatch> CollectCanvasBatches();

}  // namespace Orvanta::Engine
