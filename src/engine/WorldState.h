#pragma once
// Internal to the engine core: the links between the world, the schedulers and the object model.
// Not for use outside src/engine.

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/World.h"

namespace Orvanta::Engine {

struct WorldAccess {
    static void SetPendingDestroy(Object& o) { o.pendingDestroy_ = true; }
    static void MarkOwner(const Object* o) {
        if (o) {
            const_cast<Object*>(o)->ownsAsyncWork_ = true;
        }
    }
    static bool OwnsAsyncWork(const Object& o) { return o.ownsAsyncWork_; }
};

using OwnerSet = std::unordered_set<ObjectId, ObjectIdHash>;

namespace WorldState {
uint64_t Frame();
Phase CurrentPhase();
// Ends the tasks, timed calls and tweens owned by any of `owners`; costs what those owners own.
void EndOwnedWork(const OwnerSet& owners);
// Brings every component of the subtree in line with its enabled flag and its object's activity (Awake,
// OnEnable, OnDisable).
void RefreshActivation(SceneObject& root);
// The same for one component.
void SyncComponent(Component& component);
void MarkSubtreeForDestroy(SceneObject& root);
// The order of objects in the tree changed (an object inserted, moved to another parent or place).
void TreeOrderChanged();
}  // namespace WorldState

namespace Scheduler {
void DrainReady();
void RunTimedCalls();
void RunEndOfFrame();
void EndOwnedBy(const OwnerSet& owners);
void Reset();
// Timed calls and task delays waiting to fall due (for tests).
size_t PendingTimerCount();
}  // namespace Scheduler

namespace Tweening {
void Step();
void EndOwnedBy(const OwnerSet& owners);
void Reset();
}  // namespace Tweening

// Seconds within which two times count as equal (accumulated fixed steps are not exact in binary).
inline constexpr double TIME_EPSILON = 1e-9;

}  // namespace Orvanta::Engine
