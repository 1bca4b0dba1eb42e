#pragma once
// The world: the scene tree, the clock and the frame loop. There is one world per process, reached through
// static functions; everything runs on the main thread.
//
// One frame (World::Tick):
//   1. Input            hooks (the backend delivers input events)
//   2. HttpCompletions  hooks (the platform HTTP client's Poll())
//   3. TimedCalls       timed calls and task delays that are due, in due order; WaitUntil checks
//   4. Tweens           every running tween steps
//   5. Update           Start (first frame only) then Update of every enabled, active component
//   6. EndOfFrame       tasks waiting for the end of the frame
//   7. Destruction      objects flagged by Destroy are freed (OnDisable, OnDestroy)
//   8. Render           hooks (the backend draws and presents)
// Hooks may be added to any phase; they run at its start, in the order added. Tasks whose awaited future
// was resolved resume right after the phase that resolved it (3 to 6), or in phase 3 of the next frame.
//
// Ownership: the world owns root objects; `Destroy` flags an object (and its subtree), ends at once the
// tasks, timed calls and tweens it owns, and frees it at the end of the frame. `Reset` frees everything,
// managers included, clears hooks and restarts the clock on the fixed step: each test starts clean.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"

namespace Orvanta::Engine {

enum class Phase {
    Input,
    HttpCompletions,
    TimedCalls,
    Tweens,
    Update,
    EndOfFrame,
    Destruction,
    Render,
    None
};
const char* PhaseName(Phase phase);

using HookId = uint64_t;

class World {
public:
    World() = delete;

    // --- objects ---
    // A new active object under `parent` (nullptr: a new root, last among the roots).
    static SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    // A deep copy of `source` and its subtree (names, tags, active flags, components through Clone, with
    // handles into the subtree remapped) placed under `parent` (nullptr: a root) at `siblingIndex` (-1:
    // last). Components of the copy awake if the copy is active in the hierarchy where it lands.
    static SceneObject* Instantiate(const SceneObject& source, SceneObject* parent = nullptr,
                                    int siblingIndex = -1);
    // Flags a scene object (with its subtree) or a component for destruction at the end of this frame.
    // Safe to call repeatedly and from any callback; nullptr is ignored.
    static void Destroy(Object* object);
    // Frees at once. Not from inside a hook of the object being destroyed.
    static void DestroyImmediate(Object* object);

    // While one lives, the Awake / OnEnable / OnDisable of components that are added, activated or
    // deactivated are held back; when the outermost batch ends they run, in the order the components were
    // first touched, against the state at that moment. A loader builds a whole tree, sets every property and
    // reference, and only then lets it wake, as if it had been created in one piece.
    class ActivationBatch {
    public:
        ActivationBatch();
        ~ActivationBatch();
        ActivationBatch(const ActivationBatch&) = delete;
        ActivationBatch& operator=(const ActivationBatch&) = delete;
    };

    static size_t RootCount();
    static SceneObject* Root(size_t index);
    // "/Canvas/Panel/Ok" or "Canvas/Panel/Ok": the first segment names a root. Inactive objects are found.
    static SceneObject* Find(std::string_view path);
    // First object with this name, depth first over all roots.
    static SceneObject* FindByName(std::string_view name, Inactive inactive = Inactive::Include);
    static SceneObject* FindWithTag(std::string_view tag, Inactive inactive = Inactive::Exclude);
    static std::vector<SceneObject*> FindAllWithTag(std::string_view tag,
                                                    Inactive inactive = Inactive::Exclude);
    template <class T>
    static T* FindComponent(Inactive inactive = Inactive::Exclude) {
        for (size_t i = 0; i < RootCount(); ++i) {
            if (T* t = Root(i)->GetComponentInChildren<T>(inactive)) {
                return t;
            }
        }
        return nullptr;
    }

    // --- frame ---
    static Clock& GetClock();
    static void Tick();
    static Phase CurrentPhase();  // Phase::None outside Tick
    static HookId AddPhaseHook(Phase phase, std::function<void()> hook);
    static void RemovePhaseHook(HookId id);
    // Replaces every hook of `phase` by `hook` (an empty function only removes them).
    static HookId SetPhaseHook(Phase phase, std::function<void()> hook);

    // Platform notifications, passed to every enabled, active component.
    static void SetApplicationPaused(bool paused);
    static void SetApplicationFocus(bool focused);

    // Frees every object, ends every task, timed call and tween, removes hooks, resets the clock.
    static void Reset();

    // --- running frames (tests, headless automation) ---
    static void RunFrames(int frames);
    // Ticks until `seconds` of clock time have passed (fixed step: exactly round(seconds / step) frames).
    static void RunFor(double seconds);
    // Ticks until `done()` is true (checked before each frame) or `maxSeconds` passed; returns done().
    static bool RunUntil(const std::function<bool()>& done, double maxSeconds);

private:
    friend class SceneObject;
    friend class Component;
    friend struct WorldAccess;
};

}  // namespace Orvanta::Engine
