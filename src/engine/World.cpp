/*
 * Keeps the scene tree and runs it one frame at a time. All of it works on one shared State: the
 * root objects, the clock, the phase hooks, the queue of objects to destroy and the cached list of
 * components to update. Tick advances the clock, then takes hooks, scheduler work, tweens,
 * component updates and destruction through a fixed order of phases. Changes to the tree or to
 * activation go through Sync, which decides when a component gets Awake, OnEnable and OnDisable,
 * while Start is left to the update phase. Destroy marks a subtree at once but frees it in the
 * Destruction phase, so code that runs component hooks holds handles and resolves them again after
 * each call.
 */
#include "engine/World.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <typeinfo>
#include <unordered_set>

#include "engine/WorldState.h"
#include "json/Log.h"

namespace Orvanta::Engine {

namespace {

struct Hook {
    HookId id;
    Phase phase;
    std::function<void()> call;
};

struct State {
    std::vector<std::unique_ptr<SceneObject>> roots;
    Clock clock;
    Phase phase = Phase::None;
    std::vector<Hook> hooks;
    HookId nextHook = 1;
    // Ids rather than pointers: an entry whose object was freed in the meantime, with its parent
    // or by DestroyImmediate, resolves to nothing and is skipped.
    std::vector<ObjectId> pendingDestroy;
    bool ticking = false;
    // Batches nest; components are held back while this is above zero.
    int batchDepth = 0;
    std::vector<Handle<Component>> heldBack;  // components touched during an activation batch
    // The same components as in heldBack: the set finds repeats, the vector keeps the order of the
    // first touch.
    std::unordered_set<ObjectId, ObjectIdHash> heldBackIds;
    // The components the update phase calls, in the order of the tree: kept from frame to frame and
    // collected again only after a component came on or the tree's order changed (a component that goes
    // off, goes or turns out to have no Update of its own just leaves it).
    std::vector<Handle<Component>> updateList;
    bool updateListStale = true;
    // Scratch copy of the hooks of the phase being run, kept here so that its storage is reused
    // from phase to phase.
    std::vector<Hook> phaseHooks;
};

// Never destroyed: objects freed during static destruction would reach schedulers already gone.
State& S() {
    static State* state = new State();
    return *state;
}

// Runs one component hook and turns an exception into a log line, so a failing component does not
// stop the rest of the frame. Callers set the state flags (on_, awoken_, started_) before the
// call, so a hook that threw counts as run and is not repeated.
template <class Fn>
void Guarded(const Component& c, const char* hook, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Log::Error("{}.{} on '{}' failed: {}", ShortTypeName(typeid(c)), hook, c.GetSceneObject().Path(),
                   e.what());
    } catch (...) {
        Log::Error("{}.{} on '{}' failed", ShortTypeName(typeid(c)), hook, c.GetSceneObject().Path());
    }
}

// Depth first, an object's own components before those of its children, and whether active or not.
// Handles, because the callers run hooks while they walk the result.
void CollectComponents(SceneObject& root, std::vector<Handle<Component>>& out) {
    for (size_t i = 0; i < root.ComponentCount(); ++i) {
        out.emplace_back(root.ComponentAt(i));
    }
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        CollectComponents(*root.Child(i), out);
    }
}

void CollectObjects(SceneObject& root, std::vector<Object*>& out) {
    out.push_back(&root);
    for (size_t i = 0; i < root.ComponentCount(); ++i) {
        out.push_back(root.ComponentAt(i));
    }
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        CollectObjects(*root.Child(i), out);
    }
}

// Flags `objects` for destruction, then ends the work all of them own in one pass.
void MarkForDestroy(const std::vector<Object*>& objects) {
    OwnerSet owners;
    for (Object* o : objects) {
        // Work of an object that is already flagged was ended when it was flagged.
        if (o->IsPendingDestroy()) {
            continue;
        }
        WorldAccess::SetPendingDestroy(*o);
        if (WorldAccess::OwnsAsyncWork(*o)) {
            owners.insert(o->Id());
        }
    }
    WorldState::EndOwnedWork(owners);
}

std::vector<std::unique_ptr<SceneObject>>& SiblingsOf(SceneObject* parent);

