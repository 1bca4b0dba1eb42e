#pragma once
// Makes the story player, the view framework's elements, the effect bubbles, the typewriter and the
// example launcher available to layout files under their class names. Call once at start-up, before the
// layouts that use them are loaded.

namespace Orvanta::Story {

void RegisterStoryViewComponents();

}  // namespace Orvanta::Story
