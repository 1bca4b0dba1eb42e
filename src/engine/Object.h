#pragma once
// Identity of everything that lives in the world: scene objects and their components both derive from
// `Object`. Every object gets an `ObjectId` (a slot index and a generation) when it is constructed; the
// slot's generation changes when the object is freed, so an id taken before can never reach a later object
// that reuses the slot (Box2D / Godot style).
//
// `Handle<T>` is the weak, checked reference that anything asynchronous must hold instead of a raw pointer:
// `Get()` returns nullptr once the object has been freed. Handles are also the way one component refers to
// another object or component: `Instantiate` remaps handles that point into the copied subtree (see
// Component::VisitReferences).
//
// Lifetime: an object flagged for destruction (`World::Destroy`) stays reachable through its handles until
// the end of the frame, but `IsAlive()` turns false at once, and all asynchronous work it owns (tasks,
// timed calls, tweens) has already ended. Main thread only.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace Orvanta::Engine {

struct ObjectId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0: no object

    bool IsNone() const { return generation == 0; }
    friend bool operator==(const ObjectId&, const ObjectId&) = default;
    // NOLINTNEXTLINE(modernize-use-nullptr): the check misreads the comparison a defaulted <=> synthesizes
    friend auto operator<=>(const ObjectId&, const ObjectId&) = default;
};

struct ObjectIdHash {
    size_t operator()(const ObjectId& id) const noexcept {
        return std::hash<uint64_t>{}((uint64_t{id.generation} << 32) | id.index);
    }
};

class Object {
public:
    Object();
    // A copy is a new object with a new id (used by component cloning); nothing of the identity is copied.
    Object(const Object& other);
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    ObjectId Id() const { return id_; }
    // False once the object is flagged for destruction or freed.
    bool IsAlive() const { return !pendingDestroy_; }
    bool IsPendingDestroy() const { return pendingDestroy_; }

    // The object that an id names, or nullptr when it was freed (or never existed). Inline: every handle
    // read comes here.
    static Object* Resolve(ObjectId id) {
        if (id.generation == 0 || id.index >= slotCount_) {
            return nullptr;
        }
        const Slot& slot = slotData_[id.index];
        return slot.generation == id.generation ? slot.object : nullptr;
    }
    // Whether `id` names an object that exists and is not flagged for destruction.
    static bool IsAliveId(ObjectId id) {
        const Object* o = Resolve(id);
        return o && !o->pendingDestroy_;
    }

private:
    friend class World;
    friend struct WorldAccess;
    friend struct SlotTable;

    struct Slot {
        Object* object = nullptr;
        uint32_t generation = 1;
    };
    // The id table as Resolve reads it (kept by Object.cpp whenever the table grows).
    static const Slot* slotData_;
    static size_t slotCount_;

    ObjectId id_;
    bool pendingDestroy_ = false;
    // Set when a task, timed call or tween was started with this object as owner, so destruction only
    // searches the schedulers for objects that ever owned something.
    bool ownsAsyncWork_ = false;
};

// The class name without namespaces or template arguments ("Orvanta::Content::AssetCache" -> "AssetCache").
std::string ShortTypeName(const std::type_info& type);

// A weak, generation-checked reference to an object of type T (an Object subclass).
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
    Handle(T* object) : id_(object ? static_cast<const Object*>(object)->Id() : ObjectId{}) {}  // NOLINT
    // A handle to a derived type converts to a handle to its base.
    template <class U>
    requires std::is_base_of_v<T, U> Handle(const Handle<U>& other)
        : id_(other.Id()) {}  // NOLINT(google-explicit-constructor)

    // The object, or nullptr when it was freed. An object flagged for destruction is still returned until
    // the end of the frame; test IsAlive() where that matters.
    T* Get() const {
        Object* o = Object::Resolve(id_);
        return o ? static_cast<T*>(o) : nullptr;
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // Exists and is not flagged for destruction.
    bool IsAlive() const { return Object::IsAliveId(id_); }

    ObjectId Id() const { return id_; }
    void Reset() { id_ = {}; }

    friend bool operator==(const Handle& a, const Handle& b) { return a.id_ == b.id_; }

private:
    friend class ReferenceVisitor;
    ObjectId id_;
};

}  // namespace Orvanta::Engine
