#pragma once
// The single registered instance of a component class placed in the main scene (screens, the message
// box, the loading panel): the first one created registers; a later one destroys its own object.

#include <typeinfo>

#include "engine/Component.h"
#include "engine/World.h"
#include "json/Log.h"

namespace Orvanta::UI {

enum class OnRegister { StayActive, Deactivate };

template <class T>
class SingleInstance {
public:
    // The registered instance while it exists and is not being destroyed.
    static T* Instance() { return handle_.IsAlive() ? handle_.Get() : nullptr; }
    // Call from the component's Awake. Returns false (and destroys the object) when another instance is
    // registered already.
    static bool Register(T* component, OnRegister then = OnRegister::StayActive) {
        if (T* existing = Instance(); existing && existing != component) {
            Log::Warning("A second {} was created; it destroys itself", Engine::ShortTypeName(typeid(T)));
            Engine::World::Destroy(&component->GetSceneObject());
            return false;
        }
        handle_ = component;
        if (then == OnRegister::Deactivate) {
            component->GetSceneObject().SetActive(false);
        }
        return true;
    }

private:
    static inline Engine::Handle<T> handle_;
};

}  // namespace Orvanta::UI