// A negative or too large index appends. With three siblings, 1 inserts before the second, while
// 3, 7 and -1 all give position 3, the end. The object's parent pointer is not touched here and
// must already be set.
void Insert(std::unique_ptr<SceneObject> object, SceneObject* parent, int siblingIndex) {
    auto& list = SiblingsOf(parent);
    size_t at = siblingIndex < 0 || static_cast<size_t>(siblingIndex) > list.size()
                    ? list.size()
                    : static_cast<size_t>(siblingIndex);
    // Taken before the move, which leaves `object` empty.
    SceneObject& inserted = *object;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(object));
    WorldState::TreeOrderChanged();
    inserted.MarkLayoutChanged(SceneObject::LAYOUT_SUBTREE);
}

}  // namespace

// The world's half of the object model; SceneObject and Component are friends of World.
struct WorldImpl {
    // The root list stands in for the children of a null parent, so roots need no separate code
    // for inserting and freeing.
    static std::vector<std::unique_ptr<SceneObject>>& Children(SceneObject* parent) {
        return parent ? parent->children_ : S().roots;
    }
    static std::unique_ptr<SceneObject> NewObject(std::string name, SceneObject* parent) {
        return std::unique_ptr<SceneObject>(new SceneObject(std::move(name), parent));
    }
    static void SetParentPointer(SceneObject& o, SceneObject* parent) { o.parent_ = parent; }

    // Brings a component in line with its enabled flag and its object's activity, running
    // whichever hooks the difference calls for. It compares the wanted state with on_ and awoken_,
    // so calling it again without a change runs nothing.
    static void Sync(Component& c) {
        if (c.IsPendingDestroy() || !c.object_ || c.object_->IsPendingDestroy()) {
            return;
        }
        if (S().batchDepth > 0) {
            // Noted once however often it is touched; the end of the outermost batch calls Sync
            // again, which then sees the final state.
            if (S().heldBackIds.insert(c.Id()).second) {
                S().heldBack.emplace_back(&c);
            }
            return;
        }
        SceneObject& o = *c.object_;
        // An inactive object can turn its components off but never wakes them: Awake waits until
        // the object is first active in the hierarchy.
        if (!o.ActiveInHierarchy()) {
            if (c.on_) {
                c.on_ = false;
                Guarded(c, "OnDisable", [&] { c.OnDisable(); });
            }
            return;
        }
        // Awake depends on the object being active, not on enabled_: a disabled component on an
        // active object is awoken too, but gets no OnEnable.
        if (!c.awoken_) {
            c.awoken_ = true;
            Guarded(c, "Awake", [&] { c.Awake(); });
            // Awake may have destroyed the component or deactivated its object, and then OnEnable
            // must not follow.
            if (c.IsPendingDestroy() || !o.ActiveInHierarchy()) {
                return;
            }
        }
        if (c.enabled_ && !c.on_) {
            c.on_ = true;
            // The cached list does not hold this component yet. Going off needs no such mark,
            // since UpdateComponents drops components that are off as it walks.
            S().updateListStale = true;
            Guarded(c, "OnEnable", [&] { c.OnEnable(); });
        } else if (!c.enabled_ && c.on_) {
            c.on_ = false;
            Guarded(c, "OnDisable", [&] { c.OnDisable(); });
        }
    }

    // OnDisable goes only to a component that is on and OnDestroy only to one that was awoken.
    // Each flag is cleared before its hook, so a second call, even from inside the hook, does not
    // run that hook again.
    static void EndLifecycle(Component& c) {
        if (c.on_) {
            c.on_ = false;
            Guarded(c, "OnDisable", [&] { c.OnDisable(); });
        }
        if (c.awoken_) {
            c.awoken_ = false;
            Guarded(c, "OnDestroy", [&] { c.OnDestroy(); });
        }
    }

