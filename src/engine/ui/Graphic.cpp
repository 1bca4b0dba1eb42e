/*
 * Turns the UI tree into drawing work. CollectCanvasBatches walks the world from its roots and
 * gathers graphics into batches by canvas, each with the clip, opacity and blocking it inherits,
 * in drawing order. Image::Emit turns one image into draw commands in pixels: an optional shadow,
 * then a picture or a plain fill. The StampDrawInputs methods add values that the drawing reads to
 * a stamp, so a new field that affects Emit belongs there too.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>

#include "engine/World.h"

namespace Orvanta::Engine {

// Canvas y points up and pixel y down, so the top edge gives the smaller pixel y. At scale 1 on a
// 1920 pixel high screen, y 200 with height 50 has its top at 250 and becomes pixel y 1670, again
// with height 50.
PixelRect CanvasRectToPixels(const Rect& r, Vec2 pixelOffset) {
    Vec2 topLeft = Canvas::CanvasToScreen({r.x, r.Top()});
    Vec2 bottomRight = Canvas::CanvasToScreen({r.Right(), r.y});
    return {topLeft.x + pixelOffset.x, topLeft.y + pixelOffset.y, bottomRight.x - topLeft.x,
            bottomRight.y - topLeft.y};
}

void StampColor(Stamp& stamp, const Color& c) {
    for (float v : {c.r, c.g, c.b, c.a}) {
        stamp.Add(v);
    }
}

void StampSprite(Stamp& stamp, const Sprite* sprite) {
    stamp.Add(sprite);
    if (!sprite) {
        return;
    }
    const Texture* texture = sprite->GetTexture().get();
    stamp.Add(texture);
    stamp.Add(texture ? texture->Version() : 0);
    stamp.Add(uint64_t{static_cast<uint32_t>(sprite->X())} << 32 | static_cast<uint32_t>(sprite->Y()));
    stamp.Add(uint64_t{static_cast<uint32_t>(sprite->Width())} << 32 |
              static_cast<uint32_t>(sprite->Height()));
}

void Graphic::StampGraphic(Stamp& stamp) const {
    StampColor(stamp, color);
    StampColor(stamp, stateTint);
}

void Image::StampDrawInputs(Stamp& stamp) const {
    StampGraphic(stamp);
    StampSprite(stamp, GetSprite().get());
    stamp.Add(uint64_t{greyscale} | uint64_t{preserveAspect} << 1 | uint64_t{filled} << 2 |
              static_cast<uint64_t>(fillMethod) << 3);
    for (float v : {fillAmount, cornerRadius, shadow, shadowOffset.x, shadowOffset.y}) {
        stamp.Add(v);
    }
    StampColor(stamp, shadowColor);
}

void Gradient::StampDrawInputs(Stamp& stamp) const {
    StampColor(stamp, from);
    StampColor(stamp, to);
    stamp.Add(static_cast<uint64_t>(direction));
}

const std::shared_ptr<Sprite>& Image::GetSprite() const {
    if (sprite || spriteName.empty()) {
        return sprite;
    }
    if (resolvedName_ != spriteName) {
        // The name is noted before the lookup, so a failed one is remembered too and is not tried
        // again until the name changes.
        resolvedName_ = spriteName;
        auto texture = ResolveTexture(spriteName);
        resolved_ = texture ? std::make_shared<Sprite>(SpriteDef{.texture = texture}) : nullptr;
    }
    return resolved_;
}

Rect Image::DrawnRect(const Rect& rect) const {
    Rect r = rect;
    const auto& s = GetSprite();
    if (preserveAspect && s && s->Width() > 0 && s->Height() > 0) {
        float aspect = static_cast<float>(s->Width()) / static_cast<float>(s->Height());
        // Fits the sprite's proportions inside the rectangle and centres it: for a square sprite
        // in 200×100, 2 > 1, so the width becomes 100 and x moves by 50. The lower bound avoids
        // dividing by a zero height.
        if (r.width / std::max(r.height, 0.001f) > aspect) {
            float w = r.height * aspect;
            r.x += (r.width - w) / 2;
            r.width = w;
        } else {
            float h = r.width / aspect;
            r.y += (r.height - h) / 2;
            r.height = h;
        }
    }
    // Runs after the fit, so the fraction is taken of the fitted picture; x and y stay put, so it
    // fills from the left or from the bottom.
    if (filled) {
        float f = std::clamp(fillAmount, 0.0f, 1.0f);
        if (fillMethod == FillMethod::Horizontal) {
            r.width *= f;
        } else {
            r.height *= f;
        }
    }
    return r;
}

void Image::Emit(const EmitContext& context) const {
    auto* rt = GetRectTransform();
    if (!rt) {
        return;
    }
    const Color color = TintedColor();
    float alpha = color.a * context.alpha;
    if (alpha <= 0.001f) {
        return;
    }
    Rect full = rt->CanvasRect();
    Rect drawn = DrawnRect(full);
    if (drawn.width <= 0 || drawn.height <= 0) {
        return;
    }
    PixelRect px = CanvasRectToPixels(drawn, context.pixelOffset);
    float scale = Canvas::ScaleFactorFor(Screen::Width(), Screen::Height());
    // Goes into the list ahead of the image it belongs to. Its opacity is multiplied by the
    // image's, so both fade together.
    if (shadow > 0) {
        DrawCommand c;
        c.kind = DrawKind::Shadow;
        Rect shadowRect{drawn.x + shadowOffset.x, drawn.y + shadowOffset.y, drawn.width, drawn.height};
        c.rect = CanvasRectToPixels(shadowRect, context.pixelOffset);
        c.color = shadowColor;
        c.color.a *= alpha;
        c.radius = cornerRadius * scale;
        c.blur = shadow * scale;
        context.list->Add(std::move(c));
    }
    Color tint{color.r, color.g, color.b, alpha};
    const auto& s = GetSprite();
    DrawCommand c;
    c.rect = px;
    c.color = tint;
    c.radius = cornerRadius * scale;
    if (s && s->GetTexture()) {
        c.kind = DrawKind::Picture;
        c.texture = s->GetTexture();
        c.greyscale = greyscale;
        float sx = static_cast<float>(s->X());
        float sy = static_cast<float>(s->Y());
        float sw = static_cast<float>(s->Width());
        float sh = static_cast<float>(s->Height());
        Rect aspectRect = drawn;
        if (filled) {
            // The source shrinks with the fill: horizontal fills from the left, vertical from the bottom.
            float f = std::clamp(fillAmount, 0.0f, 1.0f);
            if (fillMethod == FillMethod::Horizontal) {
                sw *= f;
            } else {
                // Source rows count from the top, so the bottom part is kept by moving the start
                // down: height 80 at a fill of 0.25 starts 60 rows lower and takes 20. Cutting the
                // source as DrawnRect cuts the target keeps the picture from being squeezed.
                sy += sh * (1 - f);
                sh *= f;
            }
        }
        (void)aspectRect;
        c.source = {sx, sy, sw, sh};
    } else {
        c.kind = DrawKind::Fill;
    }
    if (auto* g = GetComponent<Gradient>(); g && g->Enabled() && g->direction != GradientDirection::None) {
        // The two colours take the place of the image's colour, on a plate and on a picture alike; the
        // image's opacity, its state tint and the opacity groups still apply.
        auto stop = [&](Color k) {
            return Color{k.r * stateTint.r, k.g * stateTint.g, k.b * stateTint.b, k.a * alpha};
        };
        c.gradient = g->direction;
        c.color = stop(g->from);
        c.color2 = stop(g->to);
    }
    context.list->Add(std::move(c));
}

namespace {

struct Collector {
    std::vector<CanvasBatch> batches;
    size_t treeIndex = 0;
    std::vector<size_t> order;

    // Clip, opacity and blocking are passed by value, so what an object changes reaches its
    // descendants and not its siblings. The batch is an index, since a deeper visit can add
    // batches and reallocate the vector; SIZE_MAX means there is no batch to add to yet.
    void Visit(SceneObject& object, size_t batch, bool hasClip, Rect clip, float alpha, bool blocks) {
        if (!object.ActiveSelf() || object.IsPendingDestroy()) {
            return;
        }
        // One pass over the components: the canvas, the opacity group, the mask and the graphics.
        Canvas* canvas = nullptr;
        RectMask* mask = nullptr;
        // One buffer serves the whole walk, so its content has to be used up before the children
        // are visited, as they clear it.
        graphics.clear();
        for (size_t i = 0; i < object.ComponentCount(); ++i) {
            Component* c = object.ComponentAt(i);
            if (!c || !c->IsAlive() || !c->Enabled()) {
                continue;
            }
            if (auto* g = dynamic_cast<Graphic*>(c)) {
                graphics.push_back(g);
            } else if (auto* group = dynamic_cast<CanvasGroup*>(c)) {
                alpha *= group->alpha;
                blocks = blocks && group->blocksRaycasts;
            } else if (auto* cv = dynamic_cast<Canvas*>(c)) {
                canvas = cv;
            } else if (auto* m = dynamic_cast<RectMask*>(c)) {
                mask = m;
            }
        }
        // A nested canvas without overrideSorting adds to the batch it is in. Only a root canvas
        // drops the clip, so an overriding nested one is still cut by the masks around it.
        if (canvas && (batch == SIZE_MAX || canvas->IsRootCanvas() || canvas->overrideSorting)) {
            batches.push_back({canvas, canvas->EffectiveSortOrder(), {}});
            order.push_back(treeIndex++);
            batch = batches.size() - 1;
            if (canvas->IsRootCanvas()) {
                hasClip = false;
            }
        }
        if (batch != SIZE_MAX) {
            for (Graphic* g : graphics) {
                batches[batch].items.push_back({g, hasClip, clip, alpha, blocks});
            }
            // Applied after the object's own graphics were added, so a mask clips its descendants
            // but not graphics on its own object; nested masks narrow to their overlap.
            if (mask) {
                if (auto* rt = object.GetComponent<RectTransform>()) {
                    Rect r = rt->CanvasRect();
                    clip = hasClip ? clip.Intersect(r) : r;
                    hasClip = true;
                }
            }
        }
        for (size_t i = 0; i < object.ChildCount(); ++i) {
            Visit(*object.Child(i), batch, hasClip, clip, alpha, blocks);
        }
    }
    std::vector<Graphic*> graphics;
};

}  // namespace

std::vector<CanvasBatch> CollectCanvasBatches() {
    Collector collector;
    for (size_t i = 0; i < World::RootCount(); ++i) {
        collector.Visit(*World::Root(i), SIZE_MAX, false, {}, 1, true);
    }
    std::vector<size_t> index(collector.batches.size());
    for (size_t i = 0; i < index.size(); ++i) {
        index[i] = i;
    }
    // Stable, so canvases of equal sort order keep their tree order and the later one draws on
    // top.
    std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) {
        return collector.batches[a].sortOrder < collector.batches[b].sortOrder;
    });
    std::vector<CanvasBatch> sorted;
    sorted.reserve(index.size());
    for (size_t i : index) {
        sorted.push_back(std::move(collector.batches[i]));
    }
    return sorted;
}

}  // namespace Orvanta::Engine
