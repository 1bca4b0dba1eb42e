/*
 * Searches the states a story can get into by playing actions on a real StoryParser, then reports
 * what was found. Expand plays the moves of one state on the live parser; Arrive turns the place
 * it lands on into a numbered state, an edge and a queue entry. When the live parser stands
 * elsewhere, Rebuild makes a new one from the state's stored JSON texts. The parser's log is input
 * too: a listener gathers errors and passed-over dialogs, which must be used or cleared before the
 * next action. Summarise works on the graph once the search has ended.
 */
#include "story_engine/StoryExplore.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "json/Log.h"
#include "story_engine/StoryParser.h"

namespace Orvanta::Story {
namespace {

using Json::Ordered;
using BubbleType = StoryViewState::BubbleType;

// Stands for no state, no index and no component. Being the largest size_t, it also serves as the
// start value of a std::min search, as for `first` in FindLoopsAndCosts.
constexpr size_t kNone = std::numeric_limits<size_t>::max();

// What the parser logs when it passes over a dialog that has nothing to show.
constexpr std::string_view kPassedOver = "No dialog to show";

// With the replace handler, invalid UTF-8 comes out as replacement characters; the default handler
// would throw in the middle of the search. The compact text doubles as identity: two values are
// the same to the search when their dumps are equal.
std::string Dump(const Ordered& value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Hands out one number per distinct text.
class Interner {
public:
    size_t Id(std::string text) {
        auto [it, added] = ids_.try_emplace(std::move(text), texts_.size());
        if (added) {
            texts_.push_back(&it->first);
        }
        return it->second;
    }
    const std::string& Text(size_t id) const { return *texts_[id]; }

private:
    std::unordered_map<std::string, size_t> ids_;
    // Points at the keys inside ids_. An unordered_map keeps its elements in place when it
    // rehashes, so the pointers last as long as the map, from which nothing is erased.
    std::vector<const std::string*> texts_;
};

// Identity of a state, as three interned numbers, so that comparing two states takes no JSON work.
// States that differ in anything not covered here are merged into one.
struct StateKey {
    size_t progress = 0;
    size_t inputs = 0;
    size_t choices = 0;  // a node of the choice-record chains; 0 is "no records"
    bool operator==(const StateKey&) const = default;
};

struct StateKeyHash {
    size_t operator()(const StateKey& key) const {
        size_t h = key.progress;
        h = h * 0x9e3779b97f4a7c15ULL + key.inputs;
        h = h * 0x9e3779b97f4a7c15ULL + key.choices;
        return h;
    }
};

// One accepted action. Edges to known states are kept too, since loops are found from them, and
// two actions leading to the same state stay separate edges with their own prices.
struct Edge {
    size_t to = 0;
    int64_t price = 0;
    std::string action;
    ExplorePosition at;  // where the action was taken
};

// A node of the graph, named by its index in states_. The index stays good while the vector grows,
// a reference does not, so code that calls Arrive looks the state up again.
struct State {
    StateKey key;
    ExplorePosition position;
    bool completed = false;
    bool expanded = false;
    bool truncated = false;  // a way on from it was left unsearched at the states bound
    size_t parent = kNone;   // the state it was first reached from, with `action`
    std::string action;
    std::vector<Edge> edges;
};

// Tarjan's strongly connected components over the state graph, without recursion (paths run to thousands
// of steps). Components come out sinks first.
std::vector<size_t> Components(const std::vector<State>& states, size_t& count) {
    // Example: edges 0->1, 1->0 and 1->2. State 2 finishes first and becomes component 0; states 0
    // and 1 then close together as component 1. An edge between components therefore leads to a
    // lower number, which the cost pass in FindLoopsAndCosts depends on.
    std::vector<size_t> component(states.size(), kNone);
    std::vector<size_t> index(states.size(), kNone);
    std::vector<size_t> low(states.size(), 0);
    std::vector<bool> onStack(states.size(), false);
    std::vector<size_t> stack;
    std::vector<std::pair<size_t, size_t>> work;  // (state, next edge)
    size_t next = 0;
    count = 0;
    for (size_t root = 0; root < states.size(); ++root) {
        if (index[root] != kNone) {
            continue;
        }
        work.emplace_back(root, 0);
        while (!work.empty()) {
            // v and e refer into `work`, so they dangle once emplace_back below grows it. That is
            // why the edge counter is advanced before the push, w is a copy and the branch goes
            // straight to `continue`.
            auto& [v, e] = work.back();
            if (e == 0 && index[v] == kNone) {
                index[v] = low[v] = next++;
                stack.push_back(v);
                onStack[v] = true;
            }
            if (e < states[v].edges.size()) {
                const size_t w = states[v].edges[e++].to;
                if (index[w] == kNone) {
                    work.emplace_back(w, 0);
                } else if (onStack[w]) {
                    // Only a state still on the stack can belong to the open component. One
                    // already given a component was finished earlier, and letting it lower low[v]
                    // would merge separate components.
                    low[v] = std::min(low[v], index[w]);
                }
                continue;
            }
            const size_t done = v;
            work.pop_back();
            if (!work.empty()) {
                low[work.back().first] = std::min(low[work.back().first], low[done]);
            }
            // A state that reaches nothing older than itself is the root of its component, whose
            // members are what lies above it on the stack, itself included.
            if (low[done] == index[done]) {
                for (;;) {
                    const size_t w = stack.back();
                    stack.pop_back();
                    onStack[w] = false;
                    component[w] = count;
                    if (w == done) {
                        break;
                    }
                }
                ++count;
            }
        }
    }
    return component;
}

// Owns the state graph, the interned texts and the one live parser. The constructor records the
// start as state 0 and queues it; Run expands the graph from there.
class Explorer {
public:
    // The state bound is raised to at least 1, so the start fits. Arrive relies on that: at the
    // bound it marks states_[from], and for the start `from` is kNone.
    Explorer(const Ordered& document, const ExploreSettings& settings)
        : settings_(settings), maxStates_(static_cast<size_t>(std::max<int64_t>(settings.maxStates, 1))) {
        // Registered before the first parser is built, so that what its construction logs is
        // caught and charged to the start position.
        listener_ = Log::AddListener([this](Log::Level level, std::string_view message) {
            if (level == Log::Level::Error) {
                logged_.emplace_back(message);
            } else if (message == kPassedOver) {
                ++passedOver_;
            }
        });
        auto first = std::make_unique<StoryParser>(document);
        // The parser narrows dialogs in place as it reads them: later parsers start from the script as
        // written, with the containers the first one normalised.
        base_ = first->GetDocument();
        if (const Ordered* scenario = Json::Find(document, "scenario");
            scenario != nullptr && scenario->is_object()) {
            base_["scenario"] = *scenario;
        }
        slug_ = first->GetCurrentChapterSlug();
        IndexScript();
        // Node 0 stands for the empty chain. The walks in AddChoiceRecord and ChoiceRecords stop
        // at it, so it must be there before the first Arrive.
        choiceNodes_.push_back({0, kNone});
        live_ = std::move(first);
        liveState_ = Arrive(kNone, "", 0, {});
    }

    Explorer(const Explorer&) = delete;
    Explorer& operator=(const Explorer&) = delete;
    ~Explorer() { Log::RemoveListener(listener_); }

    ExploreReport Run() {
        const auto began = std::chrono::steady_clock::now();
        ExploreReport report;
        while (!fresh_.empty() || !repeats_.empty()) {
            if (boundReached_) {
                break;
            }
            // The clock is read on every 64th round only, so the search can overrun the limit
            // somewhat. A maxSeconds of 0 or below means no time limit.
            if (settings_.maxSeconds > 0 && (++checks_ & 63U) == 0 &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count() >
                    settings_.maxSeconds) {
                report.complete = false;
                report.bound = "time";
                break;
            }
            // Both vectors are used as stacks, so the search goes deep first. States at new
            // positions come before states that revisit a position with other data, which spreads
            // the search over the script before a bound ends it.
            auto& queue = fresh_.empty() ? repeats_ : fresh_;
            const size_t next = queue.back();
            queue.pop_back();
            Expand(next);
        }
        // Tested after the loop as well, since the expansion that hits the bound may have left
        // both queues empty.
        if (boundReached_) {
            report.complete = false;
            report.bound = "states";
        }
        report.states = static_cast<int64_t>(states_.size());
        Summarise(report);
        return report;
    }

private:
    // Every dialog of the script in playing order, with the "goto"s that name each plan.
    void IndexScript() {
        const Ordered* sequences = Json::Find(base_["scenario"], "sequences");
        if (sequences == nullptr || !sequences->is_array()) {
            return;
        }
        for (size_t s = 0; s < sequences->size(); ++s) {
            const Ordered* plans = Json::Find((*sequences)[s], "plans");
            if (plans == nullptr || !plans->is_array()) {
                continue;
            }
            for (size_t p = 0; p < plans->size(); ++p) {
                const Ordered* dialogs = Json::Find((*plans)[p], "dialogs");
                if (dialogs == nullptr || !dialogs->is_array()) {
                    continue;
                }
                for (size_t d = 0; d < dialogs->size(); ++d) {
                    // Sequences and plans count from 1, dialogs from 0: the third dialog of the
                    // first plan in sequence 2 is {2, 1, 2}. Pushing in script order keeps
                    // dialogs_ sorted for the binary search in NoteReached.
                    const ExplorePosition at{static_cast<int64_t>(s + 1), static_cast<int64_t>(p + 1),
                                             static_cast<int64_t>(d)};
                    dialogs_.push_back(at);
                    IndexJumps((*dialogs)[d], at);
                }
            }
        }
    }

    void IndexJumps(const Ordered& dialog, const ExplorePosition& at) {
        const Ordered* display = Json::Find(dialog, "display");
        if (display == nullptr || !display->is_array()) {
            return;
        }
        for (const Ordered& element : *display) {
            const Ordered* onclick = Json::Find(element, "onclick");
            if (onclick == nullptr || !onclick->is_array()) {
                continue;
            }
            for (const Ordered& action : *onclick) {
                const Ordered* params = Json::Find(action, "params");
                if (Json::ReadTextOr(action, "action") != "goto" || params == nullptr || !slug_ ||
                    Json::ReadTextOr(*params, "chapter") != *slug_) {
                    continue;
                }
                // Keyed by target, so UnreachedReason can ask who leads to a plan. An entry comes
                // into being with its first jump, so a list found there is never empty.
                jumps_[{Json::ReadInt64(*params, "sequence"), Json::ReadInt64(*params, "plan")}].push_back(
                    {at, Json::Find(element, "condition") != nullptr});
            }
        }
    }

    // The chain node for `parent` with `record` added, unless the chain holds that record already.
    size_t AddChoiceRecord(size_t parent, size_t record) {
        // Skipping a record already held keeps a loop that repeats the same choice from producing
        // new states without end. Example: from node 0, record 5 makes node 1 and record 7 then
        // makes node 2; adding 5 to node 2 returns 2.
        for (size_t node = parent; node != 0; node = choiceNodes_[node].first) {
            if (choiceNodes_[node].second == record) {
                return parent;
            }
        }
        // The child number is the index the node is about to get, so the push must follow at once.
        // Chains with the same records in the same order share one node; another order gives
        // another node.
        auto [it, added] = choiceChildren_.try_emplace({parent, record}, choiceNodes_.size());
        if (added) {
            choiceNodes_.emplace_back(parent, record);
        }
        return it->second;
    }

    Ordered ChoiceRecords(size_t node) const {
        std::vector<size_t> records;
        for (; node != 0; node = choiceNodes_[node].first) {
            records.push_back(choiceNodes_[node].second);
        }
        Ordered out = Ordered::array();
        // The chain was walked from the newest record to the oldest; reading it backwards restores
        // the order in which the choices were made.
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            out.push_back(Json::Parse<Ordered>(records_.Text(*it)).value_or(Ordered()));
        }
        return out;
    }

    // Records the state the live parser stands at after an action from `from` (kNone: the start), whose
    // choice records were `fromChoices` before it. Returns the state's number.
    size_t Arrive(size_t from, std::string action, size_t fromChoiceCount, const ExplorePosition& at) {
        const StoryParser& parser = *live_;
        StateKey key;
        key.progress = progress_.Id(Dump(parser.GetCurrentProgress()));
        key.inputs = inputs_.Id(Dump(parser.GetInputs()));
        // The key starts from the chain of the state left and adds just the records appended by
        // the action, so fromChoiceCount must have been read before playing it. For the start, the
        // records the document came with are added from the first.
        key.choices = from == kNone ? 0 : states_[from].key.choices;
        const Ordered& records = parser.GetChoices();
        for (size_t i = from == kNone ? 0 : fromChoiceCount; i < records.size(); ++i) {
            key.choices = AddChoiceRecord(key.choices, records_.Id(Dump(records[i])));
        }
        const ExplorePosition position{parser.GetCurrentSequenceNumber(), parser.GetCurrentPlanNumber(),
                                       parser.GetCurrentDialogNumber()};
        NoteReached(position);
        const std::vector<std::string> path = from == kNone ? std::vector<std::string>{} : Path(from);
        // A message logged on the way is put down to the step where the action was taken, not
        // where it led; only the start has no such step. This happens before the bound test, so
        // errors met on arrival at an unrecorded state are kept.
        for (std::string& message : logged_) {
            NoteError(from == kNone ? position : at, std::move(message), path, action);
        }
        logged_.clear();

        auto found = known_.find(key);
        if (found == known_.end() && states_.size() >= maxStates_) {
            // The bound: the way on from `from` is left unsearched.
            boundReached_ = true;
            states_[from].truncated = true;
            return kNone;
        }
        auto [it, added] = known_.try_emplace(key, states_.size());
        if (added) {
            State state;
            state.key = key;
            state.position = position;
            state.completed = parser.IsChapterCompleted();
            state.parent = from;
            state.action = action;
            // Tells whether an earlier state stood at this position, which picks the queue. A
            // state is queued once, when it is added, and a completed one not at all, so Expand
            // runs at most once per state.
            const bool newPosition = positions_.insert(position).second;
            states_.push_back(std::move(state));
            if (!states_.back().completed) {
                (newPosition ? fresh_ : repeats_).push_back(it->second);
            }
        }
        if (from != kNone) {
            states_[from].edges.push_back({it->second, lastPrice_, std::move(action), at});
        }
        return it->second;
    }

    // The dialog the parser stands at counts as reached, and so do those it passed over on the way: they are
    // the ones right before it in playing order (passing over only moves forward, one dialog at a time).
    void NoteReached(const ExplorePosition& position) {
        // When the position is not a dialog of the script, this finds the next dialog in order,
        // and the walk back below still starts from the right place.
        auto it = std::lower_bound(dialogs_.begin(), dialogs_.end(), position);
        const bool atDialog = it != dialogs_.end() && *it == position;
        if (atDialog) {
            reached_.insert(position);
            liveRead_.insert(position);
        }
        // Example: landing on dialog 4 with passedOver_ at 2 marks dialogs 3 and 2 of the same
        // plan as reached. A dialog this parser had read before sets liveRereadDialog_, which
        // makes Expand give the parser up.
        for (; passedOver_ > 0 && it != dialogs_.begin(); --passedOver_) {
            --it;
            reached_.insert(*it);
            if (!liveRead_.insert(*it).second) {
                liveRereadDialog_ = true;
            }
        }
        passedOver_ = 0;
    }

    void NoteError(const ExplorePosition& at, std::string message, std::vector<std::string> path,
                   const std::string& action) {
        if (!action.empty()) {
            path.push_back(action);
        }
        // One finding for each position and message: the first path that met the error is kept,
        // later ones are dropped.
        if (errorsSeen_.insert({at, message}).second) {
            errors_.push_back({at, std::move(message), std::move(path)});
        }
    }

    std::vector<std::string> Path(size_t state) const {
        std::vector<std::string> path;
        // Follows the first way each state was reached, which need not be the shortest. The start
        // has no parent and adds no action, so its path is empty.
        for (; states_[state].parent != kNone; state = states_[state].parent) {
            path.push_back(states_[state].action);
        }
        std::reverse(path.begin(), path.end());
        return path;
    }

    // A parser standing at `state`, as a player resuming there is given it.
    void Rebuild(size_t state) {
        const State& s = states_[state];
        // Only the parts held in the key are put back, over a copy of base_, so base_ stays usable
        // for the next rebuild. A text that does not parse becomes an empty object, or a null
        // among the choice records.
        Ordered document = base_;
        Ordered& user = document["infos"]["userData"];
        user["chapters"][0] =
            Json::Parse<Ordered>(progress_.Text(s.key.progress)).value_or(Ordered::object());
        user["inputs"] = Json::Parse<Ordered>(inputs_.Text(s.key.inputs)).value_or(Ordered::object());
        user["choices"] = ChoiceRecords(s.key.choices);
        live_.reset();
        live_ = std::make_unique<StoryParser>(std::move(document));
        liveState_ = state;
        liveRead_.clear();
        liveRereadDialog_ = false;
        // These resets must follow the construction, which may log while it reads the current
        // step; left in place, that output would be charged to the next action.
        passedOver_ = 0;
        // The reading of the step was seen when the state was first reached.
        logged_.clear();
        liveRead_.insert(s.position);
    }

    // One action to try. `word` is how paths and reports name it; `number` serves Choice and
    // Inventory, `text` serves Input, and `price` is nonzero only where an option carries one.
    struct Move {
        std::string word;
        enum class Kind { Tap, Choice, Inventory, Input, Wear } kind = Kind::Tap;
        int64_t number = 0;
        std::string text;
        int64_t price = 0;
    };

    std::vector<Move> Moves(const StoryViewState& view) const {
        std::vector<Move> moves;
        switch (view.bubbleType) {
            case BubbleType::ChoicesNormal:
            case BubbleType::ChoicesDirections:
            case BubbleType::ChoicesInventory: {
                const bool item = view.bubbleType == BubbleType::ChoicesInventory;
                // A step without options gives no moves, as does an input step when the settings
                // hold no answers; Expand then reports a dead end.
                for (const auto& option :
                     view.choices.value_or(std::vector<StoryViewState::ChoiceBubble>{})) {
                    moves.push_back({(item ? "inventory=" : "choice=") + std::to_string(option.choice),
                                     item ? Move::Kind::Inventory : Move::Kind::Choice,
                                     option.choice,
                                     {},
                                     option.price});
                }
                break;
            }
            case BubbleType::InputDialog:
                for (const auto& answer : settings_.answers) {
                    moves.push_back({"input=" + answer, Move::Kind::Input, 0, answer, 0});
                }
                break;
            case BubbleType::ChoicesWear:
                moves.push_back({"wear", Move::Kind::Wear, 0, {}, 0});
                break;
            default:
                moves.push_back({"tap", Move::Kind::Tap, 0, {}, 0});
                break;
        }
        return moves;
    }

    // Plays each move of `state`; the first on the live parser when it stands there, the others on
    // parsers rebuilt at the state. The move played last leaves the live parser at its result, which is
    // searched next when it is new.
    void Expand(size_t state) {
        states_[state].expanded = true;
        if (liveState_ != state) {
            Rebuild(state);
        }
        const ExplorePosition at = states_[state].position;
        const std::vector<Move> moves = Moves(live_->GetCurrentState());
        if (moves.empty()) {
            deadEnds_.push_back({state, "an answer step with no option left to pick"});
            return;
        }
        // Goes from the last move to the first, so with three moves the order is 2, 1, 0. The
        // first option is played last: its state, if queued, is on top of its stack and the live
        // parser can already stand there, which saves a rebuild.
        for (size_t i = moves.size(); i-- > 0;) {
            if (liveState_ != state) {
                Rebuild(state);
            }
            // Must come before Play, because the option's text is read from the view that the move
            // replaces. A paid option is thus listed even when the step then refuses it.
            RecordPaid(at, moves[i]);
            const size_t choiceCount = live_->GetChoices().size();
            bool completed = false;
            // A move counts as taken only when the parser calls back before Play returns; without
            // the call it is treated as refused.
            Play(moves[i], [&completed] { completed = true; });
            if (!completed) {
                // Refused: the parser stays where it was.
                logged_.clear();
                continue;
            }
            lastPrice_ = moves[i].price;
            const ExplorePosition landed{live_->GetCurrentSequenceNumber(), live_->GetCurrentPlanNumber(),
                                         live_->GetCurrentDialogNumber()};
            // Asked before Arrive, which adds the landing position to liveRead_ and would turn the
            // answer into a false yes.
            const bool rereadTarget = liveRead_.contains(landed);
            liveRereadDialog_ = false;
            const size_t to = Arrive(state, moves[i].word, choiceCount, at);
            lastPrice_ = 0;
            // A dialog read a second time by one parser shows what its first reading left of it: the state
            // is searched on from a parser of its own.
            liveState_ = rereadTarget || liveRereadDialog_ ? kNone : to;
            if (to == kNone) {
                return;
            }
        }
        // An accepted move leaves an edge, even one back to the same state, so no edges means that
        // all moves were refused. Truncated states are left out, as their missing edge comes from
        // the bound.
        if (states_[state].edges.empty() && !states_[state].truncated) {
            deadEnds_.push_back({state, "the step refuses every action (" + moves.front().word +
                                            (moves.size() > 1 ? ", ..." : "") + ")"});
        }
    }

    void Play(const Move& move, const StoryParser::OnComplete& done) {
        switch (move.kind) {
            case Move::Kind::Tap:
                live_->ProcessTap(done);
                break;
            case Move::Kind::Choice:
                live_->ProcessChoice(move.number, done);
                break;
            case Move::Kind::Inventory:
                live_->ProcessInventory(move.number, done);
                break;
            case Move::Kind::Input:
                live_->ProcessInput(move.text, done);
                break;
            case Move::Kind::Wear:
                // Outfits are not varied: a wear step is tried once, with an empty object.
                live_->ProcessWear(Ordered::object(), done);
                break;
        }
    }

    void RecordPaid(const ExplorePosition& at, const Move& move) {
        // Options are told apart by position and number, so one met again in other states keeps
        // the price and text of its first meeting. Free options are not recorded.
        if (move.price <= 0 || !paidSeen_.insert({at, move.number}).second) {
            return;
        }
        std::string text;
        for (const auto& option :
             live_->GetCurrentState().choices.value_or(std::vector<StoryViewState::ChoiceBubble>{})) {
            if (option.choice == move.number) {
                text = option.text.value_or("");
            }
        }
        paid_.push_back({at, move.word, move.number, move.price, std::move(text)});
    }

    // Tries the explanations in a fixed order, and the first that fits wins. They are inferred
    // from the positions reached and the indexed jumps, so after a search cut short by a bound
    // they are only hints.
    std::string UnreachedReason(const ExplorePosition& position) const {
        const bool planEntered = std::any_of(reached_.begin(), reached_.end(), [&](const ExplorePosition& p) {
            return p.sequence == position.sequence && p.plan == position.plan;
        });
        if (planEntered) {
            return "the steps before it in its plan always jump away or end the chapter";
        }
        auto jumps = jumps_.find({position.sequence, position.plan});
        if (jumps != jumps_.end()) {
            for (const Jump& jump : jumps->second) {
                if (reached_.contains(jump.from) && jump.conditional) {
                    return "the \"goto\" to its plan at " + FormatPosition(jump.from) +
                           " is on an element whose condition no explored path meets (a condition on a "
                           "variable of an earlier chapter is met only after that chapter)";
                }
            }
            return "only steps that are not reached jump to its plan (" +
                   FormatPosition(jumps->second.front().from) + ")";
        }
        if (position.plan == 1 && position.sequence == 1) {
            return "the chapter is resumed past it";
        }
        return "no \"goto\" names its plan and the plan before it never runs to its end";
    }

    void Summarise(ExploreReport& report) {
        report.dialogsTotal = static_cast<int64_t>(dialogs_.size());
        report.dialogsReached = static_cast<int64_t>(reached_.size());
        for (const ExplorePosition& position : dialogs_) {
            if (!reached_.contains(position)) {
                std::string reason;
                if (!report.complete) {
                    reason = "not reached within the " + report.bound + " bound; ";
                }
                reason += UnreachedReason(position);
                report.unreached.push_back({position, std::move(reason)});
            }
        }
        std::set<ExplorePosition> endings;
        for (size_t i = 0; i < states_.size(); ++i) {
            // One ending per position: the state with the lowest number stands for the others, and
            // its path is the one shown.
            if (states_[i].completed && endings.insert(states_[i].position).second) {
                report.endings.push_back({states_[i].position, "", Path(i)});
            }
        }
        for (const auto& [state, why] : deadEnds_) {
            report.deadEnds.push_back({states_[state].position, why, Path(state)});
        }
        report.errors = errors_;
        report.paidOptions = paid_;
        FindLoopsAndCosts(report);
    }

    void FindLoopsAndCosts(ExploreReport& report) const {
        size_t count = 0;
        const std::vector<size_t> component = Components(states_, count);
        std::vector<size_t> first(count, kNone);
        std::vector<bool> cyclic(count, false);
        std::vector<bool> exits(count, false);
        std::vector<bool> paidInside(count, false);
        for (size_t v = 0; v < states_.size(); ++v) {
            const size_t c = component[v];
            first[c] = std::min(first[c], v);
            if (!states_[v].expanded || states_[v].truncated || states_[v].completed) {
                // A component counts as having a way out when some state in it was not fully
                // searched, so a bounded search reports no loop it cannot be sure of.
                exits[c] = true;  // searched no further, or an ending
            }
            for (const Edge& edge : states_[v].edges) {
                if (component[edge.to] == c) {
                    // An edge that stays inside a strongly connected component lies on a cycle, so
                    // it can be taken again and again; a priced one makes the cost unlimited.
                    cyclic[c] = true;
                    paidInside[c] = paidInside[c] || edge.price > 0;
                } else {
                    exits[c] = true;
                }
            }
        }
        std::vector<std::vector<size_t>> members(count);
        for (size_t v = 0; v < states_.size(); ++v) {
            members[component[v]].push_back(v);
        }
        std::vector<size_t> loops;
        for (size_t c = 0; c < count; ++c) {
            // Only a trap with no way out is reported, once, at its first state. Example: states 3
            // and 4 leading to each other give a loop at state 3; one more edge from 4 to an
            // ending clears it.
            if (cyclic[c] && !exits[c]) {
                loops.push_back(first[c]);
            }
        }
        std::sort(loops.begin(), loops.end());
        for (size_t state : loops) {
            // A step whose every action leads back to itself cannot move on; a longer round is a loop.
            const bool alone = members[component[state]].size() == 1;
            (alone ? report.deadEnds : report.loops)
                .push_back(
                    {states_[state].position,
                     alone ? "every action leads back to this step" : "a loop that never reaches an ending",
                     Path(state)});
        }
        // The most a player can pay from each component on: components come sinks first.
        constexpr int64_t kUnbounded = -1;
        // best[c] is the highest sum of prices from component c on. Each edge out leads to a lower
        // number, so best[to] is final when c reads it. Example: an edge of price 5 to a component
        // worth 10 beats one of price 12 to a component worth 0, giving 15.
        std::vector<int64_t> best(count, 0);
        std::vector<const Edge*> bestEdge(count, nullptr);
        for (size_t c = 0; c < count; ++c) {
            best[c] = paidInside[c] ? kUnbounded : 0;
            for (size_t v : members[c]) {
                for (const Edge& edge : states_[v].edges) {
                    const size_t to = component[edge.to];
                    if (to == c || best[c] == kUnbounded) {
                        continue;
                    }
                    if (best[to] == kUnbounded) {
                        best[c] = kUnbounded;
                    } else if (bestEdge[c] == nullptr || edge.price + best[to] > best[c]) {
                        best[c] = edge.price + best[to];
                        bestEdge[c] = &edge;
                    }
                }
            }
        }
        if (states_.empty()) {
            return;
        }
        report.mostExpensivePath = best[component[0]];
        if (report.mostExpensivePath <= 0) {
            return;
        }
        // Follows the best edges down; the component number falls with each step, so the walk
        // ends. A finite total means that no priced edge lies inside a component passed, so the
        // picks add up to mostExpensivePath.
        for (size_t c = component[0]; best[c] > 0 && bestEdge[c] != nullptr; c = component[bestEdge[c]->to]) {
            if (bestEdge[c]->price > 0) {
                report.mostExpensivePicks.push_back(FormatPosition(bestEdge[c]->at) + ": " +
                                                    bestEdge[c]->action + " (" +
                                                    std::to_string(bestEdge[c]->price) + ")");
            }
        }
    }

    struct Jump {
        ExplorePosition from;
        bool conditional = false;
    };

    const ExploreSettings& settings_;
    const size_t maxStates_;
    bool boundReached_ = false;
    int listener_ = 0;
    Ordered base_;
    std::optional<std::string> slug_;
    std::vector<ExplorePosition> dialogs_;
    std::map<std::pair<int64_t, int64_t>, std::vector<Jump>> jumps_;

    Interner progress_;
    Interner inputs_;
    Interner records_;
    std::vector<std::pair<size_t, size_t>> choiceNodes_;  // (parent node, record)
    std::map<std::pair<size_t, size_t>, size_t> choiceChildren_;

    std::vector<State> states_;
    std::unordered_map<StateKey, size_t, StateKeyHash> known_;
    std::set<ExplorePosition> positions_;
    std::vector<size_t> fresh_;    // states at positions no state had before them
    std::vector<size_t> repeats_;  // states at positions seen already
    uint32_t checks_ = 0;

    std::unique_ptr<StoryParser> live_;
    // kNone marks a parser that must not be played on: Expand then rebuilds before the next move.
    size_t liveState_ = kNone;
    std::set<ExplorePosition> liveRead_;  // dialogs the live parser has read
    bool liveRereadDialog_ = false;
    int64_t lastPrice_ = 0;

    // Filled by the log listener and emptied by Arrive, Rebuild or a refused move, so that no
    // message is charged to the wrong action.
    std::vector<std::string> logged_;
    size_t passedOver_ = 0;
    std::set<ExplorePosition> reached_;
    std::set<std::pair<ExplorePosition, std::string>> errorsSeen_;
    std::vector<ExploreReport::Finding> errors_;
    std::vector<std::pair<size_t, std::string>> deadEnds_;
    std::set<std::pair<ExplorePosition, int64_t>> paidSeen_;
    std::vector<ExploreReport::PaidOption> paid_;
};

Ordered PositionJson(const ExplorePosition& position) {
    Ordered out = Ordered::object();
    out["sequence"] = position.sequence;
    out["plan"] = position.plan;
    out["dialog"] = position.dialog;
    return out;
}

Ordered FindingsJson(const std::vector<ExploreReport::Finding>& findings, bool withMessage) {
    Ordered out = Ordered::array();
    for (const auto& finding : findings) {
        Ordered item = Ordered::object();
        item["position"] = PositionJson(finding.position);
        // Endings carry an empty message, so their entries leave the field out.
        if (withMessage) {
            item["message"] = finding.message;
        }
        item["path"] = finding.path;
        out.push_back(std::move(item));
    }
    return out;
}

// A path as a person reads it: runs of taps counted ("tap*12 choice=2 tap*3").
std::string PathText(const std::vector<std::string>& path) {
    if (path.empty()) {
        return "(the start)";
    }
    std::string out;
    for (size_t i = 0; i < path.size();) {
        size_t run = 1;
        // Counts equal neighbours: tap, tap, choice=2 gives "tap*2 choice=2".
        while (i + run < path.size() && path[i + run] == path[i]) {
            ++run;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += path[i];
        if (run > 1) {
            out += '*' + std::to_string(run);
        }
        i += run;
    }
    return out;
}

}  // namespace

std::string FormatPosition(const ExplorePosition& position) {
    return "sequence " + std::to_string(position.sequence) + ", plan " + std::to_string(position.plan) +
           ", dialog " + std::to_string(position.dialog);
}

ExploreReport ExploreStory(const Json::Ordered& document, const ExploreSettings& settings) {
    Explorer explorer(document, settings);
    return explorer.Run();
}

Json::Ordered ExploreReportJson(const ExploreReport& report) {
    Ordered out = Ordered::object();
    out["clean"] = !report.HasErrors();
    out["complete"] = report.complete;
    out["bound"] = report.bound.empty() ? Ordered() : Ordered(report.bound);
    out["states"] = report.states;
    Ordered dialogs = Ordered::object();
    dialogs["total"] = report.dialogsTotal;
    dialogs["reached"] = report.dialogsReached;
    Ordered unreached = Ordered::array();
    for (const auto& item : report.unreached) {
        Ordered entry = Ordered::object();
        entry["position"] = PositionJson(item.position);
        entry["reason"] = item.reason;
        unreached.push_back(std::move(entry));
    }
    dialogs["unreached"] = std::move(unreached);
    out["dialogs"] = std::move(dialogs);
    out["endings"] = FindingsJson(report.endings, false);
    out["deadEnds"] = FindingsJson(report.deadEnds, true);
    out["loops"] = FindingsJson(report.loops, true);
    out["errors"] = FindingsJson(report.errors, true);
    Ordered paid = Ordered::array();
    for (const auto& option : report.paidOptions) {
        Ordered entry = Ordered::object();
        entry["position"] = PositionJson(option.position);
        entry["action"] = option.action;
        entry["choice"] = option.choice;
        entry["price"] = option.price;
        entry["text"] = option.text;
        paid.push_back(std::move(entry));
    }
    Ordered paidOptions = Ordered::object();
    paidOptions["options"] = std::move(paid);
    // A negative total means no limit. It is written as null together with `unbounded` true, so
    // that a reader does not take -1 for a price.
    paidOptions["mostExpensivePath"] =
        report.mostExpensivePath < 0 ? Ordered() : Ordered(report.mostExpensivePath);
    paidOptions["unbounded"] = report.mostExpensivePath < 0;
    paidOptions["picks"] = report.mostExpensivePicks;
    out["paid"] = std::move(paidOptions);
    return out;
}

std::vector<std::string> FormatExploreReport(const ExploreReport& report) {
    std::vector<std::string> lines;
    auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };
    add(std::to_string(report.states) + " states explored" +
        (report.complete ? std::string(", every branch searched")
                         : ", stopped at the " + report.bound + " bound: not every branch was searched"));
    add("dialogs reached: " + std::to_string(report.dialogsReached) + " / " +
        std::to_string(report.dialogsTotal));
    for (const auto& item : report.unreached) {
        add("  unreached: " + FormatPosition(item.position) + ": " + item.reason);
    }
    for (const auto& ending : report.endings) {
        add("ending: " + FormatPosition(ending.position) + ": " + PathText(ending.path));
    }
    if (report.endings.empty()) {
        add("no ending reached");
    }
    for (const auto& finding : report.deadEnds) {
        add("error: dead end: " + FormatPosition(finding.position) + ": " + finding.message + ": " +
            PathText(finding.path));
    }
    for (const auto& finding : report.loops) {
        add("error: loop without an exit: " + FormatPosition(finding.position) + ": " +
            PathText(finding.path));
    }
    for (const auto& finding : report.errors) {
        add("error: engine error: " + FormatPosition(finding.position) + ": " + finding.message + ": " +
            PathText(finding.path));
    }
    for (const auto& option : report.paidOptions) {
        add("paid option: " + FormatPosition(option.position) + ": " + option.action + " costs " +
            std::to_string(option.price) + (option.text.empty() ? "" : " (\"" + option.text + "\")"));
    }
    // A total of 0 adds no line, since no path found costs anything.
    if (report.mostExpensivePath < 0) {
        add("most expensive path: no limit (a loop repeats a paid option)");
    } else if (report.mostExpensivePath > 0) {
        std::string picks;
        for (const auto& pick : report.mostExpensivePicks) {
            picks += (picks.empty() ? "" : "; ") + pick;
        }
        add("most expensive path: " + std::to_string(report.mostExpensivePath) + ": " + picks);
    }
    return lines;
}

}  // namespace Orvanta::Story
