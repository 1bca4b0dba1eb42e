/*
 * Turns script text into commands and plays them against the live scene, one after the other.
 * ParseAutomation does the syntax work first and stores checked numbers, points and key codes, so
 * RunAutomation can use them without testing them again. Elements are addressed by path:
 * FindElement walks a path down from the roots, and ListElements writes paths in the same
 * notation, so its output can be fed back to a command. Scene, clock and input state live in the
 * engine, which is why commands that send input run a frame afterwards and commands that read
 * positions or texts rebuild the layout beforehand. Failures travel as a text plus a false, null
 * or 1 result.
 */
#include "Automation.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Text.h"
#include "ui/BackStackManager.h"

namespace Orvanta::Desktop {
using namespace Orvanta::Engine;

namespace {

// Strips blanks from both ends. The carriage return is in the set because getline leaves it on the
// line when a script has Windows line ends.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) {
        return {};
    }
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// A quoted argument may hold leading or trailing spaces: type "  hello ".
std::optional<Key> KeyNamed(const std::string& name) {
    // Digit keys are computed by offset, so "3" becomes Digit1 + 2. This relies on the engine
    // numbering its digit keys consecutively. "0" falls through and ends as no key.
    if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') {
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (name[0] - '1'));
    }
    static const std::pair<const char*, Key> named[] = {
        {"space", Key::Space}, {"enter", Key::Enter}, {"right", Key::Right}, {"left", Key::Left}};
    for (const auto& [text, key] : named) {
        if (name == text) {
            return key;
        }
    }
    return std::nullopt;
}

// Removes one pair of surrounding quotes and nothing else; there are no escapes. The size test
// keeps a lone quote character as it is, since it would otherwise count as both the opening and
// the closing one.
std::string Unquote(const std::string& s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        return s.substr(1, s.size() - 2);
    }
    return s;
}

bool ParseNumber(const std::string& s, double& out) {
    std::istringstream in(s);
    in >> out;
    // Demanding the end of the input makes the whole text count: "5s" reads 5 but stops before the
    // "s" and is refused. Empty text fails the read itself.
    return in && in.eof() && std::isfinite(out);
}

// Run after input is sent, so that the game has had a tick to react before the next command looks
// at the scene.
void Frame() {
    World::Tick();
}

// Headless frames run far faster than real time, and a real server does not: while the game waits for an
// answer, frames keep to real time, so a script's wait means what it would mean to a player.
void WaitGameTime(double seconds, const AutomationHooks& hooks) {
    // The hook is tested before the call because calling an empty std::function throws.
    const auto busy = [&hooks] { return hooks.busy && hooks.busy(); };
    const auto frame = std::chrono::duration<double>(World::GetClock().Step());
    // The end is fixed once in game time. With "wait 0" the first loop runs no frame, but the
    // second part still waits if the game is busy.
    const double end = World::GetClock().Time() + seconds;
    while (World::GetClock().Time() < end) {
        // Taken before the frame runs, so the time the frame itself costs is part of its slot.
        // With a step of 0.02 s and 0.005 s of work, the sleep lasts about 0.015 s.
        const auto next = std::chrono::steady_clock::now() + frame;
        const bool waiting = busy();
        World::RunFrames(1);
        if (waiting) {
            std::this_thread::sleep_until(next);
        }
    }
    // The requested game time is over. Without an answer outstanding the wait ends here and the
    // extra second below is not spent.
    if (!busy()) {
        return;
    }
    // This limit is measured on the steady clock, so changes to the system time do not stretch or
    // cut it. When it runs out the script simply goes on; a wait does not fail.
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(WAIT_FOR_REAL_SECONDS);
    while (busy() && std::chrono::steady_clock::now() < giveUp) {
        const auto next = std::chrono::steady_clock::now() + frame;
        World::RunFrames(1);
        std::this_thread::sleep_until(next);
    }
    World::RunFor(1);  // what the late answers start (a fade, the next line)
}

// Searches the text components below each root for a substring, case-sensitively. Callers rebuild
// the layout first.
bool VisibleText(const std::string& wanted) {
    for (size_t i = 0; i < World::RootCount(); ++i) {
        for (Text* t : World::Root(i)->GetComponentsInChildren<Text>()) {
            // A text can be active and still not be seen: its own colour or the canvas groups
            // around it may have faded it out. Both are checked, with 0.01 as the threshold, so
            // the tail of a fade counts as gone.
            if (!t->IsActiveAndEnabled() || t->color.a <= 0.01f ||
                CanvasGroup::CombinedAlpha(t->GetSceneObject()) <= 0.01f) {
                continue;
            }
            if (t->PlainText().find(wanted) != std::string::npos) {
                return true;
            }
        }
    }
    return false;
}

