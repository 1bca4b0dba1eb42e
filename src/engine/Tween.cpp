/*
 * Drives tweens and sequences from a registry of shared nodes, advanced by one pass of Step per
 * frame. Register enters a node, Step adds the frame's delta time to it, and Render turns that
 * time into a play index and a fraction for ApplyPlay. A sequence's ApplyPlay passes its own time
 * on to its children through RenderAt, so Step skips nodes that belong to a sequence. A node ends
 * by being completed or killed, both of which settle its completion future, and it stays
 * registered until the sweep that closes Step. Handles hold weak references, so calls on a tween
 * that is gone do nothing.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <unordered_map>

#include "engine/World.h"
#include "engine/WorldState.h"
#include "json/Log.h"

namespace Orvanta::Engine {

namespace {

using Detail::SequenceNode;
using Detail::TweenNode;

struct TweenState {
    std::vector<std::shared_ptr<TweenNode>> roots;  // in registration order
    // The owned entries of `roots`, by owner and serial, so that ending an owner's tweens touches only those.
    std::unordered_map<ObjectId, std::map<uint64_t, std::shared_ptr<TweenNode>>, ObjectIdHash> byOwner;
    // Grows with each registration, so sorting by serial restores registration order.
    uint64_t nextSerial = 1;
    std::vector<std::shared_ptr<TweenNode>> stepping;  // Step's snapshot of `roots`, storage kept
};

// Created on first use and never deleted, so the registry stays usable while other static objects
// are destroyed at exit.
TweenState& T() {
    static auto* state = new TweenState();
    return *state;
}

// Removes the owner's map together with its last tween, so byOwner does not collect empty maps for
// owners that have ended.
void Unindex(const TweenNode& n) {
    if (!n.hasOwner) {
        return;
    }
    auto& byOwner = T().byOwner;
    if (auto owned = byOwner.find(n.owner); owned != byOwner.end()) {
        owned->second.erase(n.serial);
        if (owned->second.empty()) {
            byOwner.erase(owned);
        }
    }
}

bool Ended(const TweenNode& n) {
    return n.completed || n.killed;
}

// Keeps an exception from a user callback out of the frame step: it is logged and the remaining
// callbacks and tweens still run.
void Guard(const char* what, const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Log::Error("A tween {} failed: {}", what, e.what());
    } catch (...) {
        Log::Error("A tween {} failed", what);
    }
}

// Ends a tween; with Complete::Yes it first jumps to its end and runs its completion.
void End(TweenNode& n, Complete complete) {
    if (Ended(n)) {
        return;
    }
    if (complete == Complete::Yes) {
        n.RenderEnd();
        // Set before the callbacks run, so a callback that kills this same tween returns at the
        // check above instead of ending it twice.
        n.completed = true;
        n.FireComplete();
    } else {
        n.killed = true;
    }
    // Children that reached their end in RenderEnd are already completed and are left alone; the
    // others are killed.
    if (auto* s = dynamic_cast<SequenceNode*>(&n)) {
        s->KillChildren();
    }
    n.SettleCompletion();
}

// Small, portable generator so a seed gives the same shake on every platform.
struct SplitMix {
    uint64_t state;
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // The shift leaves 53 random bits, divided here by 2^53, so the largest result is (2^53 - 1) /
    // 2^53, just below 1.
    double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
};

}  // namespace

// --- nodes ---

namespace Detail {

// The delay counts once, before the first play: delay 1, duration 2 and 3 loops give 7. A loop
// count of 0 counts as one play.
double TweenNode::TotalDuration() const {
    if (IsEndless()) {
        return std::numeric_limits<double>::infinity();
    }
    return delay + duration * std::max(1, loops);
}

bool TweenNode::OwnerAlive() const {
    return !hasOwner || Object::IsAliveId(owner);
}

namespace {
// Odd plays of a yoyo run backwards: play 1 at fraction 0.25 gives progress 0.75.
double PlayProgress(LoopType type, int64_t loop, double fraction) {
    return type == LoopType::Yoyo && loop % 2 == 1 ? 1 - fraction : fraction;
}
}  // namespace

// Takes the time since the tween's start, delay included, and returns true once the last play has
// reached its end. It does not mark the tween completed; Step and RenderAt do that with the
// result.
bool TweenNode::Render(double time) {
    if (!started) {
        if (time + TIME_EPSILON < delay) {
            return false;
        }
        started = true;
        Capture();
    }
    int64_t plays = IsEndless() ? std::numeric_limits<int64_t>::max() : std::max(1, loops);
    double local = std::max(0.0, time - delay);
    // Too short to divide by, so the tween goes straight to the end of its last play and is done,
    // even when endless. With two yoyo loops the last play is number 1, which ends at progress 0.
    if (duration <= TIME_EPSILON) {
        ApplyPlay(PlayProgress(loopType, IsEndless() ? 0 : plays - 1, 1.0));
        return true;
    }
    double q = local / duration;
    // Snaps to a whole number of plays when within 1e-9 of it, so rounding error in the summed
    // frame times cannot leave a tween just short of its end for another frame.
    if (double r = std::round(q); std::abs(q - r) < 1e-9) {
        q = r;
    }
    bool done = !IsEndless() && q >= static_cast<double>(plays);
    int64_t loop;
    double fraction;
    // With duration 2, 3 loops and no delay, time 3.5 gives q = 1.75: play 1, fraction 0.75. At
    // time 6, q = 3 is reported as play 2 at fraction 1, since a play 3 does not exist.
    if (done) {
        loop = plays - 1;
        fraction = 1;
    } else {
        double whole = std::floor(q);
        // Converting a double beyond the int64_t range is undefined, so huge play counts are
        // capped first.
        loop = whole >= 9e18 ? std::numeric_limits<int64_t>::max() - 1 : static_cast<int64_t>(whole);
        fraction = q - whole;
    }
    // A negative lastLoop means no play has been rendered yet. When a long frame skips several
    // plays, only the last rendered one is closed; those in between are not applied.
    if (lastLoop >= 0 && loop != lastLoop) {
        // Close the previous play at its end, then begin the new one.
        ApplyPlay(PlayProgress(loopType, lastLoop, 1.0));
        // A yoyo play begins where the previous one ended, so only Restart has to go back.
        if (loopType == LoopType::Restart) {
            Rewind();
        }
    }
    lastLoop = loop;
    ApplyPlay(PlayProgress(loopType, loop, fraction));
    return done;
}

void TweenNode::RenderEnd() {
    if (!started) {
        started = true;
        Capture();
    }
    // An endless tween ends at the close of the play it is in, or of play 0 if it has not rendered
    // yet. Any remaining delay is ignored.
    int64_t last = IsEndless() ? (lastLoop < 0 ? 0 : lastLoop) : std::max(1, loops) - 1;
    ApplyPlay(PlayProgress(loopType, last, 1.0));
}

void TweenNode::FireComplete() {
    // Iterates over a copy because a callback may call OnComplete on this tween and grow the
    // vector. Callbacks added that way do not run in this round.
    auto calls = onComplete;
    for (auto& c : calls) {
        Guard("completion", c);
    }
}

void TweenNode::SettleCompletion() {
    if (completion) {
        // Taken out of the node before settling, so it is settled once at most and stays alive
        // while its own callbacks run.
        auto state = std::move(completion);
        completion.reset();
        state->value.emplace();
        state->Settle();
    }
}

void SequenceNode::Add(double position, std::shared_ptr<TweenNode> tween, std::function<void()> callback) {
    Entry e;
    e.position = std::max(0.0, position);
    double length = 0;
    if (tween) {
        if (tween->IsEndless()) {
            Log::Warning("An endless tween inside a sequence plays once");
            // An infinite length would make the sequence's own duration infinite.
            tween->loops = 1;
        }
        // Measured once, here: changing the child's delay or loops afterwards does not change the
        // sequence's duration.
        length = tween->TotalDuration();
    }
    e.tween = std::move(tween);
    e.callback = std::move(callback);
    // Keeps entries sorted by position. upper_bound places a new entry after those at the same
    // position, so equal positions run in the order they were added.
    auto at = std::upper_bound(entries.begin(), entries.end(), e.position,
                               [](double p, const Entry& x) { return p < x.position; });
    duration = std::max(duration, e.position + length);
    entries.insert(at, std::move(e));
}

// Marks the children killed and settles their futures, nested sequences included, without running
// their completion callbacks.
void SequenceNode::KillChildren() {
    for (auto& e : entries) {
        if (e.tween && !Ended(*e.tween)) {
            e.tween->killed = true;
            if (auto* s = dynamic_cast<SequenceNode*>(e.tween.get())) {
                s->KillChildren();
            }
            e.tween->SettleCompletion();
        }
    }
}

// The ease bends the sequence's time as a whole: eased progress 0.5 over a duration of 4 renders
// the children at time 2.
void SequenceNode::ApplyPlay(double progress) {
    RenderAt(Evaluate(ease, progress) * duration);
}

// Goes from the last entry to the first, so where children share a target the earliest one's start
// is applied last. The completed flags stay set, so a child's completion callbacks run only in the
// first loop that finishes it, while sequence callbacks run again in each loop.
void SequenceNode::Rewind() {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->tween && it->lastTime >= 0 && !it->tween->killed) {
            TweenNode& child = *it->tween;
            // Without this the child's next Render would first close a play from the previous
            // loop.
            child.lastLoop = -1;
            child.Rewind();
            it->lastTime = 0;
        }
        it->fired = false;
    }
    // Below any position, so the next render counts as a forward pass.
    lastSequenceTime = -1;
}

// Moves every entry to the given sequence time. Forward passes visit entries by position and
// backward passes in reverse, so of two children on one target, the one nearer the direction of
// travel is applied last. Callbacks fire on forward passes only.
void SequenceNode::RenderAt(double sequenceTime) {
    bool forward = sequenceTime >= lastSequenceTime;
    auto visit = [&](Entry& e) {
        // A callback of an earlier entry may have killed the sequence; the remaining entries are
        // then left untouched.
        if (killed) {
            return;
        }
        if (!e.tween) {
            if (forward && !e.fired && e.position <= sequenceTime + TIME_EPSILON) {
                e.fired = true;
                if (e.callback) {
                    Guard("sequence callback", e.callback);
                }
            } else if (!forward && e.position > sequenceTime + TIME_EPSILON) {
                e.fired = false;  // passed backwards (yoyo): runs again on the next forward pass
            }
            return;
        }
        TweenNode& child = *e.tween;
        if (child.killed) {
            return;
        }
        // Children have owners of their own. If one has ended, only that child stops and the
        // sequence plays on.
        if (!child.OwnerAlive()) {
            child.killed = true;
            child.SettleCompletion();
            return;
        }
        double t = sequenceTime - e.position;
        if (t < 0) {
            if (e.lastTime < 0) {
                return;  // not reached yet
            }
            // The sequence has moved back to before this child, so the child is put at its start.
            t = 0;
        }
        // A child at position 1 lasting 2 gets t = 2 at sequence time 5, not 4. Later forward
        // passes give 2 again and return below, so a finished child stops writing to its target.
        t = std::min(t, child.TotalDuration());
        if (t == e.lastTime) {
            return;
        }
        e.lastTime = t;
        bool done = child.Render(t);
        if (done && !child.completed) {
            child.completed = true;
            child.FireComplete();
            child.SettleCompletion();
        }
    };
    if (forward) {
        for (size_t i = 0; i < entries.size(); ++i) {
            visit(entries[i]);
        }
    } else {
        for (size_t i = entries.size(); i-- > 0;) {
            visit(entries[i]);
        }
    }
    lastSequenceTime = sequenceTime;
}

// Builds a path that starts and ends at zero offset. It has at least two points even when there is
// nothing to shake, and the same seed and settings give the same path.
std::vector<Vec2> ShakeOffsets(const ShakeSettings& s) {
    std::vector<Vec2> points;
    points.push_back({0, 0});
    if (s.duration <= 0 || s.strength == 0) {
        points.push_back({0, 0});
        return points;
    }
    // Vibrato 10 over 0.5 seconds gives 5 moves, so 4 points lie between the two zeros. With
    // fadeOut their magnitudes are 0.8, 0.6, 0.4 and 0.2 of the strength.
    int moves = std::max(2, static_cast<int>(std::lround(std::max(1, s.vibrato) * s.duration)));
    float randomness = std::clamp(s.randomness, 0.0f, 180.0f);
    SplitMix random{s.seed};
    double angle = random.Unit() * 360.0;
    for (int i = 1; i < moves; ++i) {
        double magnitude = s.strength * (s.fadeOut ? static_cast<double>(moves - i) / moves : 1.0);
        double radians = angle * std::numbers::pi / 180.0;
        points.push_back({static_cast<float>(std::cos(radians) * magnitude),
                          static_cast<float>(std::sin(radians) * magnitude)});
        // Turns roughly to the opposite side: randomness 0 swings along one line, randomness 90
        // turns by 90 to 270 degrees.
        angle += 180.0 + (random.Unit() * 2 - 1) * randomness;
    }
    points.push_back({0, 0});
    return points;
}

std::shared_ptr<TweenNode> Register(std::shared_ptr<TweenNode> node, const Object* owner) {
    node->hasOwner = owner != nullptr;
    node->owner = owner ? owner->Id() : ObjectId{};
    node->createdFrame = WorldState::Frame();
    if (owner && !owner->IsAlive()) {
        node->killed = true;  // never runs; the handle is empty at once
        return node;
    }
    WorldAccess::MarkOwner(owner);
    node->serial = T().nextSerial++;
    T().roots.push_back(node);
    if (owner) {
        T().byOwner[node->owner].emplace(node->serial, node);
    }
    return node;
}

}  // namespace Detail

// --- the Tweens phase ---

namespace Tweening {

// Must not be called from a tween callback: the snapshot is shared storage, and a nested call
// would overwrite the list being walked.
void Step() {
    uint64_t frame = WorldState::Frame();
    const Clock& clock = World::GetClock();
    auto& roots = T().stepping;  // a snapshot: callbacks may create or kill tweens
    roots.assign(T().roots.begin(), T().roots.end());
    for (auto& n : roots) {
        if (Ended(*n) || n->inSequence) {
            continue;
        }
        if (!n->OwnerAlive()) {
            End(*n, Complete::No);
            continue;
        }
        // A tween created in this frame starts to advance in the next one.
        if (n->paused || n->createdFrame >= frame) {
            continue;
        }
        n->elapsed += n->timeBase == TimeBase::Scaled ? clock.DeltaTime() : clock.UnscaledDeltaTime();
        double total = n->TotalDuration();
        bool done = n->Render(std::min(n->elapsed, total));
        // A callback run inside Render may already have ended this tween.
        if (done && !Ended(*n)) {
            n->completed = true;
            n->FireComplete();
            n->SettleCompletion();
        }
    }
    // Drops the snapshot's references first, so the sweep below can free the ended nodes. Tweens
    // taken into a sequence leave the registry too and are kept alive by their sequence entry.
    roots.clear();
    std::erase_if(T().roots, [](const auto& n) {
        if (!Ended(*n) && !n->inSequence) {
            return false;
        }
        Unindex(*n);
        return true;
    });
}

// Ends the tweens without completing them and leaves their removal to Step's sweep. Children of a
// sequence are passed over here; RenderAt notices that their owner is gone.
void EndOwnedBy(const OwnerSet& owners) {
    std::vector<std::shared_ptr<TweenNode>> doomed;  // kept alive while their completions settle
    for (ObjectId owner : owners) {
        if (auto owned = T().byOwner.find(owner); owned != T().byOwner.end()) {
            for (const auto& [serial, n] : owned->second) {
                doomed.push_back(n);
            }
        }
    }
    // In registration order, the order they step in. Ending one settles its completion, whose callbacks
    // may end, or take into a sequence, a later one: each is checked when its turn comes.
    std::sort(doomed.begin(), doomed.end(),
              [](const auto& a, const auto& b) { return a->serial < b->serial; });
    for (const auto& n : doomed) {
        if (!n->inSequence && !Ended(*n)) {
            End(*n, Complete::No);
        }
    }
}

void Reset() {
    // Moved out first, so a tween created by a completion callback goes into the emptied registry
    // and not into the list being walked. Children end through their sequence.
    auto roots = std::move(T().roots);
    T().roots.clear();
    T().byOwner.clear();
    for (auto& n : roots) {
        if (!n->inSequence) {
            End(*n, Complete::No);
        }
    }
}

}  // namespace Tweening

// --- handles ---

Sequence Tween::NewSequence(const Object* owner) {
    auto node = std::make_shared<Detail::SequenceNode>();
    node->ease = Ease::Linear;
    return Sequence(Detail::Register(std::move(node), owner));
}

void Tween::KillAll(const Object* owner, Complete complete) {
    if (!owner) {
        return;
    }
    ObjectId id = owner->Id();
    // A copy, since callbacks run by End may register new tweens and reallocate the vector.
    auto roots = T().roots;
    for (auto& n : roots) {
        if (n->hasOwner && n->owner == id && !n->inSequence) {
            End(*n, complete);
        }
    }
}

// A null owner counts all running tweens. A sequence counts as one, without its children.
size_t Tween::RunningCount(const Object* owner) {
    size_t count = 0;
    for (const auto& n : T().roots) {
        if (!Ended(*n) && !n->inSequence && (!owner || (n->hasOwner && n->owner == owner->Id()))) {
            ++count;
        }
    }
    return count;
}

Tween& Tween::SetEase(Ease ease) {
    if (auto n = node_.lock()) {
        n->ease = ease;
    }
    return *this;
}

Tween& Tween::SetDelay(double seconds) {
    if (auto n = node_.lock()) {
        n->delay = std::max(0.0, seconds);
    }
    return *this;
}

Tween& Tween::SetLoops(int count, LoopType type) {
    if (auto n = node_.lock()) {
        // Any negative count becomes -1, meaning endless, and 0 becomes 1.
        n->loops = count < 0 ? -1 : std::max(1, count);
        n->loopType = type;
    }
    return *this;
}

Tween& Tween::SetRelative(bool relative) {
    if (auto n = node_.lock()) {
        n->relative = relative;
    }
    return *this;
}

Tween& Tween::SetTimeBase(TimeBase base) {
    if (auto n = node_.lock()) {
        n->timeBase = base;
    }
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> call) {
    // An empty function is dropped here, as calling it later would throw.
    if (auto n = node_.lock(); n && call) {
        n->onComplete.push_back(std::move(call));
    }
    return *this;
}

void Tween::WrongValueType() {
    Log::Error("Tween::From: the value type differs from the tween's");
}

bool Tween::IsActive() const {
    auto n = node_.lock();
    return n && !Ended(*n);
}

bool Tween::IsPlaying() const {
    auto n = node_.lock();
    return n && !Ended(*n) && !n->paused;
}

// Only Step looks at this flag, so pausing a child does not hold it back inside its sequence.
void Tween::Pause() {
    if (auto n = node_.lock()) {
        n->paused = true;
    }
}

void Tween::Play() {
    if (auto n = node_.lock()) {
        n->paused = false;
    }
}

void Tween::Kill(Complete complete) {
    if (auto n = node_.lock()) {
        End(*n, complete);
    }
}

// The length of one play, without delay or loops.
double Tween::Duration() const {
    auto n = node_.lock();
    return n ? n->duration : 0;
}

double Tween::Elapsed() const {
    auto n = node_.lock();
    return n ? n->elapsed : 0;
}

void Tween::Goto(double progress) {
    auto n = node_.lock();
    if (!n || Ended(*n)) {
        return;
    }
    double p = std::clamp(progress, 0.0, 1.0);
    // Progress is measured within the current play: delay 1, duration 2, play 1 and progress 0.5
    // give 1 + 1 + 2 = 4.
    double time =
        n->delay + p * n->duration + (n->lastLoop > 0 ? static_cast<double>(n->lastLoop) * n->duration : 0);
    n->Render(time);
}

// Callers share one future, created on first request. It resolves on a kill as well as on
// completion, and for a tween that has ended or is gone it is already resolved.
Future<void> Tween::Completion() const {
    auto n = node_.lock();
    if (!n || Ended(*n)) {
        Promise<void> done;
        done.Resolve();
        return done.GetFuture();
    }
    if (!n->completion) {
        n->completion = std::make_shared<Detail::FutureState<void>>();
    }
    return Future<void>(n->completion);
}

// --- sequences ---

std::shared_ptr<Detail::SequenceNode> Sequence::Node() const {
    return std::dynamic_pointer_cast<Detail::SequenceNode>(node_.lock());
}

bool Sequence::AddTween(double position, const Tween& tween, bool isJoin) {
    auto s = Node();
    auto child = tween.node_.lock();
    if (!s || !child) {
        return false;
    }
    // Elapsed time counts as started too, so a sequence still waiting out its delay is closed to
    // new tweens.
    if (s->started || s->elapsed > 0) {
        Log::Error("Tweens can only be added to a sequence before it starts");
        return false;
    }
    // Refusing the sequence itself prevents a cycle that KillChildren and RenderAt would follow
    // without end.
    if (child == s || child->inSequence || child->started || Ended(*child)) {
        Log::Error("A tween that runs on its own, or belongs to a sequence, cannot be added to a sequence");
        return false;
    }
    // From here on the sequence drives the child and Step no longer advances it.
    child->inSequence = true;
    // Joins leave this position alone, so several in a row start together: after appending tweens
    // of 2 s and 3 s, each Join starts at 2.
    if (!isJoin) {
        s->lastAppendPosition = position;
    }
    s->Add(position, child, nullptr);
    return true;
}

Sequence& Sequence::Append(const Tween& tween) {
    if (auto s = Node()) {
        AddTween(s->duration, tween, false);
    }
    return *this;
}

Sequence& Sequence::Join(const Tween& tween) {
    if (auto s = Node()) {
        AddTween(s->lastAppendPosition, tween, true);
    }
    return *this;
}

Sequence& Sequence::Insert(double at, const Tween& tween) {
    // Passed as a join so that a later Join still lines up with the last appended tween.
    AddTween(at, tween, true);
    return *this;
}

Sequence& Sequence::AppendInterval(double seconds) {
    if (auto s = Node(); s && !s->started) {
        // Adds no entry; the longer duration alone makes the next Append start later.
        s->duration += std::max(0.0, seconds);
    }
    return *this;
}

Sequence& Sequence::PrependInterval(double seconds) {
    if (auto s = Node(); s && !s->started) {
        double d = std::max(0.0, seconds);
        // A uniform shift keeps the entries sorted: positions 0 and 2 become 1 and 3 for an
        // interval of 1. The join position moves along with them.
        for (auto& e : s->entries) {
            e.position += d;
        }
        s->duration += d;
        s->lastAppendPosition += d;
    }
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> call) {
    if (auto s = Node(); s && !s->started) {
        // A callback has no length, so the duration stays as it is and the next Append starts at
        // the same time.
        s->Add(s->duration, nullptr, std::move(call));
    }
    return *this;
}

Sequence& Sequence::InsertCallback(double at, std::function<void()> call) {
    if (auto s = Node(); s && !s->started) {
        // A position past the end extends the sequence: a callback at 5 in a 3 s sequence makes it
        // last 5 s.
        s->Add(at, nullptr, std::move(call));
    }
    return *this;
}

}  // namespace Orvanta::Engine
