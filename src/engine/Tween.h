#pragma once
// Tweens: drive a value from a start to an end over a duration with an ease, on behalf of an owner.
//
//   Tween::To<float>(this, [g] { return g->Alpha(); }, [g](float a) { g->SetAlpha(a); }, 1.0f, 0.5)
//       .SetEase(Ease::Linear).SetDelay(0.2).OnComplete([this] { Shown(); });
//   Tween::FromTo<Vec2>(this, setPos, {-400, 0}, {0, 0}, 0.2);
//   Sequence s = Tween::NewSequence(this);
//   s.Append(a).Join(b).AppendInterval(1.0).AppendCallback([] { ... }).SetLoops(-1, LoopType::Yoyo);
//   co_await tween;                       // in a Task: resumes when the tween completes or is killed
//
// Values are anything with a + b, a - b and a * float (float, double, Vec2, Vec3, Color); the getter is read
// once, when the tween starts (after its delay), for the start value (and the base of a relative end).
//
// Time: a tween steps in the Tweens phase of every frame after the one it was created in, by the frame's
// game delta (SetTimeBase(TimeBase::Unscaled): the real delta). Stepping (time) is separate from applying
// (progress 0..1 through the ease): a 0.5 s tween started at t applies exactly its end value in the frame
// whose time is t + 0.5 on the fixed-step clock, and then completes (OnComplete, awaiters).
//
// Loops: SetLoops(count, type): count plays in all (-1: endless); Restart starts each play again from the
// start values, Yoyo plays forward then backward. OnComplete runs after the last play.
//
// Sequences own the tweens added to them (which then no longer step on their own) and control their time:
// Append puts a tween after everything so far, Join at the start of the previous Append, Insert at a time.
// Callbacks run when the sequence's time passes them going forward. A sequence's ease warps its whole
// time line. Add to a sequence only before it starts (the frame it was created in).
//
// Ownership and lifetime: a Tween is a weak handle; the world owns running tweens. A tween ends on
// completion, Kill, KillAll(owner), the owner's destruction (at the Destroy call; no callbacks run) or
// World::Reset. Handles to ended tweens do nothing. The setter must stay valid while the tween runs:
// capture handles, or the owner's own members (the owner dies after its tweens).

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Ease.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Timers.h"

namespace Orvanta::Engine {

enum class LoopType { Restart, Yoyo };
enum class Complete { No, Yes };

template <class V>
concept Tweenable = std::copyable<V> && requires(V a, V b, float t) {
    { a + b } -> std::convertible_to<V>;
    { a - b } -> std::convertible_to<V>;
    { a* t } -> std::convertible_to<V>;
};

namespace Detail {

class TweenNode {
public:
    virtual ~TweenNode() = default;

    // Settings
    ObjectId owner;
    bool hasOwner = false;
    double duration = 0;  // one play, without the delay
    double delay = 0;
    Ease ease = DEFAULT_EASE;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    TimeBase timeBase = TimeBase::Scaled;
    bool relative = false;
    std::vector<std::function<void()>> onComplete;

    // State
    bool paused = false;
    bool started = false;  // start values read
    bool completed = false;
    bool killed = false;
    bool inSequence = false;
    uint64_t createdFrame = 0;
    uint64_t serial = 0;  // registration order of the tweens that run on their own
    double elapsed = 0;   // including the delay
    int64_t lastLoop = -1;
    std::shared_ptr<FutureState<void>> completion;

    bool IsEndless() const { return loops < 0; }
    double TotalDuration() const;  // delay + all plays; infinite when endless
    bool OwnerAlive() const;
    // Moves to `time` (since the tween began, delay included) and applies the values there; returns true
    // when that is the end of the last play.
    bool Render(double time);
    // Applies the end of the last play (Kill with Complete::Yes).
    void RenderEnd();
    void FireComplete();
    void SettleCompletion();

