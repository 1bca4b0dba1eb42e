#pragma once
// Managers created on first use: `Singleton<AssetCache>::Instance()` returns the one AssetCache component,
// creating on first access a root object named "_" + the class name ("_AssetCache") that holds it.
//
// Lifetime: the object lives until it is destroyed or World::Reset() frees everything; the next Instance()
// after that creates a fresh one. `Existing()` never creates. T must be a default-constructible Component.

#include <string>

#include "engine/Component.h"
#include "engine/World.h"

namespace Orvanta::Engine {

template <class T>
class Singleton {
public:
    static T& Instance() {
        if (T* existing = Existing()) {
            return *existing;
        }
        SceneObject* object = World::CreateObject(ObjectName());
        T* created = object->AddComponent<T>();
        handle_ = created;
        return *created;
    }
    // The instance when it exists (and is not being destroyed), else nullptr.
    static T* Existing() {
        if (handle_.IsAlive()) {
            return handle_.Get();
        }
        return nullptr;
    }
    static std::string ObjectName() { return "_" + ShortTypeName(typeid(T)); }

private:
    static inline Handle<T> handle_;
};

}  // namespace Orvanta::Engine
