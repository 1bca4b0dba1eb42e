// Engine core figures on the fixed-step clock (no backend, no render work):
//   - one frame with 10,000 components updating, 2,000 endless tweens and 1,000 tasks waiting on delays
//     (with the heap allocations a frame makes: the frame walk keeps its lists, so only the tasks that
//     resume allocate);
//   - destroying 1,000 roots that each own a task and two tweens, up to the end of the frame that frees them
//     (also 250 roots, and 1,000 such owners under one root destroyed in one call, to show how it scales);
//   - Instantiate of a 200-object subtree whose components hold handles into the subtree.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/Task.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "json/Log.h"

namespace {
std::atomic<uint64_t> allocations{0};
}  // namespace

// Counts every allocation of the program (kept out of line, so the compiler pairs new and delete as
// the library's).
__attribute__((noinline)) void* operator new(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

namespace {

using namespace Orvanta::Engine;

// Does a little work every frame, as a typical view component does.
class Spinner : public Cloneable<Spinner> {
public:
    float angle = 0.0f;
    float alpha = 1.0f;
    Handle<SceneObject> target;  // an object of the same subtree (remapped by Instantiate)

    void VisitReferences(ReferenceVisitor& visit) override { visit(target); }

    // Waits on delays for as long as its owner lives; a fraction of the tasks wake up each frame.
    Task<void> Wait(double period) {
        for (;;) {
            co_await Delay(period);
            ++wakeUps;
        }
    }
    int wakeUps = 0;

protected:
    void Update() override { angle += 0.5f; }
};

void Quiet() {
    static const bool quiet = [] {
        Orvanta::Log::SetConsoleOutput(false);
        return true;
    }();
    (void)quiet;
}

Tween EndlessFade(Spinner* spinner) {
    Tween t = Tween::To<float>(
        spinner, [spinner] { return spinner->alpha; }, [spinner](float a) { spinner->alpha = a; }, 0.0f,
        0.75);
    t.SetLoops(-1, LoopType::Yoyo);
    return t;
}

void BM_LoadedFrame(benchmark::State& state) {
    Quiet();
    World::Reset();
    constexpr int kObjects = 2000;
    constexpr int kComponentsPerObject = 5;
    constexpr int kTweens = 2000;
    constexpr int kTasks = 1000;
    std::vector<Spinner*> spinners;
    spinners.reserve(static_cast<size_t>(kObjects) * kComponentsPerObject);
    for (int r = 0; r < kObjects / 100; ++r) {
        SceneObject* root = World::CreateObject("Root");
        for (int i = 0; i < 100; ++i) {
            SceneObject* item = root->CreateChild("Item");
            for (int c = 0; c < kComponentsPerObject; ++c) {
                spinners.push_back(item->AddComponent<Spinner>());
            }
        }
    }
    for (int i = 0; i < kTweens; ++i) {
        EndlessFade(spinners[static_cast<size_t>(i) * kComponentsPerObject]);
    }
    for (int i = 0; i < kTasks; ++i) {
        Spinner* s = spinners[static_cast<size_t>(i) * kComponentsPerObject + 1];
        // Periods of 1 to 10 s, so about 1.5 % of the tasks resume in any one frame.
        StartTask(s, s->Wait(1.0 + (i % 10)), "wait");
    }
    World::Tick();  // Start of every component
    World::Tick();
    const uint64_t allocationsBefore = allocations.load();
    for (auto _ : state) {
        World::Tick();
    }
    state.counters["allocations/frame"] =
        static_cast<double>(allocations.load() - allocationsBefore) / static_cast<double>(state.iterations());
    benchmark::DoNotOptimize(spinners.front()->angle);
    state.counters["components"] = static_cast<double>(spinners.size());
    state.counters["tweens"] = static_cast<double>(Tween::RunningCount(nullptr));
    World::Reset();
}
BENCHMARK(BM_LoadedFrame)->Unit(benchmark::kMicrosecond);

// range(0) owners, each with a task and two tweens; range(1) = 0: each owner is a root destroyed on its own
// (the case a screen clearing its items meets), 1: they are children of one root destroyed once.
void BM_DestroyOwnersOfAsyncWork(benchmark::State& state) {
    Quiet();
    World::Reset();
    const auto owners = static_cast<int>(state.range(0));
    const bool underOneRoot = state.range(1) != 0;
    std::vector<SceneObject*> roots;
    roots.reserve(static_cast<size_t>(owners));
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh world each time: the figure is one screen's worth of destruction, not a growing backlog.
        World::Reset();
        roots.clear();
        SceneObject* common = underOneRoot ? World::CreateObject("Owners") : nullptr;
        for (int i = 0; i < owners; ++i) {
            SceneObject* owner = World::CreateObject("Owner", common);
            auto* spinner = owner->AddComponent<Spinner>();
            StartTask(spinner, spinner->Wait(5.0), "wait");
            EndlessFade(spinner);
            Tween::To<float>(
                owner, [spinner] { return spinner->angle; }, [spinner](float a) { spinner->angle = a; },
                360.0f, 2.0);
            roots.push_back(owner);
        }
        World::Tick();
        state.ResumeTiming();
        if (underOneRoot) {
            World::Destroy(common);
        } else {
            for (SceneObject* root : roots) {
                World::Destroy(root);
            }
        }
        World::Tick();  // frees them
    }
    state.SetItemsProcessed(state.iterations() * owners);
    World::Reset();
}
BENCHMARK(BM_DestroyOwnersOfAsyncWork)
    ->ArgNames({"owners", "underOneRoot"})
    ->Args({250, 0})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);

// A breadth-first tree of `count` objects, four children each, every object with one component whose
// handle points at its parent.
SceneObject* BuildTemplate(int count) {
    SceneObject* root = World::CreateObject("Template");
    std::vector<SceneObject*> all{root};
    root->AddComponent<Spinner>();
    for (size_t next = 0; static_cast<int>(all.size()) < count; ++next) {
        for (int c = 0; c < 4 && static_cast<int>(all.size()) < count; ++c) {
            SceneObject* child = all[next]->CreateChild("Node");
            child->AddComponent<Spinner>()->target = all[next];
            all.push_back(child);
        }
    }
    return root;
}

void BM_Instantiate200(benchmark::State& state) {
    Quiet();
    World::Reset();
    SceneObject* templ = BuildTemplate(200);
    SceneObject* parent = World::CreateObject("Copies");
    for (auto _ : state) {
        SceneObject* copy = World::Instantiate(*templ, parent);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        World::DestroyImmediate(copy);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 200);
    World::Reset();
}
BENCHMARK(BM_Instantiate200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
