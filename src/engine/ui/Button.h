#pragma once
// Buttons, toggles and plain pointer listeners.
//
// Listeners are code, not data: a copy made by Instantiate starts with no listeners (the code that made
// the copy adds its own). A button that is not interactable ignores clicks and shows its disabled tint on
// its target graphic (the Graphic on its own object unless set).

#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace Orvanta::Engine {

template <class... Args>
class Listeners {
public:
    Listeners() = default;
    Listeners(const Listeners&) {}  // copies start empty (see above)
    Listeners& operator=(const Listeners&) { return *this; }
    void AddListener(std::function<void(Args...)> f) { calls_.push_back(std::move(f)); }
    void RemoveAllListeners() { calls_.clear(); }
    size_t Count() const { return calls_.size(); }
    void Invoke(Args... args) {
        auto calls = calls_;  // a listener may add or remove listeners
        for (auto& c : calls) {
            c(args...);
        }
    }

private:
    std::vector<std::function<void(Args...)>> calls_;
};

class Selectable : public Component, public PointerHandler {
public:
    Handle<Graphic> targetGraphic;
    Color pressedTint{0.85f, 0.85f, 0.85f, 1};
    Color disabledTint{0.75f, 0.75f, 0.75f, 0.5f};

    bool Interactable() const { return interactable_; }
    void SetInteractable(bool interactable);
    bool HandlesClick() const override { return true; }
    void OnPointerDown(const PointerEvent&) override;
    void OnPointerUp(const PointerEvent&) override;
    void VisitReferences(ReferenceVisitor& visit) override { visit(targetGraphic); }

protected:
    void OnEnable() override { ApplyTint(); }
    Graphic* Target() const;
    void ApplyTint();
    bool interactable_ = true;
    bool pressed_ = false;
};

class Button : public Cloneable<Button, Selectable> {
public:
    Listeners<> onClick;
    void OnPointerClick(const PointerEvent&) override;
    // What a click does (also for automation and keyboard activation).
    void Press();
};

class ToggleGroup;

class Toggle : public Cloneable<Toggle, Selectable> {
public:
    Handle<SceneObject> graphic;  // shown while on (the check mark)
    Handle<ToggleGroup> group;
    Listeners<bool> onValueChanged;

    bool IsOn() const { return isOn_; }
    // Sets the state, tells the listeners when it changed, and keeps the group consistent.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    void OnPointerClick(const PointerEvent&) override;
    void VisitReferences(ReferenceVisitor& visit) override {
        Selectable::VisitReferences(visit);
        visit(graphic);
        visit(group);
    }

protected:
    void OnEnable() override;
    void Start() override { ShowGraphic(); }  // references from a layout are bound after OnEnable

private:
    void ShowGraphic();
    bool isOn_ = false;
};

// At most one toggle of the group is on; with allowSwitchOff false, clicking the one that is on keeps it on.
class ToggleGroup : public Cloneable<ToggleGroup> {
public:
    bool allowSwitchOff = false;
    std::vector<Toggle*> Toggles() const;
    Toggle* ActiveToggle() const;
    void NotifyOn(Toggle* on);
};

// Calls functions on pointer events of its rectangle (for areas that are not buttons, such as "tap to
// continue" on a story view).
class PointerListener : public Cloneable<PointerListener>, public PointerHandler {
public:
    Listeners<const PointerEvent&> onClick;
    Listeners<const PointerEvent&> onDown;
    bool HandlesClick() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override { onDown.Invoke(e); }
    void OnPointerClick(const PointerEvent& e) override { onClick.Invoke(e); }
};

}  // namespace Orvanta::Engine