    // Runs OnDisable/OnDestroy for the subtree, then frees it.
    static void Free(Object& object) {
        if (auto* component = dynamic_cast<Component*>(&object)) {
            Handle<Component> h(component);
            EndLifecycle(*component);
            // The hooks may have freed the component, so the handle is asked again before its
            // owner's list is touched.
            if (Component* c = h.Get()) {
                auto& list = c->object_->components_;
                auto it = std::find_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; });
                if (it != list.end()) {
                    // Moved out first, so the destructor runs at the end of this block, when the
                    // list no longer holds the component and the shape has been recomputed.
                    std::unique_ptr<Component> doomed = std::move(*it);
                    list.erase(it);
                    c->object_->Reshape();
                }
            }
            return;
        }
        auto* sceneObject = dynamic_cast<SceneObject*>(&object);
        if (!sceneObject) {
            return;
        }
        Handle<SceneObject> h(sceneObject);
        std::vector<Handle<Component>> components;
        // The hooks of the whole subtree run before any of it is freed, so an OnDestroy can still
        // reach its parent, its children and its sibling components. What a hook frees itself
        // drops out through the handles.
        CollectComponents(*sceneObject, components);
        for (auto& ch : components) {
            if (Component* c = ch.Get()) {
                EndLifecycle(*c);
            }
        }
        if (SceneObject* o = h.Get()) {
            auto& list = Children(o->parent_);
            auto it = std::find_if(list.begin(), list.end(), [o](const auto& p) { return p.get() == o; });
            if (it != list.end()) {
                // As with components, the object leaves its parent's list before its destructor
                // runs.
                std::unique_ptr<SceneObject> doomed = std::move(*it);
                list.erase(it);
            }
        }
    }

    // Source id -> its copy, sorted by source id once the copy is complete.
    using CopyMap = std::vector<std::pair<ObjectId, Object*>>;

    // Builds a detached copy with no parent, leaving out whatever is pending destruction. No hooks
    // run here, and references inside the clones still point at the source until Instantiate
    // remaps them. `clones` gets the new components in tree order.
    static std::unique_ptr<SceneObject> CopyTree(const SceneObject& source, CopyMap& map,
                                                 std::vector<Component*>& clones) {
        auto copy = NewObject(source.name_, nullptr);
        copy->tag_ = source.tag_;
        copy->activeSelf_ = source.activeSelf_;
        map.emplace_back(source.Id(), copy.get());
        copy->components_.reserve(source.components_.size());
        copy->children_.reserve(source.children_.size());
        for (const auto& c : source.components_) {
            if (c->IsPendingDestroy()) {
                continue;
            }
            std::unique_ptr<Component> clone = c->Clone();
            // A class derived from a component that implements Clone, but without a Clone of its
            // own, would come back as the base type; such a component is logged and left out of
            // the copy.
            if (!clone || typeid(*clone) != typeid(*c)) {
                Log::Error("{} on '{}' cannot be copied: its Clone() must return a {}",
                           ShortTypeName(typeid(*c)), source.Path(), ShortTypeName(typeid(*c)));
                continue;
            }
            clone->object_ = copy.get();
            map.emplace_back(c->Id(), clone.get());
            clones.push_back(clone.get());
            copy->components_.push_back(std::move(clone));
        }
        // Same component types in the same order (nothing skipped): the same shape.
        if (copy->components_.size() == source.components_.size()) {
            copy->shape_ = source.shape_;
        } else {
            // Something was skipped, so the source's shape does not fit and is computed afresh.
            copy->Reshape();
        }
        for (const auto& child : source.children_) {
            if (child->IsPendingDestroy()) {
                continue;
            }
            auto childCopy = CopyTree(*child, map, clones);
            childCopy->parent_ = copy.get();
            copy->children_.push_back(std::move(childCopy));
        }
        return copy;
    }

    // Collects the components that are on; returns how many of them have not started. With `updating`,
    // only those that start or update.
    static size_t CollectOn(SceneObject& root, std::vector<Handle<Component>>& out, bool updating = false) {
        size_t unstarted = 0;
        root.Walk(Inactive::Exclude, [&](SceneObject& o) {
            for (const auto& c : o.components_) {
                // With `updating`, a component without an Update of its own is still taken while
                // it has not started, because it needs its Start.
                if (c->on_ && !c->IsPendingDestroy() && (!updating || !c->started_ || !c->noUpdate_)) {
                    out.emplace_back(c.get());
                    unstarted += c->started_ ? 0 : 1;
                }
            }
            return true;
        });
        return unstarted;
    }

    static void UpdateComponents() {
        State& s = S();
        std::vector<Handle<Component>>& list = s.updateList;
        size_t unstarted = 0;
        // Only a component that came on since the last frame can be unstarted, and coming on makes the list
        // stale: a kept list has started everything it holds.
        if (s.updateListStale) {
            // Cleared before the collection and the hooks: a component that comes on during a
            // Start or Update sets it again, and the next frame collects anew.
            s.updateListStale = false;
            list.clear();
            for (size_t i = 0; i < s.roots.size(); ++i) {
                unstarted += CollectOn(*s.roots[i], list, true);
            }
        }
        // Most frames start nothing: the list is walked for starts only when one of it has not started.
        // The loops go by index: nothing is added to the list while it is walked (a component that comes on
        // marks it stale for the next frame).
        const size_t count = list.size();
        // Every due Start runs before the first Update. The walk stops once the last unstarted
        // component is done: if only the one at index 5 is new in a list of 200, six entries are
        // looked at.
        for (size_t i = 0; unstarted > 0 && i < count; ++i) {
            Component* c = list[i].Get();
            if (c && c->on_ && !c->started_ && !c->IsPendingDestroy()) {
                c->started_ = true;
                --unstarted;
                Guarded(*c, "Start", [&] { c->Start(); });
            }
        }
        size_t kept = 0;
        for (size_t i = 0; i < count; ++i) {
            Component* c = list[i].Get();
            // started_ can still be false here: a component switched off before its turn in the
            // start loop and back on afterwards gets no Update until its Start has run, next frame
            // at the earliest.
            if (c && c->on_ && c->started_ && !c->IsPendingDestroy()) {
                Guarded(*c, "Update", [&] { c->Update(); });
            }
            // What stays on and updates keeps its place; the rest is dropped as the list is walked.
            c = list[i].Get();
            if (c && c->on_ && !c->IsPendingDestroy() && (!c->started_ || !c->noUpdate_)) {
                // Compacts in place; `kept` never passes i, so no unread entry is overwritten.
                // With A, B, C and B switched off, A stays at 0, C moves to 1 and the list shrinks
                // to 2.
                list[kept++] = list[i];
            }
        }
        // A stale list is cleared and collected next frame anyway.
        if (!s.updateListStale) {
            list.resize(kept);
        }
    }

    template <class Fn>
    static void ForEachOn(Fn&& fn) {
        // Collected before the first call, so components that come on during the calls are not
        // visited; those that go off or are destroyed before their turn are skipped.
        std::vector<Handle<Component>> list;
        for (size_t i = 0; i < S().roots.size(); ++i) {
            CollectOn(*S().roots[i], list);
        }
        for (auto& h : list) {
            Component* c = h.Get();
            if (c && c->on_ && !c->IsPendingDestroy()) {
                fn(*c);
            }
        }
    }

    static void Pause(Component& c, bool paused) {
        Guarded(c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); });
    }
    static void Focus(Component& c, bool focused) {
        Guarded(c, "OnApplicationFocus", [&] { c.OnApplicationFocus(focused); });
    }
};

