#pragma once
// Puts localized text into the text element it is attached to.
//
// Key mode: the text is the dictionary's text of `localizedKey`, upper-cased when `shouldCapitalize`.
// Template mode: a layout text that starts with "!!" is a template: "!!Hello $$USER_NAME$$ and $$X$$"; the
// parts between "$$" marks at odd positions are keys replaced by their texts, the others stay as written
// (never upper-cased).
//
// The label refreshes when it is enabled while a dictionary is loaded and whenever a dictionary load ends.
// Destroying a label never creates the localization manager.

#include <string>

#include "engine/Component.h"

namespace Orvanta::Engine {
class Text;
}

namespace Orvanta::Localization {

class LocalizedLabel : public Engine::Cloneable<LocalizedLabel> {
public:
    std::string localizedKey;
    bool shouldCapitalize = true;
    bool stringParseTranslation = false;
    std::string stringParseText;

    LocalizedLabel() = default;
    LocalizedLabel(const LocalizedLabel& other);

    void SetTextFromKey();
    // The text of a template ("Hello $$USER_NAME$$"): parts at odd positions are looked up.
    static std::string ExpandTemplate(const std::string& templateText);

    void VisitReferences(Engine::ReferenceVisitor& visit) override { visit(text_); }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

private:
    Engine::Handle<Engine::Text> text_;
    int listener_ = 0;
};

}  // namespace Orvanta::Localization
