#pragma once
// Scripts that drive the running game, one command per line ('#' starts a comment):
//
//   wait SECONDS          let game time pass (fixed-step frames); while the game waits for the server, its
//                         frames keep to real time, and the wait ends only once the answers are in (at
//                         most WAIT_FOR_REAL_SECONDS more), with a second more for what they start
//   tap PATH              tap the centre of the element at PATH ("Canvas/Panel/Ok"); fails when the element
//                         is missing, inactive, or covered by another element at that point
//   list [PATH]           print the paths of the active elements below PATH (all roots without one), with
//                         their centres in reference units and their texts, to find the path to tap
//   tap-at X Y            tap a point in reference units (1080×1920, from the top left)
//   type TEXT             type TEXT into the focused input field
//   back                  press the back key
//   key NAME              press a key: space, enter, right, left, 1 ... 9 (as a keyboard would, so it goes
//                         to the focused field or, without one, to the screen on top)
//   wheel X Y NOTCHES     turn the mouse wheel at a point in reference units (positive: towards the top)
//   expect-text TEXT      some visible text contains TEXT
//   expect-no-text TEXT   no visible text contains TEXT
//   expect-element PATH   the element exists and is active
//   wait-for PATH         let frames pass until the element exists and is active (at most 60 s of game
//                         time, and at least 20 s of real time for the servers to answer)
//   wait-for-text TEXT    the same until some visible text contains TEXT
//   expect-gone PATH      the element does not exist or is not active
//   expect-no-callbacks   no server callback waits in the queue and no callback screen is open
//   screenshot FILE       write the screen as PNG
//   quit                  stop, successfully
//
// A command that fails stops the script with a message naming the file and the line.
//
// A path starts at a root element ("StoryPlayer-Canvas/Views/ChatView/Input/Field"). Where several children
// share a name, "Name[N]" is the N-th of them (from 1) and "Name[-N]" the N-th from the end, so
// ".../Choices/List/Row[2]" is the second option and ".../Content/Image[-1]" the newest picture message;
// a bare name is the first.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Orvanta::Engine {
class SceneObject;
}

namespace Orvanta::Desktop {

// The limits of wait-for and wait-for-text.
inline constexpr double WAIT_FOR_SECONDS = 60;
inline constexpr double WAIT_FOR_REAL_SECONDS = 20;

struct AutomationCommand {
    int line = 0;
    std::string name;
    std::string argument;  // the rest of the line (trimmed)
    double number = 0;     // wait
    float x = 0;           // tap-at, wheel
    float y = 0;
    int key = 0;  // key: the engine's key code
};

struct AutomationScript {
    std::string file;
    std::vector<AutomationCommand> commands;
};

// Parses a script; false with `error` naming the line for an unknown command or a bad argument.
bool ParseAutomation(const std::string& text, const std::string& file, AutomationScript& script,
                     std::string& error);

// The element at `path` (see above), or none with `why` naming the first step that matched nothing and the
// names found there.
Engine::SceneObject* FindElement(const std::string& path, std::string& why);

// One line per active element below `under` (every root when empty): its path in the form FindElement
// takes, its centre in reference units when it is a UI element, and its text when it has one.
std::vector<std::string> ListElements(const std::string& under, std::string& why);

struct AutomationHooks {
    std::function<bool(const std::filesystem::path&, std::string&)> screenshot;
    std::function<void(const std::string&)> print;  // where `list` writes; standard output when unset
    // Whether the game waits for the server (a call or a download in flight); never, when unset.
    std::function<bool()> busy;
};

// Runs the script on the world's fixed-step clock. Returns 0 on success (end or quit) and 1 on the first
// failing command, with `error` set to "FILE:LINE: command: why".
int RunAutomation(const AutomationScript& script, const AutomationHooks& hooks, std::string& error);

}  // namespace Orvanta::Desktop