namespace {

std::vector<std::unique_ptr<SceneObject>>& SiblingsOf(SceneObject* parent) {
    return WorldImpl::Children(parent);
}

// Runs a copy of the phase's hooks in the order they were added, because a hook may add or remove
// hooks and so change S().hooks. One added to this phase while it runs is first called the next
// time the phase comes.
void RunHooks(Phase phase) {
    S().phase = phase;
    std::vector<Hook>& hooks = S().phaseHooks;
    hooks.clear();
    for (const auto& h : S().hooks) {
        if (h.phase == phase) {
            hooks.push_back(h);
        }
    }
    for (auto& h : hooks) {
        // A hook removed by an earlier one in the same phase must not run, although the copy still
        // holds it.
        bool stillThere =
            std::any_of(S().hooks.begin(), S().hooks.end(), [&](const Hook& x) { return x.id == h.id; });
        if (!stillThere) {
            continue;
        }
        try {
            h.call();
        } catch (const std::exception& e) {
            Log::Error("A {} hook failed: {}", PhaseName(phase), e.what());
        } catch (...) {
            Log::Error("A {} hook failed", PhaseName(phase));
        }
    }
    hooks.clear();  // keeps the storage, lets go of the copies
}

void ProcessDestruction() {
    auto& pending = S().pendingDestroy;
    // By index and against the current size: an OnDestroy that calls Destroy appends to this
    // queue, and the new entry is freed in the same pass.
    for (size_t i = 0; i < pending.size(); ++i) {
        if (Object* o = Object::Resolve(pending[i])) {
            WorldImpl::Free(*o);
        }
    }
    pending.clear();
}

}  // namespace

const char* PhaseName(Phase phase) {
    switch (phase) {
        case Phase::Input:
            return "Input";
        case Phase::HttpCompletions:
            return "HttpCompletions";
        case Phase::TimedCalls:
            return "TimedCalls";
        case Phase::Tweens:
            return "Tweens";
        case Phase::Update:
            return "Update";
        case Phase::EndOfFrame:
            return "EndOfFrame";
        case Phase::Destruction:
            return "Destruction";
        case Phase::Render:
            return "Render";
        case Phase::None:
            return "None";
    }
    // Reached only by a value outside the enum.
    return "None";
}

