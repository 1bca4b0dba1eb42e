/*
 * Connects a text element to the dictionary through a subscription that lasts from Awake to
 * OnDestroy. Awake finds the text element, settles the mode and registers a listener; later load
 * events and OnEnable both end in SetTextFromKey, which builds the string and writes it. The label
 * keeps no translated string of its own, so each refresh looks its keys up again.
 */
#include "content/LocalizedLabel.h"

#include "content/LocalizationManager.h"
#include "engine/ui/Text.h"
#include "json/Log.h"

namespace Orvanta::Localization {

// A copy has its own subscription (made at its Awake); the text handle is remapped by Instantiate.
LocalizedLabel::LocalizedLabel(const LocalizedLabel& other)
    : Engine::Cloneable<LocalizedLabel>(other),
      localizedKey(other.localizedKey),
      shouldCapitalize(other.shouldCapitalize),
      stringParseTranslation(other.stringParseTranslation),
      stringParseText(other.stringParseText),
      text_(other.text_) {}

void LocalizedLabel::Awake() {
    text_ = GetComponent<Engine::Text>();
    // The "!!" mark is cut off before storing, so "!!Hi $$X$$" is kept as "Hi $$X$$". Text without
    // the mark leaves both fields as they are, so values set earlier or copied from another label
    // still hold.
    if (Engine::Text* text = text_.Get(); text != nullptr && text->GetText().starts_with("!!")) {
        stringParseTranslation = true;
        stringParseText = text->GetText().substr(2);
    }
    // The listener captures a handle instead of `this`, so a call that comes after the label is
    // gone finds null and does nothing.
    Engine::Handle<LocalizedLabel> self(this);
    listener_ = LocalizationManager::Instance().AddInitializedListener([self] {
        if (LocalizedLabel* label = self.Get(); label != nullptr && label->IsAlive()) {
            label->SetTextFromKey();
        }
    });
}

void LocalizedLabel::OnEnable() {
    if (LocalizationManager* manager = LocalizationManager::Existing();
        manager != nullptr && manager->IsDictionaryLoaded()) {
        SetTextFromKey();
    }
}

void LocalizedLabel::OnDestroy() {
    // Ids start at 1, so 0 means that Awake never subscribed.
    if (LocalizationManager* manager = LocalizationManager::Existing();
        manager != nullptr && listener_ != 0) {
        manager->RemoveInitializedListener(listener_);
    }
    listener_ = 0;
}

// Each "$$" flips between plain text and key, starting with plain text. "Hello $$X$$!" splits into
// "Hello ", the key "X" and "!". A template that begins with "$$" yields an empty first part,
// which keeps the alternation right. With an unclosed mark, everything after it is taken as a key.
std::string LocalizedLabel::ExpandTemplate(const std::string& templateText) {
    const LocalizationManager& manager = LocalizationManager::Instance();
    std::string out;
    size_t start = 0;
    bool isKey = false;
    while (true) {
        size_t mark = templateText.find("$$", start);
        std::string part =
            templateText.substr(start, mark == std::string::npos ? std::string::npos : mark - start);
        out += isKey ? manager.GetValueForKey(part, false) : part;
        if (mark == std::string::npos) {
            break;
        }
        start = mark + 2;
        isKey = !isKey;
    }
    return out;
}

void LocalizedLabel::SetTextFromKey() {
    std::string result;
    if (stringParseTranslation) {
        result = ExpandTemplate(stringParseText);
    } else {
        // Returning here leaves the element's current text untouched.
        if (localizedKey.empty()) {
            Log::Warning("Localization key for gameobject: {} is missing ({})", Name(),
                         "/" + GetSceneObject().Path());
            return;
        }
        result = LocalizationManager::Instance().GetValueForKey(localizedKey, false);
        // Upper-casing happens after the lookup, so a key that is shown for want of a translation
        // is upper-cased too.
        if (shouldCapitalize) {
            result = ToUpperUtf8(result);
        }
    }
    // Looks the element up again when the handle is empty, for instance when this runs before
    // Awake. If there is still none, the result is dropped.
    if (!text_.Get()) {
        text_ = GetComponent<Engine::Text>();
    }
    if (Engine::Text* text = text_.Get()) {
        text->SetText(std::move(result));
    }
}

}  // namespace Orvanta::Localization
