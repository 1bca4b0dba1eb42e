#pragma once
// Tweens of UI and 2D scene properties through checked handles: a tween whose target is destroyed while it
// runs stops touching it. Durations are seconds of game time; the ease is the tweening engine's default
// unless the caller sets another.

#include "engine/Math.h"
#include "engine/Tween.h"
#include "engine/scene2d/Scene2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace Orvanta::UI::Tweens {

// Opacity of an opacity group.
Engine::Tween Fade(const Engine::Object* owner, Engine::Handle<Engine::CanvasGroup> group, float to,
                   double duration);
// Opacity (colour alpha) of a graphic.
Engine::Tween FadeGraphic(const Engine::Object* owner, Engine::Handle<Engine::Graphic> graphic, float to,
                          double duration);
// Scale of a rect transform.
Engine::Tween Scale(const Engine::Object* owner, Engine::Handle<Engine::RectTransform> rect, Engine::Vec3 to,
                    double duration);
// Anchored position, both axes or one.
Engine::Tween Move(const Engine::Object* owner, Engine::Handle<Engine::RectTransform> rect, Engine::Vec2 to,
                   double duration);
Engine::Tween MoveX(const Engine::Object* owner, Engine::Handle<Engine::RectTransform> rect, float to,
                    double duration);
Engine::Tween MoveY(const Engine::Object* owner, Engine::Handle<Engine::RectTransform> rect, float to,
                    double duration);
// Opacity (colour alpha) of a sprite renderer of the 2D scene.
Engine::Tween FadeSprite(const Engine::Object* owner, Engine::Handle<Engine::SpriteRenderer> renderer,
                         float to, double duration);
// World position of a 2D scene object.
Engine::Tween MoveInWorld(const Engine::Object* owner, Engine::Handle<Engine::Transform> transform,
                          Engine::Vec3 to, double duration);

}  // namespace Orvanta::UI::Tweens