// --- WorldState ---

namespace WorldState {

std::vector<std::unique_ptr<SceneObject>>& Roots() {
    return S().roots;
}
uint64_t Frame() {
    return S().clock.FrameCount();
}
Phase CurrentPhase() {
    return S().phase;
}

void EndOwnedWork(const OwnerSet& owners) {
    Scheduler::EndOwnedBy(owners);
    Tweening::EndOwnedBy(owners);
}

void SyncComponent(Component& component) {
    WorldImpl::Sync(component);
}

// Syncs parents before children. The list is taken up front, so a component added by one of the
// hooks is not visited by this walk.
void RefreshActivation(SceneObject& root) {
    std::vector<Handle<Component>> list;
    list.reserve(16);
    CollectComponents(root, list);
    for (auto& h : list) {
        if (Component* c = h.Get()) {
            WorldImpl::Sync(*c);
        }
    }
}

void TreeOrderChanged() {
    S().updateListStale = true;
}

void MarkSubtreeForDestroy(SceneObject& root) {
    // Layout leaves out what is about to go.
    if (SceneObject* parent = root.Parent()) {
        parent->MarkLayoutChanged();
    }
    std::vector<Object*> objects;
    CollectObjects(root, objects);
    MarkForDestroy(objects);
}

}  // namespace WorldState

// --- objects ---

SceneObject* World::CreateObject(std::string name, SceneObject* parent) {
    auto object = WorldImpl::NewObject(std::move(name), parent);
    SceneObject* raw = object.get();
    Insert(std::move(object), parent, -1);
    // An object made under a dying parent must die with it. It is marked but not queued, since
    // freeing the parent's subtree takes it along.
    if (parent && parent->IsPendingDestroy()) {
        WorldState::MarkSubtreeForDestroy(*raw);
    }
    return raw;
}

