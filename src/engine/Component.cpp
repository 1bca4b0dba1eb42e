/*
 * Keeps a component's enabled state in step with the world and folds a subtree into a stamp that
 * can be compared between frames.
 */
#include "engine/Component.h"

#include "engine/WorldState.h"

namespace Orvanta::Engine {

Component::Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

Component::~Component() = default;

void Component::Update() {
    noUpdate_ = true;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (object_) {
        object_->MarkLayoutChanged();
        WorldState::SyncComponent(*this);
    }
}

void StampSubtree(const SceneObject& root, Stamp& stamp, void (Component::*inputs)(Stamp&) const) {
    stamp.Add(root.Id());
    stamp.Add(uint64_t{root.ActiveSelf()} | (uint64_t{root.IsPendingDestroy()} << 1));
    // The flags are stamped before this return, so hiding an object changes the stamp, while later
    // changes beneath it do not.
    if (!root.ActiveSelf() || root.IsPendingDestroy()) {
        return;
    }
    for (size_t i = 0; i < root.ComponentCount(); ++i) {
        const Component* c = root.ComponentAt(i);
        stamp.Add(c->Id());
        stamp.Add(uint64_t{c->Enabled()} | uint64_t{c->IsActiveAndEnabled()} << 1);
        (c->*inputs)(stamp);
    }
    // The count separates shapes that list the same ids in the same order, such as a grandchild
    // and a second child.
    stamp.Add(uint64_t{root.ChildCount()});
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        StampSubtree(*root.Child(i), stamp, inputs);
    }
}

}  // namespace Orvanta::Engine