    // A Restart loop begins again: restore start values (sequences rewind their children).
    virtual void Rewind() { ApplyPlay(0); }

protected:
    virtual void Capture() {}
    // Applies the values at `progress` (0..1, before the ease) of one play.
    virtual void ApplyPlay(double progress) = 0;
};

template <Tweenable V>
class ValueNode final : public TweenNode {
public:
    std::function<V()> getter;
    std::function<void(V)> setter;
    V from{};
    V to{};
    V end{};
    bool hasFrom = false;

protected:
    void Capture() override {
        if (!hasFrom) {
            from = getter ? getter() : V{};
        }
        end = relative ? static_cast<V>(from + to) : to;
    }
    void ApplyPlay(double progress) override {
        if (!setter) {
            return;
        }
        double e = Evaluate(ease, progress);
        if (progress >= 1.0) {
            setter(end);
        } else if (progress <= 0.0) {
            setter(from);
        } else {
            setter(static_cast<V>(from + (end - from) * static_cast<float>(e)));
        }
    }
};

class SequenceNode final : public TweenNode {
public:
    struct Entry {
        double position = 0;
        std::shared_ptr<TweenNode> tween;  // null for a callback
        std::function<void()> callback;
        double lastTime = -1;  // child time last rendered; -1: never
        bool fired = false;    // callback already run in this pass
    };
    std::vector<Entry> entries;  // ordered by position (stable)
    double lastAppendPosition = 0;
    double lastSequenceTime = -1;

    void Add(double position, std::shared_ptr<TweenNode> tween, std::function<void()> callback);
    void KillChildren();

    void Rewind() override;

protected:
    void ApplyPlay(double progress) override;

private:
    void RenderAt(double sequenceTime);
};

struct ShakeSettings {
    double duration;
    float strength;
    int vibrato;
    float randomness;
    bool fadeOut;
    uint64_t seed;
};
std::vector<Vec2> ShakeOffsets(const ShakeSettings& settings);

template <class V>
class ShakeNode final : public TweenNode {
public:
    std::function<V()> getter;
    std::function<void(V)> setter;
    std::vector<Vec2> offsets;  // offsets[0] == offsets.back() == (0, 0)
    V origin{};

protected:
    void Capture() override { origin = getter ? getter() : V{}; }
    void ApplyPlay(double progress) override {
        if (!setter) {
            return;
        }
        if (progress >= 1.0 || offsets.size() < 2) {
            setter(origin);
            return;
        }
        double segments = static_cast<double>(offsets.size() - 1);
        double at = progress * segments;
        auto index = static_cast<size_t>(at);
        float f = static_cast<float>(at - static_cast<double>(index));
        Vec2 o = offsets[index] + (offsets[index + 1] - offsets[index]) * f;
        V v = origin;
        v.x += o.x;
        v.y += o.y;
        setter(v);
    }
};

std::shared_ptr<TweenNode> Register(std::shared_ptr<TweenNode> node, const Object* owner);

}  // namespace Detail

class Sequence;

class Tween {
public:
    Tween() = default;
    explicit Tween(std::weak_ptr<Detail::TweenNode> node) : node_(std::move(node)) {}

