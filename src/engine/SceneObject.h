#pragma once
// A node of the scene tree: a name, an active flag, a tag, components and children.
//
// Ownership: the world owns the root objects, every object owns its children and its components
// (std::unique_ptr); the parent pointer is a raw back pointer. Objects are created through
// `World::CreateObject` / `SceneObject::CreateChild` / `World::Instantiate` and freed only by
// `World::Destroy` (at the end of the frame) or `World::DestroyImmediate`. Never delete one yourself.
//
// Activity: `ActiveSelf()` is the object's own flag; `ActiveInHierarchy()` is true when the object and all
// its ancestors are active. Components receive OnEnable/OnDisable as that changes (see Component.h).
//
// Look-up: `Find("Panel/Ok")` walks children by name from this object ("..": the parent); objects flagged
// for destruction are never found. Names need not be unique: the first match in child order wins.
//
// The tree may be changed from any callback: the world walks snapshots, never live child lists.

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/Object.h"

namespace Orvanta::Engine {

class Component;

enum class Inactive { Exclude, Include };

class SceneObject final : public Object {
public:
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    // "Canvas/Panel/Ok": names from the root down to this object.
    std::string Path() const;

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);

    // --- hierarchy ---
    SceneObject* Parent() const { return parent_; }
    SceneObject* Root();
    size_t ChildCount() const { return children_.size(); }
    SceneObject* Child(size_t index) const;
    // The position among the parent's children (or among the roots).
    int SiblingIndex() const;
    void SetSiblingIndex(int index);  // clamped; negative or past the end: last
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(-1); }

    // --- marks for the layout pass ---
    // What changed since the layout pass last went through this object: its own layout inputs
    // (LAYOUT_SELF: a size, a text, a setting, its components), everything under it (LAYOUT_SUBTREE: it
    // is new here or active again; its parent is then marked LAYOUT_SELF too), or something further down
    // (LAYOUT_BELOW). Marking an object marks every ancestor LAYOUT_BELOW and changes their layout
    // versions, so the pass finds each change by following marks down from a canvas;
    // an object with no mark has nothing new in its subtree.
    static constexpr uint8_t LAYOUT_SELF = 1;
    static constexpr uint8_t LAYOUT_SUBTREE = 2;
    static constexpr uint8_t LAYOUT_BELOW = 4;
    void MarkLayoutChanged(uint8_t mark = LAYOUT_SELF);
    uint8_t LayoutMarks() const { return layoutMarks_; }
    // Changes with every mark of this object or of anything below it (what the pass learnt of the object's
    // size holds while this is the same).
    uint32_t LayoutVersion() const { return layoutVersion_; }
    // Drops what the pass measured of this object without laying anything out (a change that nothing
    // measures now, which must not come back from memory once something does).
    void ForgetLayoutMeasure() { ++layoutVersion_; }
    // For the layout pass: this object is laid out (its marks are spent), or it is left out with all it
    // holds (an inactive subtree: its marks are spent as well; it is marked again when it comes back).
    void ClearLayoutMarks() { layoutMarks_ = 0; }
    void ClearLayoutMarksBelow();
    // Moves this object (with its subtree) under `parent` (nullptr: a root) at `siblingIndex` (-1: last).
    // Making an object a child of itself or of its own descendant is refused (logged, returns false).
    bool SetParent(SceneObject* parent, int siblingIndex = -1);
    bool IsChildOf(const SceneObject* ancestor) const;  // true for the object itself too
    SceneObject* CreateChild(std::string name);

    SceneObject* Find(std::string_view path);
    SceneObject* FindChild(std::string_view name) const;  // direct child by name

    // --- components ---
    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        const ComponentShape::Slot slot = shape_->Find<T>(*this);
        if (slot.index == ComponentShape::NONE) {
            return nullptr;
        }
        Component* first = components_[slot.index].get();
        if (IsUsable(*first)) {
            return static_cast<T*>(slot.convert(first));
        }
        // The first one is being destroyed: look further along.
        for (size_t i = slot.index + 1; i < components_.size(); ++i) {
            if (auto* t = dynamic_cast<T*>(components_[i].get()); t && IsUsable(*components_[i])) {
                return t;
            }
        }
        return nullptr;
    }
    // The index of the first component that is a T (flagged for destruction or not, enabled or not), or
    // ComponentCount() when there is none.
    template <class T>
    size_t FirstComponentIndex() const {
        const size_t index = shape_->Find<T>(*this).index;
        return index == ComponentShape::NONE ? components_.size() : index;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && IsUsable(*c)) {
                out.push_back(t);
            }
        }
        return out;
    }
    // This object first, then its ancestors. With Inactive::Exclude only objects active in the hierarchy
    // are searched.
    template <class T>
    T* GetComponentInParent(Inactive inactive = Inactive::Exclude) {
        for (SceneObject* o = this; o; o = o->parent_) {
            if (inactive == Inactive::Include || o->ActiveInHierarchy()) {
                if (T* t = o->GetComponent<T>()) {
                    return t;
                }
            }
        }
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(Inactive inactive = Inactive::Exclude) {
        T* found = nullptr;
        Walk(inactive, [&](SceneObject& o) {
            found = o.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    // This object and all descendants, depth first in child order.
    template <class T>
    std::vector<T*> GetComponentsInChildren(Inactive inactive = Inactive::Exclude) {
        std::vector<T*> out;
        Walk(inactive, [&](SceneObject& o) {
            for (T* t : o.GetComponents<T>()) {
                out.push_back(t);
            }
            return true;
        });
        return out;
    }
    size_t ComponentCount() const { return components_.size(); }
    Component* ComponentAt(size_t index) const;

    // Visits this object and its descendants depth first (pre-order) until `visit` returns false. Skips
    // objects flagged for destruction, and with Inactive::Exclude subtrees that are inactive. The visitor
    // must not change the tree (collect first, act afterwards).
    template <class Fn>
    bool Walk(Inactive inactive, Fn&& visit) {
        if (IsPendingDestroy() || (inactive == Inactive::Exclude && !activeSelf_)) {
            return true;
        }
        if (inactive == Inactive::Exclude && parent_ && !parent_->ActiveInHierarchy()) {
            return true;
        }
        return WalkFrom(inactive, visit);
    }

private:
    friend class World;
    friend struct WorldImpl;
    friend class Component;
    SceneObject(std::string name, SceneObject* parent);

    void Attach(std::unique_ptr<Component> component);
    static bool IsUsable(const Component& c);
    std::vector<std::unique_ptr<SceneObject>>& SiblingList();

    template <class Fn>
    bool WalkFrom(Inactive inactive, Fn& visit) {
        if (!visit(*this)) {
            return false;
        }
        for (size_t i = 0; i < children_.size(); ++i) {
            SceneObject& child = *children_[i];
            if (child.IsPendingDestroy() || (inactive == Inactive::Exclude && !child.activeSelf_)) {
                continue;
            }
            if (!child.WalkFrom(inactive, visit)) {
                return false;
            }
        }
        return true;
    }

    // Look-ups by type without a dynamic_cast each time. Objects whose components have the same dynamic
    // types in the same order share one shape (every copy of a template, every bubble of a list); the shape
    // remembers, for each type asked for, which component is the first one of that type. A component added
    // or removed moves the object to another shape.
    class ComponentShape {
    public:
        static constexpr size_t NONE = static_cast<size_t>(-1);
        struct Slot {
            const void* key = nullptr;
            size_t index = NONE;  // the first component converting to the type, NONE: none does
            void* (*convert)(Component*) = nullptr;
        };

        static const ComponentShape* Empty();
        const ComponentShape* With(const std::type_info& type) const;

        template <class T>
        Slot Find(const SceneObject& object) const {
            const void* key = &typeKey_<T>;
            for (const Slot& slot : slots_) {
                if (slot.key == key) {
                    return slot;
                }
            }
            // Asked for the first time in this shape: what holds for this object holds for all of it.
            assert(object.components_.size() == size_);
            Slot slot{key, NONE, &Convert<T>};
            for (size_t i = 0; i < object.components_.size(); ++i) {
                if (dynamic_cast<T*>(object.components_[i].get()) != nullptr) {
                    slot.index = i;
                    break;
                }
            }
            slots_.push_back(slot);
            return slot;
        }

    private:
        ComponentShape() = default;
        template <class T>
        static inline const char typeKey_ = 0;
        // Only called on a component whose dynamic type is known to convert to T.
        template <class T>
        static void* Convert(Component* component) {
            using Plain = std::remove_const_t<T>;
            if constexpr (requires(Component * c) { static_cast<Plain*>(c); }) {
                return static_cast<Plain*>(component);
            } else {
                return const_cast<Plain*>(dynamic_cast<T*>(component));
            }
        }

        size_t size_ = 0;
        mutable std::vector<Slot> slots_;
        mutable std::vector<std::pair<const std::type_info*, const ComponentShape*>> next_;
    };
    // The shape of the current components (after any change of `components_`).
    void Reshape();

    std::string name_;
    std::string tag_;
    bool activeSelf_ = true;
    uint8_t layoutMarks_ = LAYOUT_SUBTREE;
    uint32_t layoutVersion_ = 0;
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    const ComponentShape* shape_ = ComponentShape::Empty();
};

}  // namespace Orvanta::Engine
