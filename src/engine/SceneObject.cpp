/*
 * Keeps the scene tree consistent while nodes are moved, activated, searched and freed. Roots and
 * children go through the same owning-list code, because SiblingList picks the list that holds an
 * object from its parent pointer. Moves hand ownership from one list to the other, then report the
 * new order, mark layout and refresh activation. Layout marks climb from a changed object to its
 * ancestors and are cleared on the way down. Each object also points to a shared shape for its
 * sequence of component types, which must match its component list whenever the typed look-ups
 * run.
 */
#include "engine/SceneObject.h"

#include <algorithm>
#include <typeinfo>

#include "engine/Component.h"
#include "engine/WorldState.h"
#include "json/Log.h"

namespace Orvanta::Engine {

namespace WorldState {
std::vector<std::unique_ptr<SceneObject>>& Roots();
}

SceneObject::SceneObject(std::string name, SceneObject* parent) : name_(std::move(name)), parent_(parent) {}

SceneObject::~SceneObject() {
    // Components first (they may still look at their object's children), then the subtree. A component
    // being freed finds none of its siblings, never one already freed.
    std::vector<std::unique_ptr<Component>> components = std::move(components_);
    components_.clear();
    // With components_ empty this falls back to the empty shape, so a typed look-up made while a
    // component is freed gets no slot instead of an index into an emptied vector.
    Reshape();
    components.clear();
    // Cleared in the body because each child's destructor still marks its ancestors through
    // parent_, so this object must be usable until the last child is gone.
    children_.clear();
}

std::string SceneObject::Path() const {
    std::string path = name_;
    // Names are put in front while climbing: "Ok", then "Panel/Ok", then "Canvas/Panel/Ok".
    for (const SceneObject* p = parent_; p; p = p->parent_) {
        path.insert(0, p->name_ + "/");
    }
    return path;
}

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (!o->activeSelf_) {
            return false;
        }
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    activeSelf_ = active;
    MarkLayoutChanged(LAYOUT_SUBTREE);
    WorldState::RefreshActivation(*this);
}

// Marking an object LAYOUT_SUBTREE leaves its parent with LAYOUT_SELF and LAYOUT_BELOW (1 | 4 = 5)
// and its grandparent with LAYOUT_BELOW (4).
void SceneObject::MarkLayoutChanged(uint8_t mark) {
    layoutMarks_ |= mark;
    ++layoutVersion_;
    // An object new in its place or shown again changes how its parent arranges its children.
    if (parent_ && (mark & LAYOUT_SUBTREE) != 0) {
        parent_->layoutMarks_ |= LAYOUT_SELF;
    }
    // Every ancestor: what was measured of any of them may have depended on this object.
    for (SceneObject* p = parent_; p; p = p->parent_) {
        p->layoutMarks_ |= LAYOUT_BELOW;
        ++p->layoutVersion_;
    }
}

void SceneObject::ClearLayoutMarksBelow() {
    // Read before the marks are reset, since it decides whether the children are visited at all.
    const bool below = (layoutMarks_ & LAYOUT_BELOW) != 0;
    layoutMarks_ = 0;
    if (below) {
        for (const auto& child : children_) {
            child->ClearLayoutMarksBelow();
        }
    }
}

SceneObject* SceneObject::Root() {
    SceneObject* o = this;
    while (o->parent_) {
        o = o->parent_;
    }
    return o;
}

