#pragma once
// The player's reading-comfort settings, kept in the stored settings beside the sound switches:
//
//   text size       Standard, Large or Larger: the story's bubbles, option rows and dialog texts are drawn
//                   at 1, 1.2 or 1.4 times their layout size (ReadableText applies it);
//   instant text    the typewriter shows a whole line at once;
//   reduced motion  no camera shake and no zoom; fades become cuts (MotionSeconds).
//
// The defaults (Standard, off, off) are the game's usual look. A change is stored at once and announced to
// the listeners, so what is on screen follows it without a restart. Without stored settings (tests, a
// host not yet filled) every value is its default and a change only lasts for the run. Main thread only.

#include <cstdint>
#include <functional>
#include <string_view>

namespace Orvanta::Helpers {

enum class TextSize { Standard = 0, Large = 1, Larger = 2 };

class ReadingComfort {
public:
    static constexpr std::string_view TEXT_SIZE_KEY = "readingTextSize";
    static constexpr std::string_view INSTANT_TEXT_KEY = "readingInstantText";
    static constexpr std::string_view REDUCED_MOTION_KEY = "readingReducedMotion";

    static TextSize GetTextSize();
    static void SetTextSize(TextSize size);
    // The factor of the current text size: 1, 1.2 or 1.4.
    static float TextScale();
    static float ScaleOf(TextSize size);

    static bool InstantText();
    static void SetInstantText(bool on);

    static bool ReducedMotion();
    static void SetReducedMotion(bool on);
    // `seconds` of a fade or a camera move, or 0 (a cut) with reduced motion on.
    static double MotionSeconds(double seconds) { return ReducedMotion() ? 0.0 : seconds; }

    // Called after every change of any of the three (not when a value is set to what it already is).
    using ListenerId = uint64_t;
    static ListenerId AddListener(std::function<void()> listener);
    static void RemoveListener(ListenerId id);

    // Forgets the values set during a run without stored settings, and every listener (tests).
    static void ResetForTests();
};

}  // namespace Orvanta::Helpers
