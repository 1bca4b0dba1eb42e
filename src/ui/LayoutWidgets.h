#pragma once
// Small components that layouts place on elements and that act by themselves.
//
//   ColorFromConfig       at start, the configuration colour `key` goes to the Image and the Text on its
//   object FontSizeFromConfig    at start, the configuration integer `key` becomes the font size of its Text
//   ReadableText          its Text follows the player's reading text size (ReadingComfort.h)
//   ToUpper               every frame, its Text shows its own text in upper case
//   TextTruncExt          sets its Text so that it fits its width, cut and ended with "..." when needed
//   ScrollInputFieldFixer lets drags that start on an input field scroll the scroll view around it
//   LoaderLabel           the single "loading" label, hidden until shown

#include <cstdint>
#include <string>

#include "engine/Component.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace Orvanta::UI {

class ColorFromConfig : public Engine::Cloneable<ColorFromConfig> {
public:
    std::string key;
    void Apply();

protected:
    void Start() override { Apply(); }
};

class FontSizeFromConfig : public Engine::Cloneable<FontSizeFromConfig> {
public:
    std::string key;
    void Apply();

protected:
    void Start() override { Apply(); }
};

// The Text on this object is drawn at `baseFontSize` times the reading text size, and follows every change
// of that setting at once (the element, and what the layout sizes around it, reflow).
//
// With `fitParent`, the text is stretched inside a plate of fixed height (margins set by its offsets): the
// plate grows upwards, never below its layout height, as far as the text needs at the current size.
class ReadableText : public Engine::Cloneable<ReadableText> {
public:
    float baseFontSize = 0;  // the layout's size; 0: the Text's own size when first applied
    bool fitParent = false;

    ReadableText() = default;
    ReadableText(const ReadableText& other);  // a copy subscribes on its own Awake
    void Apply();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void FitParent();

    uint64_t listener_ = 0;
    float parentLayoutHeight_ = -1;  // the plate's height before it first grew
    uint64_t fittedVersion_ = 0;
    float fittedWidth_ = -1;
};

class ToUpper : public Engine::Cloneable<ToUpper> {
protected:
    void Update() override;
};

class TextTruncExt : public Engine::Cloneable<TextTruncExt> {
public:
    static constexpr const char* ELLIPSIS = "...";
    float maxTextWidth = 210;  // kept for layouts; the cut follows the element's own width
    std::string updatedText;

    // The Text on this object becomes `s` when it fits the element's width, else the longest start of
    // `s` (whole characters) followed by "..." that fits; "..." alone when nothing does.
    void SetTextWithEllipsis(const std::string& s);
};

class ScrollInputFieldFixer : public Engine::Cloneable<ScrollInputFieldFixer>, public Engine::PointerHandler {
public:
    Engine::Handle<Engine::ScrollRect> _scrollRect;
    Engine::Handle<Engine::InputField> _input;  // the input field on this object when not set
    bool _isDragging = false;

    bool HandlesDrag() const override { return Ready(); }
    void OnBeginDrag(const Engine::PointerEvent& e) override;
    void OnDrag(const Engine::PointerEvent& e) override;
    void OnEndDrag(const Engine::PointerEvent& e) override;
    // A tap that is not the end of a drag opens the keyboard.
    void OnPointerClick(const Engine::PointerEvent& e) override;

    void VisitReferences(Engine::ReferenceVisitor& visit) override {
        visit(_scrollRect);
        visit(_input);
    }

protected:
    void Start() override;

private:
    bool Ready() const { return _scrollRect && Input(); }
    Engine::InputField* Input() const;
};

class LoaderLabel : public Engine::Cloneable<LoaderLabel> {
public:
    static LoaderLabel* Instance();
    void EnableDisableObject(bool value) { GetSceneObject().SetActive(value); }

protected:
    void Awake() override;
};

}  // namespace Orvanta::UI
