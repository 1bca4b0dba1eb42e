/*
 * Reveals a text piece by piece on a text element, paced against the world clock. TypeText stores
 * the text, converts it to UTF-16 units and starts the Typing coroutine, which appends the units
 * StepUnits measures and rewrites the element with everything shown so far. Skip and the
 * instant-text setting go straight to the end through ShowWhole. The methods share `n` as the
 * measure of progress, and the serial raised by StopTyping turns away a coroutine that wakes after
 * its text was replaced.
 */
#include "story_views/effects/TextTypewriterEffect.h"

#include "app/Config.h"
#include "content/ReadingComfort.h"
#include "engine/World.h"
#include "json/Log.h"

namespace Orvanta::Story {
namespace {

// The lead byte gives the sequence length and the top bits, and each following byte adds six more.
// A sequence cut off by the end of the text becomes U+FFFD and uses up one byte.
std::u16string ToUnits(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = c;
        size_t len = 1;
        if (c >= 0xF0) {
            len = 4;
            cp = c & 0x07U;
        } else if (c >= 0xE0) {
            len = 3;
            cp = c & 0x0FU;
        } else if (c >= 0xC0) {
            len = 2;
            cp = c & 0x1FU;
        }
        if (len > 1) {
            if (i + len > text.size()) {
                len = 1;
                cp = 0xFFFD;
            } else {
                for (size_t k = 1; k < len; ++k) {
                    cp = (cp << 6U) | (static_cast<unsigned char>(text[i + k]) & 0x3FU);
                }
            }
        }
        // Code points above the basic plane become a surrogate pair: U+1F600 leaves 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10U)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FFU)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

// `count` is in UTF-16 units, not characters: a surrogate pair uses two of them and comes out as
// one four-byte sequence. The range is clipped at the end of `units`.
void AppendUtf8(std::string& out, const std::u16string& units, size_t from, size_t count) {
    for (size_t i = from; i < from + count && i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size()) {
            cp = 0x10000 + ((cp - 0xD800) << 10U) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6U)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3FU)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12U)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6U) & 0x3FU)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3FU)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18U)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12U) & 0x3FU)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6U) & 0x3FU)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3FU)));
        }
    }
}

}  // namespace

void TextTypewriterEffect::Awake() {
    if (!textComponent.Get()) {
        textComponent = GetComponent<Engine::Text>();
    }
    if (!textComponent.Get()) {
        Log::Error("This object does not contain text component!");
        // isInit stays false here, so Init and Skip do nothing, IsTyping answers false and Typing
        // keeps waiting.
        return;
    }
    speed = Config::GetFloat(TYPING_SPEED_KEY);
    isInit = true;
}

void TextTypewriterEffect::Init() {
    if (isInit) {
        Write({});
    }
}

void TextTypewriterEffect::TypeText(const std::string& str) {
    // Must come first: it resets `n` and `t1` for the new text and raises the serial that is
    // passed to Typing below.
    StopTyping();
    t2 = str;
    units = ToUnits(str);
    // With a speed of 2 seconds, 40 units get 0.05 s each. The empty case avoids a division by
    // zero.
    interval = units.empty() ? 0 : speed / static_cast<float>(units.size());
    typing_ = Engine::StartTask(this, Typing(typingSerial_), "TypeText");
}

Engine::Task<void> TextTypewriterEffect::Typing(uint64_t serial) {
    // A text may be given before Awake has run; typing then waits frame by frame and gives up if
    // the text is replaced meanwhile.
    while (!isInit) {
        co_await Engine::EndOfFrame();
        if (serial != typingSerial_) {
            co_return;
        }
    }
    if (Helpers::ReadingComfort::InstantText()) {
        ShowWhole();  // the player reads without the typewriter: the whole line at once
        co_return;
    }
    // Characters are due at fixed times from the start, so a text whose characters come faster than the
    // frames still takes `speed` in all: a late frame writes every character that is due.
    const double start = Engine::World::GetClock().Time();
    while (true) {
        // An empty text completes on the first pass, as -1 >= -1, and nothing is written for it.
        if (n >= static_cast<int>(units.size()) - 1) {
            if (PrintCompleted) {
                PrintCompleted();
            }
            co_return;
        }
        const size_t from = static_cast<size_t>(n) + 1;
        const size_t count = StepUnits(from);
        if (!t1) {
            t1.emplace();
        }
        AppendUtf8(*t1, units, from, count);
        n += static_cast<int>(count);
        Write(*t1);
        if (interval <= 0) {
            co_await Engine::NextFrame();
        } else {
            // Everything up to `n` has used its time: if a three-unit tag comes first at 0.05 s
            // per unit, `n` is 2 and the next step is due 0.15 s after the start.
            const double due = start + static_cast<double>(interval) * static_cast<double>(n + 1);
            const double wait = due - Engine::World::GetClock().Time();
            if (wait <= 0) {
                continue;
            }
            co_await Engine::Delay(wait);
        }
        // During the wait a Skip, a disable or a new TypeText may have reset `n` and `t1`; going
        // on would write into their state.
        if (serial != typingSerial_) {
            co_return;
        }
    }
}

// The result is at least 1, so Typing moves forward on every pass.
size_t TextTypewriterEffect::StepUnits(size_t index) const {
    const char16_t unit = units[index];
    if (unit >= 0xD800 && unit < 0xDC00 && index + 1 < units.size()) {
        return 2;
    }
    const Engine::Text* text = textComponent.Get();
    if (unit == u'<' && text != nullptr && text->RichText()) {
        const size_t close = units.find(u'>', index);
        const size_t reopen = units.find(u'<', index + 1);
        // A tag must close before another '<' opens: in "a < b <i>" the first '<' is typed alone,
        // while "<i>" counts as 3 units.
        if (close != std::u16string::npos && (reopen == std::u16string::npos || close < reopen)) {
            return close - index + 1;
        }
    }
    return 1;
}

// A text that is already complete is written and reported again, so a caller that wants a single
// report asks IsTyping first, as OnPointerClick does.
void TextTypewriterEffect::Skip() {
    if (!isInit) {
        return;
    }
    StopTyping();
    ShowWhole();
}

void TextTypewriterEffect::ShowWhole() {
    // Set before the callback, so IsTyping is already false when PrintCompleted runs.
    n = static_cast<int>(units.size()) - 1;
    t1 = t2;
    Write(t2);
    if (PrintCompleted) {
        PrintCompleted();
    }
}

bool TextTypewriterEffect::IsTyping() const {
    if (!isInit) {
        return false;
    }
    // An empty text is complete at once.
    return n < static_cast<int>(units.size()) - 1;
}

float TextTypewriterEffect::GetTimeToPrint() const {
    return interval * static_cast<float>(units.size());
}

void TextTypewriterEffect::OnDisable() {
    StopTyping();
    t1.reset();
    n = -1;
    // Cleared along with `n`, since -1 against leftover units would make IsTyping report true.
    units.clear();
    t2.clear();
}

// Also forgets how much was shown but keeps `units` and `t2`, which Skip needs right afterwards
// for ShowWhole.
void TextTypewriterEffect::StopTyping() {
    ++typingSerial_;
    typing_.Cancel();
    t1.reset();
    n = -1;
}

void TextTypewriterEffect::Write(const std::string& text) {
    if (Engine::Text* element = textComponent.Get()) {
        element->SetText(text);
    }
}

}  // namespace Orvanta::Story
