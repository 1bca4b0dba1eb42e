#pragma once

namespace Orvanta::Game {

// Makes the game manager and the splash screen loadable from layouts (idempotent).
void RegisterGameComponents();

}  // namespace Orvanta::Game
