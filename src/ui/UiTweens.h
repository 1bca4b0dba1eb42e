#pragma once
// Tweens of UI properties through checked handles: a tween whose target is destroyed while it runs stops
// touching it. Durations are seconds of game time; the ease is the tweening engine's default unless the
// caller sets another.

#include "engine/Math.h"
#include "engine/Tween.h"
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

}  // namespace Orvanta::UI::Tweens
