#pragma once
// One frame's drawing as plain data: the scene and the canvases emit commands, the backend executes them
// in order. Coordinates are window pixels, y down. Commands are transient: pointers in them (a text's
// layout) are valid only until the end of the frame that built them.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/render/Texture.h"

namespace Orvanta::Engine {

struct TextLayoutResult;

struct PixelRect {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    bool Overlaps(const PixelRect& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

enum class GradientDirection { None, Vertical, Horizontal };

enum class DrawKind {
    Fill,      // a rectangle of `color` (rounded by `radius`; `color2` with a gradient)
    Shadow,    // a soft shadow of a rounded rectangle, `blur` pixels wide
    Picture,   // `texture`'s `source` pixels into `rect`, tinted by `color`
    Text,      // a laid-out text, scaled by `scale`, clipped to its first `visibleChars` characters
    PushClip,  // intersects the clip with `rect`
    PopClip,
};

struct DrawCommand {
    DrawKind kind = DrawKind::Fill;
    PixelRect rect;
    Color color{1, 1, 1, 1};
    Color color2{1, 1, 1, 1};
    GradientDirection gradient = GradientDirection::None;
    float radius = 0;
    float blur = 0;
    std::shared_ptr<Texture> texture;
    PixelRect source;  // texture pixels, y down
    bool greyscale = false;
    // Text
    const TextLayoutResult* layout = nullptr;
    uint64_t textKey = 0;      // the text object (its rasterised picture is kept per object)
    uint64_t textVersion = 0;  // changes when the text's look changes
    float scale = 1;           // pixels per layout unit
    int visibleChars = -1;     // -1: all
    float boxWidth = 0;        // the layout box, layout units
};

struct DrawList {
    std::vector<DrawCommand> commands;
    PixelRect viewport;  // the window
    Color clearColor{0, 0, 0, 1};

    void Add(DrawCommand c) { commands.push_back(std::move(c)); }
    void Clear() { commands.clear(); }
};

// Counters the backend keeps, for tests and benchmarks.
struct RenderStats {
    uint64_t frames = 0;                // frames presented
    uint64_t framesSkipped = 0;         // frames not drawn again: the screen already showed them
    uint64_t partialFrames = 0;         // frames of `frames` drawn only where they changed
    uint64_t textRasterisations = 0;    // texts turned into pictures (a change or a new scale)
    uint64_t textReRasterisations = 0;  // the same look of a text rasterised again (should stay 0)
    uint64_t textureUploads = 0;
    uint64_t commandsDrawn = 0;
    uint64_t commandsCulled = 0;  // outside the window or the clip
};

}  // namespace Orvanta::Engine
