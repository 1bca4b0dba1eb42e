#pragma once
// Types a text into a text element one character at a time, so that the whole text takes `speed` seconds
// whatever its length ("gamePlay-typingSpeed" in the configuration; 0 writes one character per frame).
//
// Characters are counted as UTF-16 code units, as the typing speed is defined; a character outside the
// basic plane is written whole when its first unit is reached, so the element never holds broken text.
// On a text element with rich text on, a markup tag ("<b>", "</color>") is written whole and waits as long
// as its characters would have: the typing still lasts `speed`.
//
// Disabling the component (its bubble is hidden) stops the typing and leaves the element as it was.

#include <functional>
#include <optional>
#include <string>

#include "engine/Component.h"
#include "engine/Task.h"
#include "engine/ui/Text.h"

namespace Orvanta::Story {

class TextTypewriterEffect : public Engine::Cloneable<TextTypewriterEffect> {
public:
    static constexpr const char* TYPING_SPEED_KEY = "gamePlay-typingSpeed";

    // Where the text is written; the text element on the same object when not set.
    Engine::Handle<Engine::Text> textComponent;
    float speed = 0;     // seconds for a whole text
    float interval = 0;  // seconds after each character
    bool isInit = false;
    // Called when a text is complete, by typing or by Skip.
    std::function<void()> PrintCompleted;

    void VisitReferences(Engine::ReferenceVisitor& visit) override { visit(textComponent); }

    void Init();
    void TypeText(const std::string& str);
    void Skip();
    bool IsTyping() const;
    float GetTimeToPrint() const;

    // The part shown so far (none before the first character) and the whole text.
    const std::optional<std::string>& Shown() const { return t1; }
    const std::string& Whole() const { return t2; }

protected:
    void Awake() override;
    void OnDisable() override;

private:
    Engine::Task<void> Typing(uint64_t serial);
    void StopTyping();
    // Writes the whole text and reports it complete.
    void ShowWhole();
    void Write(const std::string& text);
    // Units of t2 from `index` that are written together: a whole tag or a whole character.
    size_t StepUnits(size_t index) const;

    std::string t2;                 // UTF-8
    std::u16string units;           // t2 as UTF-16 code units
    std::optional<std::string> t1;  // UTF-8
    int n = -1;                     // index in `units` of the last unit shown
    uint64_t typingSerial_ = 0;
    Engine::TaskHandle typing_;
};

}  // namespace Orvanta::Story
