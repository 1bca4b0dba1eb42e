#include "content/ReadingComfort.h"

#include <map>
#include <utility>

#include "content/ContentHost.h"
#include "platform/Settings.h"

namespace Orvanta::Helpers {
namespace {

struct State {
    // The values of a run without stored settings.
    int textSize = 0;
    int instantText = 0;
    int reducedMotion = 0;
    // By id: a chat history holds thousands of readable texts, each leaving on its own.
    std::map<ReadingComfort::ListenerId, std::function<void()>> listeners;
    ReadingComfort::ListenerId nextId = 1;
};

State& Current() {
    static State state;
    return state;
}

int Read(std::string_view key, int fallback) {
    Platform::Settings* settings = Host().settings;
    return settings != nullptr ? settings->GetInt(key, fallback) : fallback;
}

// Stores `value` under `key` (or in `memory` without stored settings); true when it changed.
bool Write(std::string_view key, int value, int& memory) {
    Platform::Settings* settings = Host().settings;
    if (Read(key, memory) == value) {
        return false;
    }
    if (settings != nullptr) {
        settings->SetInt(key, value);
    } else {
        memory = value;
    }
    return true;
}

void Announce() {
    // A listener may remove itself (or another) while being called: call a copy.
    const auto listeners = Current().listeners;
    for (const auto& [id, listener] : listeners) {
        if (listener) {
            listener();
        }
    }
}

void Store(std::string_view key, int value, int& memory) {
    if (Write(key, value, memory)) {
        Announce();
    }
}

}  // namespace

TextSize ReadingComfort::GetTextSize() {
    const int stored = Read(TEXT_SIZE_KEY, Current().textSize);
    // A value from a damaged or newer file is read as the standard size.
    return stored >= 0 && stored <= static_cast<int>(TextSize::Larger) ? static_cast<TextSize>(stored)
                                                                       : TextSize::Standard;
}

void ReadingComfort::SetTextSize(TextSize size) {
    Store(TEXT_SIZE_KEY, static_cast<int>(size), Current().textSize);
}

float ReadingComfort::ScaleOf(TextSize size) {
    switch (size) {
        case TextSize::Large:
            return 1.2f;
        case TextSize::Larger:
            return 1.4f;
        case TextSize::Standard:
            break;
    }
    return 1.0f;
}

float ReadingComfort::TextScale() {
    return ScaleOf(GetTextSize());
}

bool ReadingComfort::InstantText() {
    return Read(INSTANT_TEXT_KEY, Current().instantText) == 1;
}

void ReadingComfort::SetInstantText(bool on) {
    Store(INSTANT_TEXT_KEY, on ? 1 : 0, Current().instantText);
}

bool ReadingComfort::ReducedMotion() {
    return Read(REDUCED_MOTION_KEY, Current().reducedMotion) == 1;
}

void ReadingComfort::SetReducedMotion(bool on) {
    Store(REDUCED_MOTION_KEY, on ? 1 : 0, Current().reducedMotion);
}

ReadingComfort::ListenerId ReadingComfort::AddListener(std::function<void()> listener) {
    State& state = Current();
    state.listeners.emplace(state.nextId, std::move(listener));
    return state.nextId++;
}

void ReadingComfort::RemoveListener(ListenerId id) {
    Current().listeners.erase(id);
}

void ReadingComfort::ResetForTests() {
    Current() = State{};
}

}  // namespace Orvanta::Helpers