// "Row[2]" -> name "Row", index 2; "Row" -> index 0 (the first). False for a malformed index.
bool SplitSegment(std::string_view segment, std::string_view& name, int& index) {
    // The name is a view into the segment, so it stays valid only as long as the caller's path
    // string. Index 0 means that no index was written.
    name = segment;
    index = 0;
    if (segment.empty() || segment.back() != ']') {
        return true;
    }
    size_t open = segment.rfind('[');
    if (open == std::string_view::npos) {
        return false;
    }
    // Cuts out what stands between the brackets: for "Row[2]" the size is 6 and the bracket is at
    // 3, so one character is taken from position 4.
    std::string_view digits = segment.substr(open + 1, segment.size() - open - 2);
    const char* end = digits.data() + digits.size();
    // from_chars accepts a minus sign but no plus sign or blanks. "Row[]" and overflowing numbers
    // set the error code, "Row[2x]" stops short of the end, and "Row[0]" is refused because 0 is
    // reserved for a bare name.
    auto [at, ec] = std::from_chars(digits.data(), end, index);
    if (ec != std::errc() || at != end || index == 0) {
        return false;
    }
    name = segment.substr(0, open);
    return true;
}

// The children of `parent` (the roots when none) that are not being destroyed.
std::vector<SceneObject*> LiveChildren(const SceneObject* parent) {
    // Objects about to be destroyed are left out both when paths are resolved and when they are
    // printed, so the N in "Row[N]" counts the same siblings in both directions.
    std::vector<SceneObject*> out;
    const size_t count = parent != nullptr ? parent->ChildCount() : World::RootCount();
    for (size_t i = 0; i < count; ++i) {
        SceneObject* child = parent != nullptr ? parent->Child(i) : World::Root(i);
        if (!child->IsPendingDestroy()) {
            out.push_back(child);
        }
    }
    return out;
}

std::string NamesOf(const std::vector<SceneObject*>& objects) {
    std::string names;
    for (const SceneObject* o : objects) {
        // The quotes are part of the search, so a listed 'RowHeader' does not hide 'Row'. Each
        // shared name appears once.
        if (names.find("'" + o->Name() + "'") != std::string::npos) {
            continue;
        }
        names.append(names.empty() ? "" : ", ").append("'").append(o->Name()).append("'");
    }
    return names.empty() ? std::string("nothing") : names;
}

// Paths as FindElement reads them: an index only where siblings share the name.
std::string SegmentOf(const SceneObject& object, const std::vector<SceneObject*>& siblings) {
    // Among the siblings Row, Title, Row the last one gives "Row[2]" and the middle one plain
    // "Title".
    int position = 0;
    int count = 0;
    for (const SceneObject* s : siblings) {
        if (s->Name() == object.Name()) {
            ++count;
            if (s == &object) {
                position = count;
            }
        }
    }
    return count > 1 ? object.Name() + "[" + std::to_string(position) + "]" : object.Name();
}

void ListBelow(SceneObject& object, const std::string& path, std::vector<std::string>& out) {
    // An inactive object ends the descent, so its whole subtree is absent from the list.
    if (!object.ActiveSelf()) {
        return;
    }
    std::string line = path;
    if (auto* rt = object.GetComponent<RectTransform>()) {
        Vec2 centre = Canvas::CanvasToScreen(rt->CanvasRect().Center());
        // Dividing by the scale turns pixels into reference units, the reverse of what tap-at
        // does: pixel 270 at scale 0.5 is printed as 540. The coordinates are left off when the
        // scale is not positive, which also avoids a division by zero.
        float scale = Canvas::ScaleFactorFor(Screen::Width(), Screen::Height());
        if (scale > 0) {
            line.append("  @ ")
                .append(std::to_string(static_cast<int>(std::lround(centre.x / scale))))
                .append(" ")
                .append(std::to_string(static_cast<int>(std::lround(centre.y / scale))));
        }
    }
    if (const auto* text = object.GetComponent<Text>(); text != nullptr && !text->PlainText().empty()) {
        std::string plain = text->PlainText();
        // Long texts are cut to 57 bytes plus three dots, so the shown part stays at 60.
        if (plain.size() > 60) {
            plain = plain.substr(0, 57) + "...";
        }
        line.append("  \"").append(plain).append("\"");
    }
    out.push_back(std::move(line));
    const std::vector<SceneObject*> children = LiveChildren(&object);
    // Siblings are numbered over all live children, inactive ones included, because FindElement
    // counts those too. Filtering them out before this point would shift the printed indices.
    for (SceneObject* child : children) {
        ListBelow(*child, path + "/" + SegmentOf(*child, children), out);
    }
}

}  // namespace

