#pragma once
// A one-line text field: a Text child shows the contents, a placeholder child shows while it is empty, and
// the field itself draws the caret while it has keyboard focus (blinking every half second of unscaled
// time). Editing is selection-free: characters go in at the caret; Backspace, Delete, Left, Right, Home
// and End move or erase around it; Enter ends the edit. Line breaks are not accepted (one line), nor
// characters past `characterLimit` (0: no limit). While focused the platform's text input (IME) is on.

#include <string>

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

namespace Orvanta::Engine {

class InputField : public Cloneable<InputField, Graphic>, public PointerHandler, public KeyboardTarget {
public:
    InputField() { color = Color{0.1f, 0.1f, 0.12f, 1}; }

    Handle<Text> textComponent;
    Handle<SceneObject> placeholder;
    int characterLimit = 0;
    bool interactable = true;
    Listeners<const std::string&> onValueChanged;
    Listeners<const std::string&> onEndEdit;
    // Enter pressed in the field, before it lets the focus go (a prompt sends its answer then).
    Listeners<const std::string&> onSubmit;

    const std::string& GetText() const { return text_; }
    void SetText(std::string text);  // no listeners called
    int CaretPosition() const { return caret_; }
    bool IsFocused() const;
    void ActivateInputField();
    void DeactivateInputField();

    bool HandlesClick() const override { return true; }
    void OnPointerClick(const PointerEvent& e) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(std::string_view utf8) override;
    void OnKey(Key key) override;

    void Emit(const EmitContext& context) const override;
    void StampDrawInputs(Stamp& stamp) const override;
    void VisitReferences(ReferenceVisitor& visit) override {
        visit(textComponent);
        visit(placeholder);
    }

protected:
    void OnEnable() override { Refresh(); }
    void Start() override { Refresh(); }
    void OnDisable() override;

private:
    bool CaretShown() const;  // focused, in the visible half of the blink
    void Refresh();
    void Edited();
    std::string text_;
    int caret_ = 0;  // characters before the caret
    double blinkStart_ = 0;
};

}  // namespace Orvanta::Engine
