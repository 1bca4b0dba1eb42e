#pragma once
// Behaviour attached to a scene object.
//
// Lifecycle (all on the main thread, each hook at most as listed):
//   Awake       once, the first time the object is active in the hierarchy with this component attached
//               (at AddComponent / Instantiate when it already is, otherwise at activation).
//   OnEnable    after Awake, and each time the component becomes enabled while its object is active in the
//               hierarchy (SetEnabled(true), the object or an ancestor activated, re-parented under an
//               active parent).
//   Start       once, in the update phase of the frame in which the component is first found enabled and
//               active, before its first Update.
//   Update      every frame while enabled and active in the hierarchy.
//   OnDisable   when it stops being enabled-and-active, and before OnDestroy.
//   OnDestroy   when the component or its object is freed (end of frame after Destroy), if Awake ran.
//   OnApplicationPause(bool), OnApplicationFocus(bool): for enabled and active components when the
//               platform reports it (World::SetApplicationPaused / SetApplicationFocus).
// An exception escaping a hook is logged and the world carries on.
//
// Copies (`World::Instantiate`): every component implements Clone(), most simply by deriving from
// `Cloneable<MyComponent>` (or `Cloneable<MyComponent, MyBase>`) which copy-constructs. Fields that refer
// to other objects or components must be `Handle<T>`s (never raw pointers) and must be listed in
// VisitReferences(); handles that point into the copied subtree are then remapped to the copies, handles
// that point outside it are kept. Raw pointers and other state copy as the copy constructor copies them.

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/SceneObject.h"

namespace Orvanta::Engine {

// Sees every object reference of a component (see Component::VisitReferences).
class ReferenceVisitor {
public:
    virtual ~ReferenceVisitor() = default;

    template <class T>
    void operator()(Handle<T>& handle) {
        Visit(handle.id_);
    }
    template <class T>
    void operator()(std::vector<Handle<T>>& handles) {
        for (auto& h : handles) {
            Visit(h.id_);
        }
    }

protected:
    virtual void Visit(ObjectId& id) = 0;
};

// A running 64-bit fingerprint of the values added to it, in order.
class Stamp {
public:
    void Add(uint64_t value) {
        uint64_t x = hash_ ^ (value + 0x9E3779B97F4A7C15ULL + (hash_ << 6) + (hash_ >> 2));
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
        hash_ = x ^ (x >> 31);
    }
    void Add(float value) { Add(uint64_t{std::bit_cast<uint32_t>(value)}); }
    void Add(ObjectId id) { Add((uint64_t{id.generation} << 32) | id.index); }
    void Add(const void* pointer) { Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer))); }
    uint64_t Value() const { return hash_; }

private:
    uint64_t hash_ = 0x84222325CBF29CE4ULL;
};

class Component : public Object {
public:
    Component() = default;
    // Copies only the enabled flag; the copy is detached and has run no lifecycle hook.
    Component(const Component& other);
    Component& operator=(const Component&) = delete;
    ~Component() override;

    // The object this component is attached to (always set once AddComponent returned).
    SceneObject& GetSceneObject() const { return *object_; }
    // The object, or null while the component is not on one yet.
    SceneObject* MaybeSceneObject() const { return object_; }
    const std::string& Name() const { return object_->Name(); }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // OnEnable has run and OnDisable has not run since: enabled, awake and active in the hierarchy.
    bool IsActiveAndEnabled() const { return on_; }

    template <class T>
    T* GetComponent() const {
        return object_->GetComponent<T>();
    }

    // A detached copy of this component (same dynamic type) for Instantiate.
    virtual std::unique_ptr<Component> Clone() const = 0;
    // Lists every Handle field: `visit(target_); visit(items_);`. Base classes' references included.
    virtual void VisitReferences(ReferenceVisitor& visit) { (void)visit; }
    // Adds every value of this component that changes what the frame shows (most components: none). The
    // backend builds no frame while the stamp of the whole world is the one of the frame on screen, so a
    // component that draws, or that places, colours or hides what others draw, lists all of it here.
    virtual void StampDrawInputs(Stamp& stamp) const { (void)stamp; }

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // Components without an Update of their own leave the frame's update list after their first frame.
    virtual void Update();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool paused) { (void)paused; }
    virtual void OnApplicationFocus(bool focused) { (void)focused; }

private:
    friend class World;
    friend struct WorldImpl;
    friend class SceneObject;
    friend struct WorldAccess;

    SceneObject* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool on_ = false;
    bool started_ = false;
    bool noUpdate_ = false;  // set by the base Update: this type has no Update of its own
};

// Adds `root`'s subtree to `stamp`: its shape (objects and components by id, in order), its active, enabled
// and pending-destruction flags, and `inputs` of every component of an active object.
void StampSubtree(const SceneObject& root, Stamp& stamp, void (Component::*inputs)(Stamp&) const);

// Gives a component its Clone() by copy construction: `class Fader : public Cloneable<Fader> { ... };`
// For a deeper hierarchy: `class BookScreen : public Cloneable<BookScreen, ScreenBase> { ... };`
template <class Derived, class Base = Component>
class Cloneable : public Base {
public:
    using Base::Base;
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace Orvanta::Engine
