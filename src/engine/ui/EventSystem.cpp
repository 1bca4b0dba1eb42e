/*
 * Routes pointer, wheel and key input to components. PointerDown raycasts once and picks two
 * targets from the hit object, one for the click and one for the drag; PointerMove and PointerUp
 * then work with these until the release clears them. Text and keys other than Back go to the
 * selected component, and without one the keys are collected for the frame. All of it shares the
 * single state_ below, so there is one pointer and one selection. BeginFrame has to run before the
 * frame's KeyDown calls because it replaces the collected keys.
 */
#include "engine/ui/EventSystem.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"

namespace Orvanta::Engine {
namespace {

struct State {
    bool down = false;
    bool dragging = false;
    Vec2 pressPixel{};
    Vec2 lastPosition{};
    Handle<Component> press;
    Handle<Component> drag;
    Handle<Component> selected;
    bool back = false;
    bool queuedBack = false;
    std::vector<Key> keys;
    std::vector<Key> queuedKeys;
    std::function<void(bool)> textInput;
};
State state_;

// Walks from the object up to the root and returns the first active component that accepts the
// kind asked for, so an inner handler wins over an outer one. A null object gives nullptr.
Component* FindHandler(SceneObject* object, bool drag) {
    for (SceneObject* o = object; o; o = o->Parent()) {
        for (size_t i = 0; i < o->ComponentCount(); ++i) {
            Component* c = o->ComponentAt(i);
            if (!c || !c->IsActiveAndEnabled()) {
                continue;
            }
            if (auto* h = dynamic_cast<PointerHandler*>(c)) {
                if (drag ? h->HandlesDrag() : h->HandlesClick()) {
                    return c;
                }
            }
        }
    }
    return nullptr;
}

PointerHandler* AsHandler(const Handle<Component>& h) {
    Component* c = h.Get();
    return c && c->IsAlive() ? dynamic_cast<PointerHandler*>(c) : nullptr;
}

// The innermost active scroll area under the pointer among `object`'s descendants: a touch area that holds
// a list (a story view around its history) lets the list be dragged and wheeled where it has no graphic.
ScrollRect* ScrollAreaInside(SceneObject& object, Vec2 pixel) {
    const Vec2 p = Canvas::ScreenToCanvas(pixel);
    ScrollRect* found = nullptr;
    size_t foundDepth = 0;
    for (ScrollRect* candidate : object.GetComponentsInChildren<ScrollRect>()) {
        auto* rect = candidate->GetSceneObject().GetComponent<RectTransform>();
        if (rect == nullptr || !candidate->IsActiveAndEnabled() || !rect->CanvasRect().Contains(p)) {
            continue;
        }
        // Depth counts the objects up to the root, at least 1, so the first match beats the
        // initial 0; between equally deep areas the first one found stays.
        size_t depth = 0;
        for (const SceneObject* o = &candidate->GetSceneObject(); o != nullptr; o = o->Parent()) {
            ++depth;
        }
        if (depth > foundDepth) {
            found = candidate;
            foundDepth = depth;
        }
    }
    return found;
}

PointerEvent MakeEvent(Vec2 pixel, SceneObject* hit) {
    return PointerEvent{pixel, Canvas::ScreenToCanvas(pixel), {}, hit};
}

}  // namespace

Graphic* EventSystem::Raycast(Vec2 pixel) {
    Vec2 p = Canvas::ScreenToCanvas(pixel);
    auto batches = CollectCanvasBatches();
    // Batches and items are stored in drawing order, so the reverse walk meets the topmost graphic
    // first.
    for (auto b = batches.rbegin(); b != batches.rend(); ++b) {
        for (auto it = b->items.rbegin(); it != b->items.rend(); ++it) {
            Graphic* g = it->graphic;
            if (!g->raycastTarget || !g->IsActiveAndEnabled()) {
                continue;
            }
            if (it->hasClip && !it->clip.Contains(p)) {
                continue;
            }
            auto* rt = g->GetRectTransform();
            if (!rt || !rt->CanvasRect().Contains(p)) {
                continue;
            }
            if (!it->blocksRaycasts) {
                continue;
            }
            return g;
        }
    }
    return nullptr;
}

void EventSystem::PointerDown(Vec2 pixel) {
    Graphic* hit = Raycast(pixel);
    SceneObject* object = hit ? &hit->GetSceneObject() : nullptr;
    state_.down = true;
    state_.dragging = false;
    state_.pressPixel = pixel;
    state_.lastPosition = Canvas::ScreenToCanvas(pixel);
    state_.press = FindHandler(object, false);
    // Searched apart from the press, so a button in a list can take the click while the list
    // around it takes the drag.
    state_.drag = FindHandler(object, true);
    if (object != nullptr && state_.drag.Get() == nullptr) {
        state_.drag = ScrollAreaInside(*object, pixel);
    }
    // Only the click target is dropped here; the drag target found above is kept.
    if (object && !CanvasGroup::Interactable(*object)) {
        state_.press.Reset();
    }
    PointerEvent e = MakeEvent(pixel, object);
    if (auto* h = AsHandler(state_.press)) {
        h->OnPointerDown(e);
    }
    // A component that takes both kinds gets one OnPointerDown, not two.
    if (state_.drag.Id() != state_.press.Id()) {
        if (auto* h = AsHandler(state_.drag)) {
            h->OnPointerDown(e);
        }
    }
    // Focus follows the press: an input field keeps it, anything else clears it.
    Component* pressed = state_.press.Get();
    if (!pressed || !dynamic_cast<KeyboardTarget*>(pressed)) {
        Select(nullptr);
    }
}

void EventSystem::PointerMove(Vec2 pixel) {
    if (!state_.down) {
        return;
    }
    Vec2 position = Canvas::ScreenToCanvas(pixel);
    PointerEvent e = MakeEvent(pixel, nullptr);
    e.delta = position - state_.lastPosition;
    if (!state_.dragging && (pixel - state_.pressPixel).Length() > DRAG_THRESHOLD) {
        if (auto* h = AsHandler(state_.drag)) {
            state_.dragging = true;
            // The first drag step covers the whole way from the press point, including moves that
            // stayed below the threshold: after two moves of 6 pixels in one direction, the second
            // starts the drag with a delta worth 12 pixels.
            e.delta = position - Canvas::ScreenToCanvas(state_.pressPixel);
            h->OnBeginDrag(e);
            h->OnDrag(e);
        }
        state_.press.Reset();  // a drag is not a click
    } else if (state_.dragging) {
        if (auto* h = AsHandler(state_.drag)) {
            h->OnDrag(e);
        }
    }
    state_.lastPosition = position;
}

void EventSystem::PointerUp(Vec2 pixel) {
    if (!state_.down) {
        return;
    }
    state_.down = false;
    Graphic* hit = Raycast(pixel);
    SceneObject* object = hit ? &hit->GetSceneObject() : nullptr;
    PointerEvent e = MakeEvent(pixel, object);
    e.delta = e.position - state_.lastPosition;
    if (state_.dragging) {
        if (auto* h = AsHandler(state_.drag)) {
            h->OnEndDrag(e);
        }
    }
    if (auto* h = AsHandler(state_.press)) {
        h->OnPointerUp(e);
        // The search climbs from the graphic under the release, so pressing a button's label and
        // releasing on its icon still reaches the same button and counts as a click.
        if (!state_.dragging && FindHandler(object, false) == state_.press.Get()) {
            h->OnPointerClick(e);
        }
    }
    state_.dragging = false;
    state_.press.Reset();
    state_.drag.Reset();
}

void EventSystem::Tap(Vec2 pixel) {
    PointerDown(pixel);
    PointerUp(pixel);
}

Component* EventSystem::Selected() {
    Component* c = state_.selected.Get();
    return c && c->IsAlive() && c->IsActiveAndEnabled() ? c : nullptr;
}

void EventSystem::Select(Component* target) {
    Component* current = Selected();
    if (current == target) {
        return;
    }
    if (auto* k = dynamic_cast<KeyboardTarget*>(current)) {
        k->OnDeselect();
    }
    // OnDeselect has run by now with the old component still stored; OnSelect below already finds
    // the new one.
    state_.selected = target;
    if (auto* k = dynamic_cast<KeyboardTarget*>(target)) {
        k->OnSelect();
    }
    if (state_.textInput) {
        state_.textInput(target != nullptr);
    }
}

void EventSystem::TextInput(std::string_view utf8) {
    if (auto* k = dynamic_cast<KeyboardTarget*>(Selected())) {
        k->OnTextInput(utf8);
    }
}

int DigitOf(Key key) {
    // Relies on the digit keys being declared in a row: Digit3 is two after Digit1 and gives 3,
    // while Space lies one before it and gives 0.
    const int digit = static_cast<int>(key) - static_cast<int>(Key::Digit1) + 1;
    return digit >= 1 && digit <= 9 ? digit : 0;
}

void EventSystem::KeyDown(Key key, bool repeat) {
    if (key == Key::Back) {
        // Handled before the selection, so a focused field does not receive Back. A repeat leaves
        // the flag as it is, so holding the key does not set it again in later frames.
        state_.back = state_.back || !repeat;
        return;
    }
    if (auto* k = dynamic_cast<KeyboardTarget*>(Selected())) {
        k->OnKey(key);
    } else if (!repeat) {
        state_.keys.push_back(key);
    }
}

const std::vector<Key>& EventSystem::KeysPressed() {
    return state_.keys;
}

void EventSystem::QueueKey(Key key) {
    state_.queuedKeys.push_back(key);
}

bool EventSystem::Scroll(Vec2 pixel, float amount) {
    Graphic* hit = Raycast(pixel);
    if (hit == nullptr || !CanvasGroup::Interactable(hit->GetSceneObject())) {
        return false;
    }
    ScrollRect* scroll = hit->GetSceneObject().GetComponentInParent<ScrollRect>();
    if (scroll == nullptr) {
        scroll = ScrollAreaInside(hit->GetSceneObject(), pixel);
    }
    if (scroll == nullptr) {
        return false;
    }
    scroll->Scroll(amount);
    return true;
}

bool EventSystem::IsPointerDown() {
    return state_.down;
}
bool EventSystem::BackPressed() {
    return state_.back;
}
void EventSystem::BeginFrame() {
    state_.back = state_.queuedBack;
    state_.queuedBack = false;
    state_.keys = std::move(state_.queuedKeys);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    state_.queuedKeys.clear();
}
void EventSystem::QueueBack() {
    state_.queuedBack = true;
}
void EventSystem::SetTextInputListener(std::function<void(bool)> listener) {
    state_.textInput = std::move(listener);
}

void EventSystem::Reset() {
    // The listener is carried over, so it need not be set again after a reset; everything else
    // starts afresh, and the selected component gets no OnDeselect.
    auto listener = std::move(state_.textInput);
    state_ = State{};
    state_.textInput = std::move(listener);
}

}  // namespace Orvanta::Engine