    // --- creation ---
    template <Tweenable V>
    static Tween To(const Object* owner, std::function<V()> getter, std::function<void(V)> setter, V end,
                    double duration) {
        auto node = std::make_shared<Detail::ValueNode<V>>();
        node->getter = std::move(getter);
        node->setter = std::move(setter);
        node->to = end;
        node->duration = duration;
        return Tween(Detail::Register(std::move(node), owner));
    }
    template <Tweenable V>
    static Tween FromTo(const Object* owner, std::function<void(V)> setter, V from, V to, double duration) {
        auto node = std::make_shared<Detail::ValueNode<V>>();
        node->setter = std::move(setter);
        node->from = from;
        node->hasFrom = true;
        node->to = to;
        node->duration = duration;
        return Tween(Detail::Register(std::move(node), owner));
    }
    // Shakes the x and y of a position (any V with float x, y: Vec2, Vec3) around its value at the start:
    // about `vibrato` moves per second within `strength`, each turning back by 180 degrees plus or minus up
    // to `randomness` degrees, shrinking towards the end when `fadeOut`; ends exactly at the start value.
    // The same seed gives the same motion.
    template <class V>
    static Tween Shake(const Object* owner, std::function<V()> getter, std::function<void(V)> setter,
                       double duration, float strength, int vibrato = 10, float randomness = 90,
                       bool fadeOut = true, uint64_t seed = 1) {
        auto node = std::make_shared<Detail::ShakeNode<V>>();
        node->getter = std::move(getter);
        node->setter = std::move(setter);
        node->duration = duration;
        node->ease = Ease::Linear;
        node->offsets = Detail::ShakeOffsets({duration, strength, vibrato, randomness, fadeOut, seed});
        return Tween(Detail::Register(std::move(node), owner));
    }
    static Sequence NewSequence(const Object* owner);

    // Ends every tween of `owner` (Complete::Yes: each jumps to its end and completes first).
    static void KillAll(const Object* owner, Complete complete = Complete::No);
    static size_t RunningCount(const Object* owner);  // nullptr: all running root tweens

    // --- settings (before the tween starts) ---
    Tween& SetEase(Ease ease);
    Tween& SetDelay(double seconds);
    Tween& SetLoops(int count, LoopType type = LoopType::Restart);
    Tween& SetRelative(bool relative = true);  // end = start + the given end value
    Tween& SetTimeBase(TimeBase base);
    Tween& OnComplete(std::function<void()> call);
    template <Tweenable V>
    Tween& From(V value) {
        if (auto node = std::dynamic_pointer_cast<Detail::ValueNode<V>>(node_.lock())) {
            node->from = value;
            node->hasFrom = true;
        } else {
            WrongValueType();
        }
        return *this;
    }

    // --- control ---
    bool IsActive() const;  // not completed or killed
    bool IsPlaying() const;
    void Pause();
    void Play();
    void Kill(Complete complete = Complete::No);
    double Duration() const;  // one play, without delay
    double Elapsed() const;   // since the tween began, delay included
    // Jumps to `progress` (0..1) of the current play and applies it, without stepping time.
    void Goto(double progress);

    // Resolved when the tween completes or is killed (at once for an ended tween).
    Future<void> Completion() const;
    Future<void> operator co_await() const { return Completion(); }

    explicit operator bool() const { return IsActive(); }

protected:
    friend class Sequence;
    static void WrongValueType();
    std::weak_ptr<Detail::TweenNode> node_;
};

class Sequence : public Tween {
public:
    Sequence() = default;
    explicit Sequence(std::weak_ptr<Detail::TweenNode> node) : Tween(std::move(node)) {}

    Sequence& Append(const Tween& tween);
    Sequence& Join(const Tween& tween);
    Sequence& Insert(double at, const Tween& tween);
    Sequence& AppendInterval(double seconds);
    Sequence& PrependInterval(double seconds);
    Sequence& AppendCallback(std::function<void()> call);
    Sequence& InsertCallback(double at, std::function<void()> call);

    Sequence& SetEase(Ease ease) {
        Tween::SetEase(ease);
        return *this;
    }
    Sequence& SetDelay(double seconds) {
        Tween::SetDelay(seconds);
        return *this;
    }
    Sequence& SetLoops(int count, LoopType type = LoopType::Restart) {
        Tween::SetLoops(count, type);
        return *this;
    }
    Sequence& SetTimeBase(TimeBase base) {
        Tween::SetTimeBase(base);
        return *this;
    }
    Sequence& OnComplete(std::function<void()> call) {
        Tween::OnComplete(std::move(call));
        return *this;
    }

private:
    std::shared_ptr<Detail::SequenceNode> Node() const;
    bool AddTween(double position, const Tween& tween, bool isJoin);
};

}  // namespace Orvanta::Engine