SceneObject* SceneObject::Child(size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

std::vector<std::unique_ptr<SceneObject>>& SceneObject::SiblingList() {
    // The answer follows parent_, so SetParent has to ask once before changing that pointer and
    // once after.
    return parent_ ? parent_->children_ : WorldState::Roots();
}

int SceneObject::SiblingIndex() const {
    auto& list = const_cast<SceneObject*>(this)->SiblingList();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void SceneObject::SetSiblingIndex(int index) {
    auto& list = SiblingList();
    int current = SiblingIndex();
    if (current < 0) {
        return;
    }
    int last = static_cast<int>(list.size()) - 1;
    // With four siblings last is 3, so -1 and 9 both become 3 while 2 stays 2.
    int target = index < 0 || index > last ? last : index;
    if (target == current) {
        return;
    }
    // The pointer is taken out before the erase, which would otherwise free the object. The target
    // counts positions after the removal: moving A to 2 in A B C D gives B C D, then B C A D.
    auto self = std::move(list[static_cast<size_t>(current)]);
    list.erase(list.begin() + current);
    list.insert(list.begin() + target, std::move(self));
    WorldState::TreeOrderChanged();
    if (parent_) {
        parent_->MarkLayoutChanged();
    }
}

bool SceneObject::IsChildOf(const SceneObject* ancestor) const {
    for (const SceneObject* o = this; o; o = o->parent_) {
        if (o == ancestor) {
            return true;
        }
    }
    return false;
}

bool SceneObject::SetParent(SceneObject* parent, int siblingIndex) {
    // IsChildOf also accepts the object itself, so this one test refuses both a descendant and the
    // object as its own parent.
    if (parent && parent->IsChildOf(this)) {
        Log::Error("Cannot move '{}' under '{}': it would become its own descendant", Path(), parent->Path());
        return false;
    }
    // Under the same parent only the order can change, and the default index of -1 moves the
    // object to the end.
    if (parent == parent_) {
        SetSiblingIndex(siblingIndex);
        return true;
    }
    auto& from = SiblingList();
    auto it = std::find_if(from.begin(), from.end(), [this](const auto& p) { return p.get() == this; });
    if (it == from.end()) {
        return false;
    }
    std::unique_ptr<SceneObject> self = std::move(*it);
    from.erase(it);
    // The old parent is marked while it is still known here; the later mark on this object climbs
    // through the new ancestors only.
    if (parent_) {
        parent_->MarkLayoutChanged();
    }
    parent_ = parent;
    auto& to = SiblingList();
    // The index is checked against the new list. An index equal to its size is valid and appends,
    // so in a list of three both 3 and -1 append.
    size_t at = siblingIndex < 0 || static_cast<size_t>(siblingIndex) > to.size()
                    ? to.size()
                    : static_cast<size_t>(siblingIndex);
    to.insert(to.begin() + static_cast<std::ptrdiff_t>(at), std::move(self));
    WorldState::TreeOrderChanged();
    MarkLayoutChanged(LAYOUT_SUBTREE);
    // An object moved under a parent that is about to be destroyed shares its fate, so the whole
    // moved subtree is flagged too.
    if (parent && parent->IsPendingDestroy() && !IsPendingDestroy()) {
        WorldState::MarkSubtreeForDestroy(*this);
    }
    WorldState::RefreshActivation(*this);
    return true;
}

SceneObject* SceneObject::CreateChild(std::string name) {
    return World::CreateObject(std::move(name), this);
}

SceneObject* SceneObject::FindChild(std::string_view name) const {
    for (const auto& c : children_) {
        if (!c->IsPendingDestroy() && c->name_ == name) {
            return c.get();
        }
    }
    return nullptr;
}

// Consumes one segment per turn; empty segments and "." stay where they are, so "Panel//Ok" equals
// "Panel/Ok" and an empty path yields this object. Going ".." from a root gives null and ends the
// loop.
SceneObject* SceneObject::Find(std::string_view path) {
    SceneObject* at = this;
    while (at && !path.empty()) {
        size_t slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (segment.empty() || segment == ".") {
            continue;
        }
        at = segment == ".." ? at->parent_ : at->FindChild(segment);
    }
    // FindChild already skips flagged objects, but the start object and those reached by ".." are
    // checked only here.
    return at && !at->IsPendingDestroy() ? at : nullptr;
}

// Shapes are never freed: there are as many as distinct sequences of component types, a handful per kind of
// object the game builds.
const SceneObject::ComponentShape* SceneObject::ComponentShape::Empty() {
    static const ComponentShape* empty = new ComponentShape();
    return empty;
}

// Follows the step for one more type, creating it on first use. The same types in the same order
// thus end at the same pointer, while A then B and B then A give two shapes.
const SceneObject::ComponentShape* SceneObject::ComponentShape::With(const std::type_info& type) const {
    for (const auto& [t, shape] : next_) {
        if (*t == type) {
            return shape;
        }
    }
    auto* shape = new ComponentShape();
    shape->size_ = size_ + 1;
    next_.emplace_back(&type, shape);
    return shape;
}

// Rebuilt from the empty shape because With can only append a type, not take one out of the
// middle.
void SceneObject::Reshape() {
    const ComponentShape* shape = ComponentShape::Empty();
    for (const auto& c : components_) {
        shape = shape->With(typeid(*c));
    }
    shape_ = shape;
    MarkLayoutChanged();
}

Component* SceneObject::ComponentAt(size_t index) const {
    return index < components_.size() ? components_[index].get() : nullptr;
}

bool SceneObject::IsUsable(const Component& c) {
    return !c.IsPendingDestroy();
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    c.object_ = this;
    // The reference c stays valid, as only the owning pointer moves. The shape is then extended by
    // one step, because Find expects the shape's size to equal the component count.
    components_.push_back(std::move(component));
    shape_ = shape_->With(typeid(c));
    // A component added to an object already flagged for destruction gets the flag as well and is
    // not synced.
    if (IsPendingDestroy()) {
        WorldAccess::SetPendingDestroy(c);
        return;
    }
    WorldState::SyncComponent(c);
}

}  // namespace Orvanta::Engine
