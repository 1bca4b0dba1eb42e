#pragma once
// Scripts that drive the running game, one command per line ('#' starts a comment):
//
//   wait SECONDS          let game time pass (fixed-step frames)
//   tap PATH              tap the centre of the element at PATH ("Canvas/Panel/Ok"); fails when the element
//                         is missing, inactive, or covered by another element at that point
//   tap-at X Y            tap a point in reference units (1080×1920, from the top left)
//   type TEXT             type TEXT into the focused input field
//   back                  press the back key
//   expect-text TEXT      some visible text contains TEXT
//   expect-element PATH   the element exists and is active
//   screenshot FILE       write the screen as PNG
//   quit                  stop, successfully
//
// A command that fails stops the script with a message naming the file and the line.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace Orvanta::Desktop {

struct AutomationCommand {
    int line = 0;
    std::string name;
    std::string argument;  // the rest of the line (trimmed)
    double number = 0;     // wait
    float x = 0;           // tap-at
    float y = 0;
};

struct AutomationScript {
    std::string file;
    std::vector<AutomationCommand> commands;
};

// Parses a script; false with `error` naming the line for an unknown command or a bad argument.
bool ParseAutomation(const std::string& text, const std::string& file, AutomationScript& script,
                     std::string& error);

struct AutomationHooks {
    std::function<bool(const std::filesystem::path&, std::string&)> screenshot;
};

// Runs the script on the world's fixed-step clock. Returns 0 on success (end or quit) and 1 on the first
// failing command, with `error` set to "FILE:LINE: command: why".
int RunAutomation(const AutomationScript& script, const AutomationHooks& hooks, std::string& error);

}  // namespace Orvanta::Desktop
