#include "engine/Component.h"

#include "engine/WorldState.h"

namespace Orvanta::Engine {

Component::Component(const Component& other) : Object(other), enabled_(other.enabled_) {}

Component::~Component() = default;

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    if (object_) {
        WorldState::SyncComponent(*this);
    }
}

}  // namespace Orvanta::Engine
