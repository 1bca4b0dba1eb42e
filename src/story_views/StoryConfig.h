#pragma once
// Fixed story constants shared by the story player and the story views (set at build time).

namespace Orvanta::Story::Config {

// Soft-currency cost of one step of a chapter.
inline constexpr int DIALOG_TAP_COST = 0;
// Seconds between the end of a chapter and its final save on the server.
inline constexpr double DELAY_BEFORE_COMPLETED_CHAPTER_SAVE = 0.5;
// The tap-to-continue hint is never started.
inline constexpr bool TAP_TO_CONTINUE_ENABLED = false;
// The chat view shows the player's answer and waits for one more tap before moving on.
inline constexpr bool EXTRA_TAP_ON_CHOICE_OR_INPUT = true;
// Vertical stage position and stage scale of a character.
inline constexpr float ACTOR_POS_Y = -0.3f;
inline constexpr float ACTOR_SCALE_FACTOR = 0.55f;

}  // namespace Orvanta::Story::Config
