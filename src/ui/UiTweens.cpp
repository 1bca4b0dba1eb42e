/*
 * Builds tweens for opacity, scale and position out of two small functions each, one that reads
 * the property and one that writes it. Drive wraps both in a check of the target's handle and
 * hands them to the engine together with the owner, the end value and the duration. The caller
 * gets the tween back and can still set its ease or chain it.
 */
#include "ui/UiTweens.h"

namespace Orvanta::UI::Tweens {

using Engine::Handle;
using Engine::Tween;
using Engine::Vec2;
using Engine::Vec3;

namespace {
// A tween of one property of `target`, read by `get` and written by `set` while the target exists.
template <class V, class T, class Get, class Set>
Tween Drive(const Engine::Object* owner, Handle<T> target, Get get, Set set, V to, double duration) {
    // Both lambdas hold the handle by value because they run long after this call has returned.
    // Once the target is gone, the getter answers with a default value (0 for a float) and the
    // setter does nothing.
    return Tween::To<V>(
        owner, [target, get] { return target ? get(*target) : V{}; },
        [target, set](V v) {
            if (target) {
                set(*target, v);
            }
        },
        to, duration);
}
}  // namespace

Tween Fade(const Engine::Object* owner, Handle<Engine::CanvasGroup> group, float to, double duration) {
    return Drive<float>(
        owner, group, [](const Engine::CanvasGroup& g) { return g.Alpha(); },
        [](Engine::CanvasGroup& g, float a) { g.SetAlpha(a); }, to, duration);
}

Tween FadeGraphic(const Engine::Object* owner, Handle<Engine::Graphic> graphic, float to, double duration) {
    return Drive<float>(
        owner, graphic, [](const Engine::Graphic& g) { return g.Alpha(); },
        [](Engine::Graphic& g, float a) { g.SetAlpha(a); }, to, duration);
}

Tween Scale(const Engine::Object* owner, Handle<Engine::RectTransform> rect, Vec3 to, double duration) {
    return Drive<Vec3>(
        owner, rect, [](const Engine::RectTransform& r) { return r.Scale(); },
        [](Engine::RectTransform& r, Vec3 s) { r.SetScale(s); }, to, duration);
}

Tween Move(const Engine::Object* owner, Handle<Engine::RectTransform> rect, Vec2 to, double duration) {
    return Drive<Vec2>(
        owner, rect, [](const Engine::RectTransform& r) { return r.AnchoredPosition(); },
        [](Engine::RectTransform& r, Vec2 p) { r.SetAnchoredPosition(p); }, to, duration);
}

Tween MoveX(const Engine::Object* owner, Handle<Engine::RectTransform> rect, float to, double duration) {
    return Drive<float>(
        owner, rect, [](const Engine::RectTransform& r) { return r.AnchoredPosition().x; },
        [](Engine::RectTransform& r, float x) {
            // Reads y back at every step instead of remembering it from the start, so MoveX and
            // MoveY can run on one rect together. From (10, 40), MoveX to 100 ends at (100, 40),
            // or at (100, 80) if a MoveY to 80 ran alongside.
            r.SetAnchoredPosition({x, r.AnchoredPosition().y});
        },
        to, duration);
}

Tween MoveY(const Engine::Object* owner, Handle<Engine::RectTransform> rect, float to, double duration) {
    return Drive<float>(
        owner, rect, [](const Engine::RectTransform& r) { return r.AnchoredPosition().y; },
        [](Engine::RectTransform& r, float y) {
            // The mirror of MoveX: x is taken as it stands at this step.
            r.SetAnchoredPosition({r.AnchoredPosition().x, y});
        },
        to, duration);
}

Tween FadeSprite(const Engine::Object* owner, Handle<Engine::SpriteRenderer> renderer, float to,
                 double duration) {
    // Touches only the alpha member, so a tint set on the sprite before or during the fade stays.
    return Drive<float>(
        owner, renderer, [](const Engine::SpriteRenderer& r) { return r.color.a; },
        [](Engine::SpriteRenderer& r, float a) { r.color.a = a; }, to, duration);
}

Tween MoveInWorld(const Engine::Object* owner, Handle<Engine::Transform> transform, Vec3 to,
                  double duration) {
    return Drive<Vec3>(
        owner, transform, [](const Engine::Transform& t) { return t.Position(); },
        [](Engine::Transform& t, Vec3 p) { t.SetPosition(p); }, to, duration);
}

}  // namespace Orvanta::UI::Tweens
