/*
 * Builds one whole chapter document in memory, in which the story, the reader's saved state and
 * the picture catalogue refer to one another by matching names and numbers. MakeChapter numbers
 * the dialogs from 0 across the entire chapter and passes each number to Dialog, which derives the
 * kind of dialog, its variable and its condition from it. MakeChapter then adds start values, past
 * choices and pictures that fit what the dialogs name. The same shape gives the same document each
 * time, so a change to a formula on one side has to be made on the other too.
 */
#pragma once
// Generated story chapters for the story benchmarks (fixed content, no randomness): `shape.dialogs` dialogs
// in plans of 50 and sequences of 10 plans, `shape.variables` variables that the dialogs store and show,
// `shape.choiceRecords` past choices, a catalogue of backgrounds and actors; with `shape.loop` the last
// dialog jumps back to the start.

#include <string>
#include <utility>

#include "json/Json.h"
#include "json/Log.h"

namespace Orvanta::Bench {

using Orvanta::Json::Ordered;

constexpr int kDialogsPerPlan = 50;
constexpr int kPlansPerSequence = 10;

// `variables` must be at least 1 when there are dialogs, since Dialog takes a remainder by it.
// `loop` needs at least one dialog to replace.
struct ChapterShape {
    int dialogs = 1000;
    int variables = 200;
    int choiceRecords = 1000;
    bool loop = false;  // the last dialog jumps back to the start
};

inline Ordered Action(const char* action, Ordered params) {
    Ordered a = Ordered::object();
    a["action"] = action;
    a["params"] = std::move(params);
    return a;
}

// The last digit of `i` picks the kind: in every ten dialogs one offers options, one is spoken by
// an actor, one depends on a past choice and seven are plain lines. The variable wraps around:
// with 200 variables, dialog 213 uses var_13.
inline Ordered Dialog(int i, int variables, const std::string& slug) {
    Ordered d = Ordered::object();
    const std::string var = "var_" + std::to_string(i % variables);
    Ordered text = Ordered::object();
    switch (i % 10) {
        case 3: {
            d["type"] = "me";
            Ordered display = Ordered::array();
            for (int c = 1; c <= 3; ++c) {
                Ordered option = Ordered::object();
                option["text"] = "Option " + std::to_string(c) + " for [username]";
                option["choice"] = c;
                Ordered onclick = Ordered::array();
                onclick.push_back(
                    Action("store", Ordered{{"action", "increment"}, {"key", var}, {"value", c}}));
                if (c == 2) {
                    onclick.push_back(Action("purchase", Ordered{{"value", 3}}));
                }
                option["onclick"] = std::move(onclick);
                // Only the third option has a condition. Start values are the variable's number
                // modulo 3, so with 200 variables dialog 13 compares a value that starts at 1 with
                // 1, while var_3 of dialog 3 starts at 0, below the limit.
                if (c == 3) {
                    option["condition"] =
                        Ordered{{"type", "compare"},
                                {"params", Ordered{{"key", var}, {"value", 1}, {"comparator", ">="}}}};
                }
                display.push_back(std::move(option));
            }
            d["display"] = std::move(display);
            // Returns here because `display` already holds the three options; the shared end below
            // would replace them with a single entry.
            return d;
        }
        case 5:
            d["type"] = "actor";
            d["name"] = "Actor " + std::to_string(i % 5);
            // A string, as the ids of the catalogue's actors are; the emotion is likewise one of
            // their file keys.
            d["id"] = std::to_string(i % 5);
            d["emotion"] = "smile";
            text["text"] = "Hello [username], the value is [" + var + "].";
            break;
        case 7:
            d["type"] = "narrative";
            text["text"] = "A remembered choice in sequence " + std::to_string(i % 7 + 1);
            // The same formulas as the choice records in MakeChapter: dialog 17 asks for sequence
            // 4, plan 9, choice 3, which is what record 17 holds. The numbers repeat every 63, so
            // 63 records are enough to hold a match for each of these dialogs.
            text["condition"] = Ordered{{"type", "choice"},
                                        {"params", Ordered{{"chapter", slug},
                                                           {"sequence", i % 7 + 1},
                                                           {"plan", i % 9 + 1},
                                                           {"choice", i % 3 + 1}}}};
            break;
        default:
            d["type"] = "narrative";
            text["text"] = "Line " + std::to_string(i) + " where [username] reads [" + var +
                           "] and the story goes on for a while longer.";
            text["onclick"] = Ordered::array(
                {Action("store", Ordered{{"action", "increment"}, {"key", var}, {"value", 1}})});
            break;
    }
    d["display"] = Ordered::array({std::move(text)});
    return d;
}

inline Ordered MakeChapter(const ChapterShape& shape) {
    const std::string slug = "bench-chapter";
    Ordered sequences = Ordered::array();
    int made = 0;
    // `made` is tested at every level, so no plan or sequence is left empty: 1020 dialogs give two
    // sequences of 500 and a third with one plan of 20.
    while (made < shape.dialogs) {
        Ordered plans = Ordered::array();
        for (int p = 0; p < kPlansPerSequence && made < shape.dialogs; ++p) {
            Ordered dialogs = Ordered::array();
            for (int d = 0; d < kDialogsPerPlan && made < shape.dialogs; ++d, ++made) {
                dialogs.push_back(Dialog(made, shape.variables, slug));
            }
            plans.push_back(Ordered{{"dialogs", std::move(dialogs)}});
        }
        // The title is taken before the sequence is added, so the first gets "Background 0" and
        // the fifth gets it again. The remainder must stay within the number of catalogue
        // backgrounds, whose titles and "night" file key are matched here.
        sequences.push_back(Ordered{{"title", "Background " + std::to_string(sequences.size() % 4)},
                                    {"variant", "night"},
                                    {"plans", std::move(plans)}});
    }
    if (shape.loop) {
        // Overwrites the last dialog in place, so the number of dialogs stays as asked. This has
        // to happen before `sequences` is moved into the document.
        Ordered& last = sequences.back()["plans"].back()["dialogs"].back();
        last = Ordered{
            {"type", "narrative"},
            {"display",
             Ordered::array({Ordered{
                 {"text", "Back to the start"},
                 {"onclick",
                  Ordered::array({Action(
                      "goto",
                      Ordered{{"chapter", slug}, {"sequence", 1}, {"plan", 1}, {"actor", "none"}})})}}})}};
    }

    Ordered inputs = Ordered::object();
    inputs["username"] = "Reader";
    // Appends straight to the object's member list, without looking for an existing key each time;
    // the names must therefore be distinct, as "username" and the numbered ones are.
    auto& members = inputs.get_ref<Ordered::object_t&>();
    for (int v = 0; v < shape.variables; ++v) {
        members.emplace_back("var_" + std::to_string(v), Ordered(v % 3));
    }
    Ordered choices = Ordered::array();
    for (int c = 0; c < shape.choiceRecords; ++c) {
        // Keep these remainders equal to those of the "choice" condition in Dialog, or its
        // remembered lines lose their matching records.
        choices.push_back(
            Ordered{{"chapter", slug}, {"sequence", c % 7 + 1}, {"plan", c % 9 + 1}, {"choice", c % 3 + 1}});
    }
    Ordered catalogue = Ordered::object();
    Ordered backgrounds = Ordered::array();
    for (int b = 0; b < 4; ++b) {
        backgrounds.push_back(
            Ordered{{"id", b},
                    {"title", "Background " + std::to_string(b)},
                    {"asset",
                     Ordered{{"path_root", "https://cdn.example/bg/"},
                             {"files", Ordered::array({Ordered{{"key", "day"}, {"url", "day.png"}},
                                                       Ordered{{"key", "night"}, {"url", "night.png"}}})}}}});
    }
    Ordered actors = Ordered::array();
    for (int a = 0; a < 5; ++a) {
        actors.push_back(
            Ordered{{"id", std::to_string(a)},
                    {"title", "Actor " + std::to_string(a)},
                    {"asset",
                     Ordered{{"path_root", "https://cdn.example/actor/"},
                             {"files", Ordered::array({Ordered{{"key", "stay"}, {"url", "stay.png"}},
                                                       Ordered{{"key", "smile"}, {"url", "smile.png"}}})}}}});
    }
    catalogue["backgrounds"] = std::move(backgrounds);
    catalogue["actors"] = std::move(actors);

    // The reader starts at sequence 1, plan 1, where the looping dialog also jumps to.
    Ordered progress =
        Ordered{{"chapter_slug", slug}, {"sequence_num", 1}, {"plan_num", 1}, {"dialog_num", 0}};
    Ordered document = Ordered::object();
    // The parts are moved in from here on, so they must be complete by now and not be read
    // afterwards. `slug` is copied, as progress, choices, conditions and the jump all have to name
    // this same chapter.
    document["scenario"] = Ordered{{"sequences", std::move(sequences)}};
    document["infos"] = Ordered{{"userData", Ordered{{"game_id", 7},
                                                     {"chapters", Ordered::array({std::move(progress)})},
                                                     {"choices", std::move(choices)},
                                                     {"inputs", std::move(inputs)}}}};
    document["chapter"] = Ordered{{"id", 1}, {"slug", slug}, {"mode", "chat"}};
    document["assets"] = std::move(catalogue);
    return document;
}

// Benchmarks print their own tables: the parser's log stays quiet.
inline void QuietLog() {
    // The static's initialiser runs once per process, so repeated calls cost nothing, but they
    // also do not silence the console again if something has turned it back on.
    static const bool quiet = [] {
        Orvanta::Log::SetConsoleOutput(false);
        return true;
    }();
    (void)quiet;
}

}  // namespace Orvanta::Bench