SceneObject* World::Instantiate(const SceneObject& source, SceneObject* parent, int siblingIndex) {
    WorldImpl::CopyMap map;
    std::vector<Component*> clones;
    // The copy is finished before it joins the tree, so `parent` may lie inside `source` without
    // the copy picking itself up.
    auto copy = WorldImpl::CopyTree(source, map, clones);
    // Remap finds ids by binary search and needs this order.
    std::sort(map.begin(), map.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    struct Remap final : ReferenceVisitor {
        const WorldImpl::CopyMap* map = nullptr;
        void Visit(ObjectId& id) override {
            auto it =
                std::lower_bound(map->begin(), map->end(), id,
                                 [](const auto& entry, const ObjectId& key) { return entry.first < key; });
            // References within the copied tree move to the copies, others stay. If source object
            // 10 was copied as 25, a reference to 10 becomes 25, while one to 99, outside the
            // source, is left alone.
            if (it != map->end() && it->first == id) {
                id = it->second->Id();
            }
        }
    } remap;
    remap.map = &map;
    // Must come before RefreshActivation: Awake and OnEnable would otherwise see the source's
    // objects instead of the copies.
    for (Component* c : clones) {
        c->VisitReferences(remap);
    }

    SceneObject* raw = copy.get();
    WorldImpl::SetParentPointer(*raw, parent);
    Insert(std::move(copy), parent, siblingIndex);
    if (parent && parent->IsPendingDestroy()) {
        WorldState::MarkSubtreeForDestroy(*raw);
        // Under a dying parent the copy is never activated, so none of its components is awoken
        // here.
        return raw;
    }
    WorldState::RefreshActivation(*raw);
    return raw;
}

// From here on the object and its subtree count as pending and their async work has ended, but the
// memory stays valid until the Destruction phase. A second call does nothing, which keeps an
// object from being queued twice.
void World::Destroy(Object* object) {
    if (!object || object->IsPendingDestroy()) {
        return;
    }
    if (auto* o = dynamic_cast<SceneObject*>(object)) {
        WorldState::MarkSubtreeForDestroy(*o);
    } else {
        if (auto* c = dynamic_cast<Component*>(object); c && c->object_) {
            c->object_->MarkLayoutChanged();
        }
        MarkForDestroy({object});
    }
    // Only the top of the subtree is queued; Free takes the rest with it.
    S().pendingDestroy.push_back(object->Id());
}

// Marks and frees in one call, also for an object that Destroy has already queued; the id left in
// the queue then resolves to nothing. Pointers into the subtree are invalid once this returns.
void World::DestroyImmediate(Object* object) {
    if (!object) {
        return;
    }
    ObjectId id = object->Id();
    if (auto* o = dynamic_cast<SceneObject*>(object)) {
        WorldState::MarkSubtreeForDestroy(*o);
    } else {
        MarkForDestroy({object});
    }
    if (Object* still = Object::Resolve(id)) {
        WorldImpl::Free(*still);
    }
}

World::ActivationBatch::ActivationBatch() {
    ++S().batchDepth;
}

World::ActivationBatch::~ActivationBatch() {
    State& s = S();
    // Only the end of the outermost batch applies what was held back.
    if (--s.batchDepth > 0) {
        return;
    }
    // Moved out first, because the hooks run by Sync may open a batch of their own and fill
    // heldBack again. Only the final state counts: a component that was off, then enabled and
    // disabled within the batch, gets neither OnEnable nor OnDisable.
    auto held = std::move(s.heldBack);
    s.heldBack.clear();
    s.heldBackIds.clear();
    for (auto& h : held) {
        if (Component* c = h.Get()) {
            WorldImpl::Sync(*c);
        }
    }
}

size_t World::RootCount() {
    return S().roots.size();
}

SceneObject* World::Root(size_t index) {
    return index < S().roots.size() ? S().roots[index].get() : nullptr;
}

// The first name picks a root and the rest is searched below it: "/Menu/Panel/Title" looks for
// "Panel/Title" under a root "Menu". Roots may share a name, so a failed search goes on to the
// next match. An empty path, or one of slashes alone, gives null.
SceneObject* World::Find(std::string_view path) {
    while (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (first.empty()) {
        return nullptr;
    }
    for (auto& root : S().roots) {
        if (!root->IsPendingDestroy() && root->Name() == first) {
            if (SceneObject* found = root->Find(rest)) {
                return found;
            }
        }
    }
    return nullptr;
}

namespace {

// The first object, depth first over the roots, that `match` accepts.
template <class Match>
SceneObject* FindFirst(Inactive inactive, Match&& match) {
    SceneObject* found = nullptr;
    for (size_t i = 0; i < S().roots.size() && !found; ++i) {
        S().roots[i]->Walk(inactive, [&](SceneObject& o) {
            if (match(o)) {
                found = &o;
            }
            return found == nullptr;
        });
    }
    return found;
}

}  // namespace

SceneObject* World::FindByName(std::string_view name, Inactive inactive) {
    return FindFirst(inactive, [name](const SceneObject& o) { return o.Name() == name; });
}

SceneObject* World::FindWithTag(std::string_view tag, Inactive inactive) {
    return FindFirst(inactive, [tag](const SceneObject& o) { return o.Tag() == tag; });
}

std::vector<SceneObject*> World::FindAllWithTag(std::string_view tag, Inactive inactive) {
    std::vector<SceneObject*> out;
    for (size_t i = 0; i < S().roots.size(); ++i) {
        S().roots[i]->Walk(inactive, [&](SceneObject& o) {
            if (o.Tag() == tag) {
                out.push_back(&o);
            }
            return true;
        });
    }
    return out;
}

// --- frame ---

Clock& World::GetClock() {
    return S().clock;
}

Phase World::CurrentPhase() {
    return S().phase;
}

// Runs one frame. The order of the phases is a contract: timed calls come before tweens, tweens
// before Update, and destruction after all of them but before Render, so Render hooks no longer
// find what was destroyed earlier in the frame.
void World::Tick() {
    State& s = S();
    // A nested frame would advance the clock and walk the shared lists while the outer one is
    // still using them.
    if (s.ticking) {
        Log::Error("World::Tick called from inside a frame; ignored");
        return;
    }
    s.ticking = true;
    s.clock.Advance();

    RunHooks(Phase::Input);
    RunHooks(Phase::HttpCompletions);

    RunHooks(Phase::TimedCalls);
    // Drained around each stage, so that work made ready by one stage is handled before the next
    // begins instead of waiting a frame.
    Scheduler::DrainReady();
    Scheduler::RunTimedCalls();
    Scheduler::DrainReady();

    RunHooks(Phase::Tweens);
    Tweening::Step();
    Scheduler::DrainReady();

    RunHooks(Phase::Update);
    WorldImpl::UpdateComponents();
    Scheduler::DrainReady();

    RunHooks(Phase::EndOfFrame);
    Scheduler::RunEndOfFrame();
    Scheduler::DrainReady();

    RunHooks(Phase::Destruction);
    ProcessDestruction();

    RunHooks(Phase::Render);
    s.phase = Phase::None;
    s.ticking = false;
}

// Returns 0 for an empty function or Phase::None. Real ids start at 1 and the counter is not set
// back by Reset, so an old id does not match a newer hook.
HookId World::AddPhaseHook(Phase phase, std::function<void()> hook) {
    if (!hook || phase == Phase::None) {
        return 0;
    }
    HookId id = S().nextHook++;
    S().hooks.push_back({id, phase, std::move(hook)});
    return id;
}

void World::RemovePhaseHook(HookId id) {
    auto& hooks = S().hooks;
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [id](const Hook& h) { return h.id == id; }),
                hooks.end());
}

