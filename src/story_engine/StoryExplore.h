#pragma once
// The branch explorer: plays every branch of a chapter with the story parser itself, from the document's
// saved position, and reports what a player can reach. Every option of answers, directions and items is
// taken, every sample answer is typed into prompts, a wardrobe keeps the current outfit, and a condition
// is decided by the variables and choice records of the path that reaches it.
//
// A state is the position with the story variables and the choice records (a record repeated for a plan is
// kept once: the parser reads only which options of a plan were picked and in which order first), so loops
// end. Positions never reached before are searched first; the states and time bounds are reported, never
// silent.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "json/Json.h"

namespace Orvanta::Story {

struct ExploreSettings {
    int64_t maxStates = 100'000;
    double maxSeconds = 60;                    // 0: no time bound
    std::vector<std::string> answers{"Alex"};  // typed into every text prompt, each a branch of its own
};

struct ExplorePosition {
    int64_t sequence = 0;
    int64_t plan = 0;
    int64_t dialog = 0;
    bool operator==(const ExplorePosition&) const = default;
    bool operator<(const ExplorePosition& other) const {
        return std::tie(sequence, plan, dialog) < std::tie(other.sequence, other.plan, other.dialog);
    }
};

struct ExploreReport {
    struct Unreached {
        ExplorePosition position;
        std::string reason;  // why no explored path leads there
    };
    // A finding at a step, with the actions (as orvanta-story play takes them) that lead there.
    struct Finding {
        ExplorePosition position;
        std::string message;
        std::vector<std::string> path;
    };
    struct PaidOption {
        ExplorePosition position;
        std::string action;  // "choice=N" or "inventory=N"
        int64_t choice = 0;
        int64_t price = 0;
        std::string text;
    };

    int64_t states = 0;
    bool complete = true;  // false when a bound stopped the search
    std::string bound;     // "states" or "time" when one stopped it
    int64_t dialogsTotal = 0;
    int64_t dialogsReached = 0;
    std::vector<Unreached> unreached;
    std::vector<Finding> endings;
    std::vector<Finding> deadEnds;
    std::vector<Finding> loops;  // loops without an exit, at the step where the loop is entered
    std::vector<Finding> errors;
    std::vector<PaidOption> paidOptions;
    int64_t mostExpensivePath = 0;  // the most a player can pay on one path; -1 when a loop repeats a price
    std::vector<std::string> mostExpensivePicks;  // the paid picks of that path, in playing order

    // Dead ends, loops without an exit and engine errors.
    bool HasErrors() const { return !deadEnds.empty() || !loops.empty() || !errors.empty(); }
};

// Explores the chapter of `document` (the story document itself, not an envelope).
ExploreReport ExploreStory(const Json::Ordered& document, const ExploreSettings& settings = {});

// The report as one JSON object (the stable form content CI reads; see the README).
Json::Ordered ExploreReportJson(const ExploreReport& report);

// The report as lines of text for a person.
std::vector<std::string> FormatExploreReport(const ExploreReport& report);

// "sequence 1, plan 2, dialog 3"
std::string FormatPosition(const ExplorePosition& position);

}  // namespace Orvanta::Story