SceneObject* FindElement(const std::string& path, std::string& why) {
    std::string_view rest = path;
    while (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
    }
    // Null stands for the level above the roots, so the first step is looked up among the root
    // objects by the same code as later steps.
    SceneObject* at = nullptr;
    std::string walked;
    bool first = true;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        // Doubled or trailing slashes and "." steps are skipped, so "A//B/" finds the same element
        // as "A/B".
        if (segment.empty() || segment == ".") {
            continue;
        }
        std::string_view name;
        int index = 0;
        if (!SplitSegment(segment, name, index)) {
            why = "\"" + std::string(segment) + "\" is not a name or a name with an index like Row[2]";
            return nullptr;
        }
        const std::vector<SceneObject*> children = LiveChildren(at);
        std::vector<SceneObject*> named;
        for (SceneObject* child : children) {
            if (child->Name() == name) {
                named.push_back(child);
            }
        }
        const int count = static_cast<int>(named.size());
        // Converts the index to a position from 1. With three matches, no index gives 1, -1 gives
        // 3 and -3 gives 1; -4 gives 0 and is refused by the range test below.
        const int position = index == 0 ? 1 : (index > 0 ? index : count + index + 1);
        if (position < 1 || position > count) {
            why = (first ? std::string("no root") : "'" + walked + "' has no child") + " '" +
                  std::string(segment) + "'" +
                  (count > 0 ? " (" + std::to_string(count) + " of that name)" : "") +
                  "; there: " + NamesOf(children);
            return nullptr;
        }
        at = named[static_cast<size_t>(position - 1)];
        walked.append(walked.empty() ? "" : "/").append(segment);
        first = false;
    }
    // Reached without a step for paths such as "" or "/", which name no element.
    if (at == nullptr) {
        why = "an empty path";
    }
    return at;
}

std::vector<std::string> ListElements(const std::string& under, std::string& why) {
    std::vector<std::string> out;
    // The printed centres come from the layout, so pending layout changes have to be applied
    // first.
    LayoutRebuilder::Rebuild();
    if (under.empty()) {
        const std::vector<SceneObject*> roots = LiveChildren(nullptr);
        for (SceneObject* root : roots) {
            ListBelow(*root, SegmentOf(*root, roots), out);
        }
        return out;
    }
    SceneObject* start = FindElement(under, why);
    if (start != nullptr) {
        // Leading slashes are dropped so the printed paths begin with the root's name, as they do
        // when everything is listed.
        std::string path = under;
        while (!path.empty() && path.front() == '/') {
            path.erase(0, 1);
        }
        ListBelow(*start, path, out);
    }
    return out;
}

