#pragma once
// Makes the classic view, its top bar, the SMS placeholder view, the stage layers and the stage characters
// (the dressable ones too) available to layout files under their class names. Call once at start-up, after
// the chat presentation's components (the classic layout uses its bubbles), before the layouts that use them
// are loaded.

namespace Orvanta::Story {

void RegisterClassicComponents();

}  // namespace Orvanta::Story
