/*
 * Turns pointer events into the state of buttons and toggles: a press changes the tint of the
 * target graphic, and a click runs listeners or flips a toggle. ApplyTint derives the tint from
 * the interactable and pressed flags, so the methods here that change a flag call it afterwards. A
 * toggle turning on notifies its group before its own listeners, so the other toggles are told to
 * go off first.
 */
#include "engine/ui/Button.h"

#include "engine/World.h"

namespace Orvanta::Engine {

Graphic* Selectable::Target() const {
    if (Graphic* g = targetGraphic.Get()) {
        return g;
    }
    return GetComponent<Graphic>();
}

void Selectable::ApplyTint() {
    if (Graphic* g = Target()) {
        g->stateTint = !interactable_ ? disabledTint : (pressed_ ? pressedTint : Color{1, 1, 1, 1});
    }
}

void Selectable::SetInteractable(bool interactable) {
    interactable_ = interactable;
    if (!interactable) {
        // Otherwise a button disabled while held would return to its pressed tint when enabled
        // again.
        pressed_ = false;
    }
    ApplyTint();
}

void Selectable::OnPointerDown(const PointerEvent&) {
    pressed_ = interactable_;
    ApplyTint();
}

void Selectable::OnPointerUp(const PointerEvent&) {
    pressed_ = false;
    ApplyTint();
}

void Button::OnPointerClick(const PointerEvent&) {
    Press();
}

void Button::Press() {
    if (interactable_ && IsActiveAndEnabled() && CanvasGroup::Interactable(GetSceneObject())) {
        onClick.Invoke();
    }
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    ShowGraphic();
}

void Toggle::ShowGraphic() {
    if (SceneObject* g = graphic.Get()) {
        g->SetActive(isOn_);
    }
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    ShowGraphic();
}

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) {
        return;
    }
    isOn_ = on;
    ShowGraphic();
    if (on) {
        if (ToggleGroup* g = group.Get()) {
            g->NotifyOn(this);
        }
    }
    onValueChanged.Invoke(on);
}

void Toggle::OnPointerClick(const PointerEvent&) {
    if (!interactable_ || !CanvasGroup::Interactable(GetSceneObject())) {
        return;
    }
    ToggleGroup* g = group.Get();
    if (isOn_ && g && !g->allowSwitchOff) {
        return;
    }
    SetIsOn(!isOn_);
}

std::vector<Toggle*> ToggleGroup::Toggles() const {
    std::vector<Toggle*> out;
    // Starts at the root, so members may sit anywhere in the same tree, even on inactive objects.
    SceneObject* root = GetSceneObject().Root();
    for (Toggle* t : root->GetComponentsInChildren<Toggle>(Inactive::Include)) {
        if (t->group.Get() == this) {
            out.push_back(t);
        }
    }
    return out;
}

Toggle* ToggleGroup::ActiveToggle() const {
    for (Toggle* t : Toggles()) {
        if (t->IsOn()) {
            return t;
        }
    }
    return nullptr;
}

// Turning a toggle off does not notify the group, so this loop does not start another one by
// itself.
void ToggleGroup::NotifyOn(Toggle* on) {
    for (Toggle* t : Toggles()) {
        if (t != on && t->IsOn()) {
            t->SetIsOn(false);
        }
    }
}

}  // namespace Orvanta::Engine