bool ParseAutomation(const std::string& text, const std::string& file, AutomationScript& script,
                     std::string& error) {
    script.file = file;
    // The script object can be reused. After a failure it holds the commands read before the bad
    // line, so callers have to go by the result.
    script.commands.clear();
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the file.
        ++line;
        std::string l = Trim(raw);
        if (l.empty() || l[0] == '#') {
            continue;
        }
        AutomationCommand c;
        c.line = line;
        size_t space = l.find_first_of(" \t");
        c.name = l.substr(0, space);
        // Trimming comes before unquoting. The other way round, the blanks in front of the opening
        // quote would hide it, and blanks inside the quotes would be lost.
        c.argument = space == std::string::npos ? "" : Unquote(Trim(l.substr(space)));
        auto fail = [&](const std::string& why) {
            error = file;
            error.append(":").append(std::to_string(line)).append(": ").append(why);
            return false;
        };
        if (c.name == "wait") {
            // Infinite and not-a-number values are refused by ParseNumber, so a parsed wait has a
            // finite end.
            if (!ParseNumber(c.argument, c.number) || c.number < 0) {
                return fail("wait expects seconds (a number of at least 0), got \"" + c.argument + "\"");
            }
        } else if (c.name == "tap-at" || c.name == "wheel") {
            std::istringstream xy(c.argument);
            double x = 0, y = 0;
            std::string rest;
            const bool wheel = c.name == "wheel";
            // The order of the reads matters: two coordinates, the notches for wheel only, then a
            // probe for anything left over. "10 20 3" is thus valid for wheel but refused for
            // tap-at, where the 3 lands in the probe.
            if (!(xy >> x >> y) || (wheel && !(xy >> c.number)) || (xy >> rest)) {
                return fail(c.name + (wheel ? " expects X Y NOTCHES" : " expects X Y") +
                            " in reference units, got \"" + c.argument + "\"");
            }
            c.x = static_cast<float>(x);
            c.y = static_cast<float>(y);
        } else if (c.name == "key") {
            const std::optional<Key> key = KeyNamed(c.argument);
            if (!key) {
                return fail("key expects space, enter, right, left or a digit 1-9, got \"" + c.argument +
                            "\"");
            }
            // Kept as a plain int because the header does not include the engine's key type;
            // RunAutomation casts it back.
            c.key = static_cast<int>(*key);
        } else if (c.name == "tap" || c.name == "expect-element" || c.name == "expect-gone" ||
                   c.name == "screenshot" || c.name == "expect-text" || c.name == "expect-no-text" ||
                   c.name == "type" || c.name == "wait-for" || c.name == "wait-for-text") {
            // Tested after unquoting, so an argument of just two quotes counts as empty and is
            // refused as well.
            if (c.argument.empty()) {
                return fail(c.name + " expects an argument");
            }
        } else if (c.name == "list") {
            // the path is optional
        } else if (c.name == "back" || c.name == "quit" || c.name == "expect-no-callbacks") {
            if (!c.argument.empty()) {
                return fail(c.name + " takes no argument");
            }
        } else {
            return fail("unknown command \"" + c.name + "\"");
        }
        script.commands.push_back(std::move(c));
    }
    return true;
}

