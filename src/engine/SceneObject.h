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

#include <memory>
#include <string>
#include <string_view>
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
        for (const auto& c : components_) {
            if (auto* t = dynamic_cast<T*>(c.get()); t && IsUsable(*c)) {
                return t;
            }
        }
        return nullptr;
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

    std::string name_;
    std::string tag_;
    bool activeSelf_ = true;
    SceneObject* parent_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace Orvanta::Engine
