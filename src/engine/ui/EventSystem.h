#pragma once
// Pointer, keyboard and text input for the UI.
//
// The backend (or a test, or the automation driver) feeds events in window pixels; the event system
// raycasts through the canvases from the top drawing down (highest sort order first, later graphics above
// earlier ones) and takes the first raycast-target graphic under the point that is not clipped away and
// whose opacity groups block raycasts. That graphic's object and its parents are searched for a handler:
// a full-screen blocker (a raycast-target image without a handler) thus swallows the event.
//
// Click: pointer down and up on the same handler without a drag. Drag: after the pointer moved more than
// DRAG_THRESHOLD pixels, the nearest drag handler gets begin/drag/end and no click happens.
// Keyboard focus: clicking an input field selects it; clicking anything else clears the selection. Text
// input and editing keys go to the selected field. The back key (Escape, Android back) is a flag for the
// frame in which it was pressed. Other keys pressed while no field is selected are the frame's shortcut
// keys (a key held down repeats only inside a field).
// Wheel: scrolls the scroll area under the pointer (see Scroll).

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace Orvanta::Engine {

class Graphic;

struct PointerEvent {
    Vec2 pixel;                  // window pixels, y down
    Vec2 position;               // canvas units, y up
    Vec2 delta;                  // canvas units since the previous event of the drag
    SceneObject* hit = nullptr;  // the graphic's object under the pointer at this event
};

// Implemented by components that take pointer events; each call returns whether the component handles
// that kind (the search for a handler goes to the parents otherwise).
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual bool HandlesClick() const { return false; }
    virtual bool HandlesDrag() const { return false; }
    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnPointerClick(const PointerEvent&) {}
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
};

enum class Key {
    Backspace,
    Delete,
    Left,
    Right,
    Home,
    End,
    Enter,
    Back,
    Space,
    Digit1,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9
};

// 1-9 for the digit keys, 0 for any other key.
int DigitOf(Key key);

// Implemented by components that take keyboard focus (input fields).
class KeyboardTarget {
public:
    virtual ~KeyboardTarget() = default;
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    virtual void OnTextInput(std::string_view utf8) { (void)utf8; }
    virtual void OnKey(Key key) { (void)key; }
};

class EventSystem {
public:
    static constexpr float DRAG_THRESHOLD = 10;  // pixels
    static constexpr float WHEEL_NOTCH = 120;    // canvas units a wheel notch scrolls

    // The topmost raycast-target graphic at a window pixel, or nullptr.
    static Graphic* Raycast(Vec2 pixel);

    static void PointerDown(Vec2 pixel);
    static void PointerMove(Vec2 pixel);
    static void PointerUp(Vec2 pixel);
    // Down and up at one point.
    static void Tap(Vec2 pixel);
    static bool IsPointerDown();

    // The mouse wheel at a window pixel; `amount` in canvas units, positive moves the content down (shows
    // what is above). The scroll area is the one holding the topmost graphic under the pointer, or else the
    // innermost one under the pointer inside that graphic's object (a full-screen touch area around a list).
    // Whether something scrolled.
    static bool Scroll(Vec2 pixel, float amount);

    static void TextInput(std::string_view utf8);
    // `repeat`: the key is held down (the platform repeats it).
    static void KeyDown(Key key, bool repeat = false);

    // The frame's back key: set by KeyDown(Key::Back), cleared by BeginFrame (the input phase).
    static bool BackPressed();
    static void BeginFrame();
    // A back key for the next frame (scripts and tests that act between frames).
    static void QueueBack();
    // The frame's shortcut keys, in the order pressed (set by KeyDown while no field is selected, cleared by
    // BeginFrame).
    static const std::vector<Key>& KeysPressed();
    // A key for the next frame, as KeyDown would take it then.
    static void QueueKey(Key key);

    static Component* Selected();
    static void Select(Component* target);  // a component that is also a KeyboardTarget, or nullptr

    // Called when the selected field wants the platform's text input (IME) on or off.
    static void SetTextInputListener(std::function<void(bool active)> listener);

    static void Reset();
};

}  // namespace Orvanta::Engine