// Dispatches on the command's name. A name without a branch here is passed over silently, so a new
// command needs a branch both in ParseAutomation and in this chain.
int RunAutomation(const AutomationScript& script, const AutomationHooks& hooks, std::string& error) {
    for (const AutomationCommand& c : script.commands) {
        auto fail = [&](const std::string& why) {
            error = script.file + ":" + std::to_string(c.line) + ": " + c.name +
                    (c.argument.empty() ? "" : " " + c.argument) + ": " + why;
            return 1;
        };
        if (c.name == "wait") {
            WaitGameTime(c.number, hooks);
        } else if (c.name == "tap") {
            std::string why;
            SceneObject* target = FindElement(c.argument, why);
            if (!target) {
                return fail("no element at this path: " + why);
            }
            if (!target->ActiveInHierarchy()) {
                return fail("the element is not active");
            }
            auto* rt = target->GetComponent<RectTransform>();
            if (!rt) {
                return fail("the element is not a UI element");
            }
            // Needed before the centre is read; otherwise the tap could go to where the element
            // was before the latest change.
            LayoutRebuilder::Rebuild();
            Vec2 centre = rt->CanvasRect().Center();
            Vec2 pixel = Canvas::CanvasToScreen(centre);
            Graphic* hit = EventSystem::Raycast(pixel);
            // A hit on the element or on something inside it is accepted, such as a label within a
            // button. When the ray hits nothing, the tap is sent all the same.
            if (hit && !hit->GetSceneObject().IsChildOf(target)) {
                return fail("the element is covered by '" + hit->GetSceneObject().Path() + "'");
            }
            EventSystem::Tap(pixel);
            Frame();
        } else if (c.name == "tap-at") {
            LayoutRebuilder::Rebuild();
            float scale = Canvas::ScaleFactorFor(Screen::Width(), Screen::Height());
            // Reference units times the scale give pixels: x 540 at scale 0.5 becomes 270.
            EventSystem::Tap({c.x * scale, c.y * scale});
            Frame();
        } else if (c.name == "type") {
            if (!dynamic_cast<InputField*>(EventSystem::Selected())) {
                return fail("no input field has the keyboard focus (tap one first)");
            }
            EventSystem::TextInput(c.argument);
            Frame();
        } else if (c.name == "back") {
            EventSystem::QueueBack();
            Frame();
        } else if (c.name == "key") {
            EventSystem::QueueKey(static_cast<Key>(c.key));
            Frame();
        } else if (c.name == "wheel") {
            LayoutRebuilder::Rebuild();
            float scale = Canvas::ScaleFactorFor(Screen::Width(), Screen::Height());
            if (!EventSystem::Scroll({c.x * scale, c.y * scale},
                                     static_cast<float>(c.number) * EventSystem::WHEEL_NOTCH)) {
                return fail("nothing scrolls at that point");
            }
            Frame();
        } else if (c.name == "expect-text") {
            LayoutRebuilder::Rebuild();
            if (!VisibleText(c.argument)) {
                return fail("no visible text contains it");
            }
        } else if (c.name == "expect-no-text") {
            LayoutRebuilder::Rebuild();
            if (VisibleText(c.argument)) {
                return fail("a visible text contains it");
            }
        } else if (c.name == "wait-for" || c.name == "wait-for-text") {
            // Frames until the element is active (or the text visible): at most WAIT_FOR_SECONDS of game
            // time, and never less than WAIT_FOR_REAL_SECONDS of real time for the servers to answer.
            const bool text = c.name == "wait-for-text";
            // The reason from FindElement is dropped, because a missing element is the normal
            // state while waiting.
            auto present = [&] {
                if (text) {
                    LayoutRebuilder::Rebuild();
                    return VisibleText(c.argument);
                }
                std::string why;
                SceneObject* target = FindElement(c.argument, why);
                return target != nullptr && target->ActiveInHierarchy();
            };
            const double gameDeadline = World::GetClock().Time() + WAIT_FOR_SECONDS;
            const auto realDeadline =
                std::chrono::steady_clock::now() + std::chrono::duration<double>(WAIT_FOR_REAL_SECONDS);
            // Tested before the first frame, so something already present costs no time. Giving up
            // takes both deadlines: if fast frames use up the game time in two real seconds, the
            // loop keeps running frames until the real-time limit has passed too.
            while (!present()) {
                if (World::GetClock().Time() >= gameDeadline &&
                    std::chrono::steady_clock::now() >= realDeadline) {
                    return fail(text ? "the text did not show" : "the element did not show");
                }
                World::RunFrames(1);
            }
        } else if (c.name == "expect-element") {
            std::string why;
            SceneObject* target = FindElement(c.argument, why);
            if (!target) {
                return fail("no element at this path: " + why);
            }
            if (!target->ActiveInHierarchy()) {
                return fail("the element exists but is not active");
            }
        } else if (c.name == "expect-gone") {
            std::string why;
            // A path that resolves to nothing passes, and the reason is ignored. A mistyped path
            // therefore passes as well.
            if (SceneObject* target = FindElement(c.argument, why); target && target->ActiveInHierarchy()) {
                return fail("the element is still shown");
            }
        } else if (c.name == "expect-no-callbacks") {
            // Without an existing manager there is no queue to look at, and the command succeeds.
            if (const UI::BackStackManager* stack = UI::BackStackManager::Existing()) {
                if (!stack->PendingCallbacks().empty() || stack->IsCallbackPopupOpen()) {
                    return fail(std::to_string(stack->PendingCallbacks().size()) + " server callbacks wait" +
                                (stack->IsCallbackPopupOpen() ? " and a callback screen is open" : ""));
                }
            }
        } else if (c.name == "list") {
            std::string why;
            std::vector<std::string> lines = ListElements(c.argument, why);
            // The reason, not an empty list, marks the failure: an element that exists but is
            // inactive yields no lines and is still a success.
            if (!why.empty()) {
                return fail("no element at this path: " + why);
            }
            for (const std::string& line : lines) {
                if (hooks.print) {
                    hooks.print(line);
                } else {
                    std::cout << line << "\n";
                }
            }
        } else if (c.name == "screenshot") {
            std::string why;
            if (!hooks.screenshot) {
                return fail("screenshots need a renderer");
            }
            if (!hooks.screenshot(c.argument, why)) {
                return fail(why);
            }
        } else if (c.name == "quit") {
            // Ends the run at once with success; the commands after it are not executed, though
            // they had to parse.
            return 0;
        }
    }
    return 0;
}

}  // namespace Orvanta::Desktop