// Replaces every hook of the phase, including those added with AddPhaseHook. An empty function
// just clears the phase and returns 0.
HookId World::SetPhaseHook(Phase phase, std::function<void()> hook) {
    auto& hooks = S().hooks;
    hooks.erase(
        std::remove_if(hooks.begin(), hooks.end(), [phase](const Hook& h) { return h.phase == phase; }),
        hooks.end());
    return AddPhaseHook(phase, std::move(hook));
}

void World::SetApplicationPaused(bool paused) {
    WorldImpl::ForEachOn([paused](Component& c) { WorldImpl::Pause(c, paused); });
}

void World::SetApplicationFocus(bool focused) {
    WorldImpl::ForEachOn([focused](Component& c) { WorldImpl::Focus(c, focused); });
}

void World::Reset() {
    State& s = S();
    // Async work first, so nothing resumes into objects being freed; then the objects (their OnDisable and
    // OnDestroy run); then whatever those hooks started.
    Scheduler::Reset();
    Tweening::Reset();
    // The hooks of the objects being freed may create new roots, so this repeats until none are
    // left. The limit stops hooks that create roots each time; what remains after 100 rounds is
    // dropped by the clear below, without going through Free.
    for (int round = 0; round < 100 && !s.roots.empty(); ++round) {
        std::vector<Handle<SceneObject>> roots;
        for (auto& r : s.roots) {
            roots.emplace_back(r.get());
        }
        // All roots are marked before the first is freed, so a hook that looks at another root
        // already finds it pending.
        for (auto& h : roots) {
            if (SceneObject* o = h.Get()) {
                WorldState::MarkSubtreeForDestroy(*o);
            }
        }
        for (auto& h : roots) {
            if (SceneObject* o = h.Get()) {
                WorldImpl::Free(*o);
            }
        }
    }
    s.roots.clear();
    Scheduler::Reset();
    Tweening::Reset();
    s.pendingDestroy.clear();
    s.updateList.clear();
    s.updateListStale = true;
    s.heldBack.clear();
    s.heldBackIds.clear();
    s.hooks.clear();
    s.clock.Reset();
    s.phase = Phase::None;
    s.ticking = false;
}

// --- running frames ---

void World::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
        Tick();
    }
}

// With a fixed step the length is rounded to whole frames: at a step of 1/60, 0.5 s gives 30
// frames, 0.01 s (0.6 of a step) gives one and 0.005 s (0.3) none. Otherwise frames run until the
// unscaled clock gets there.
void World::RunFor(double seconds) {
    Clock& clock = S().clock;
    if (clock.Mode() == ClockMode::FixedStep) {
        auto frames = static_cast<int>(std::llround(seconds / clock.Step()));
        RunFrames(frames);
        return;
    }
    double end = clock.UnscaledTime() + seconds;
    // The tolerance avoids an extra frame when the summed deltas end a rounding error short of
    // `end`.
    while (clock.UnscaledTime() + TIME_EPSILON < end) {
        Tick();
    }
}

bool World::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    Clock& clock = S().clock;
    double end = clock.UnscaledTime() + maxSeconds;
    // The condition is tested before the time limit: if it already holds no frame runs, and if the
    // last allowed frame fulfils it the result is still true. The limit is in unscaled time in
    // both clock modes.
    while (!done()) {
        if (clock.UnscaledTime() + TIME_EPSILON >= end) {
            return false;
        }
        Tick();
    }
    return true;
}

}  // namespace Orvanta::Engine
