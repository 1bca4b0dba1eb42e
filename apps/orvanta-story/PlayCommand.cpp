// orvanta-story play: runs the story parser over a document and a list of actions, printing JSON Lines.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Commands.h"
#include "json/Log.h"
#include "json/Record.h"
#include "story_engine/StoryDocument.h"
#include "story_engine/StoryParser.h"

namespace Orvanta::Tools {
namespace {

using Json::Ordered;
using Story::StoryParser;

// The first five kinds move the story and end in a step line; History, Save and Assets print a
// line of their own shape. A new kind needs a branch in ReadActions, a case in RunPlay and, if it
// prints a step line, a name in EventName.
enum class ActionKind { Tap, Input, Choice, Inventory, Wear, History, Save, Assets };

// One parsed word of the command line. Only the member that belongs to `kind` is filled; the
// others keep their defaults.
struct Action {
    ActionKind kind = ActionKind::Tap;
    std::string text;    // input=TEXT
    int64_t number = 0;  // choice=N, inventory=N, save=LEAVE
    Ordered assets;      // wear=FILE
};

// One value is one line: dump with -1 adds no line breaks and escapes those inside strings, so a
// reader can split on '\n'. Bytes that are not UTF-8 become replacement characters; without that
// handler dump would throw on them.
void PrintLine(const Ordered& line) {
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Flushed per line, so that a program reading from a pipe sees each step as it happens.
    std::fflush(stdout);
}

// Takes the whole text as a decimal number or nothing: "12" gives 12 and "-3" gives -3, while "",
// "+3", " 3" and a value beyond 64 bits give nullopt. For "12a" from_chars reports no error, and
// only `end`, two characters in, shows that something was left over.
std::optional<int64_t> ParseInteger(std::string_view text) {
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Reads the actions before anything runs, so that a usage error prints nothing on standard output.
// Returns the exit code to stop with, or nullopt when every action is usable.
std::optional<int> ReadActions(const std::vector<std::string>& words, std::vector<Action>& out) {
    for (const std::string& word : words) {
        const size_t eq = word.find('=');
        // Split at the first '=' only, so "input=a=b" carries "a=b". Without an '=' substr takes
        // the whole word as the name.
        const std::string name = word.substr(0, eq);
        const std::string argument = eq == std::string::npos ? std::string() : word.substr(eq + 1);
        // Tells "input=", accepted as empty text, from "input", which is refused. It also makes
        // "tap=" a usage error.
        const bool hasArgument = eq != std::string::npos;
        Action action;
        auto usage = [&](std::string_view why) {
            std::cerr << "orvanta-story: action \"" << word << "\": " << why << '\n';
            return EXIT_USAGE;
        };
        if (name == "tap" || name == "history" || name == "assets") {
            if (hasArgument) {
                return usage("takes no value");
            }
            action.kind = name == "tap"       ? ActionKind::Tap
                          : name == "history" ? ActionKind::History
                                              : ActionKind::Assets;
        } else if (name == "input") {
            if (!hasArgument) {
                return usage("expected input=TEXT");
            }
            action.kind = ActionKind::Input;
            action.text = argument;
        } else if (name == "choice" || name == "inventory" || name == "save") {
            auto number = hasArgument ? ParseInteger(argument) : std::nullopt;
            if (!number) {
                return usage("expected a whole number after '='");
            }
            // RunPlay narrows this number to int, so its range is settled here. Choice and
            // inventory numbers go to the parser unchecked, negative ones included.
            if (name == "save" && *number != 0 && *number != 1) {
                return usage("LEAVE is 0 or 1");
            }
            action.kind = name == "choice"      ? ActionKind::Choice
                          : name == "inventory" ? ActionKind::Inventory
                                                : ActionKind::Save;
            action.number = *number;
        } else if (name == "wear") {
            if (!hasArgument || argument.empty()) {
                return usage("expected wear=FILE");
            }
            // LoadJsonFile has already printed the reason. The code is 1 and not 2 because the
            // word was well formed and only its file failed.
            auto assets = LoadJsonFile(argument);
            if (!assets) {
                return EXIT_INPUT_ERROR;
            }
            // The file holds the "assets" object of a wardrobe answer; a whole answer is accepted too.
            if (const Ordered* payload = Json::Find(*assets, "payload")) {
                if (const Ordered* inner = Json::Find(*payload, "assets")) {
                    assets = *inner;
                }
            }
            action.kind = ActionKind::Wear;
            action.assets = std::move(*assets);
        } else {
            return usage(
                "unknown action (tap, input=TEXT, choice=N, inventory=N, wear=FILE, history, save=LEAVE, "
                "assets)");
        }
        out.push_back(std::move(action));
    }
    return std::nullopt;
}

// The three kinds that print their own line `continue` in RunPlay before this is called, so they
// share the empty default.
const char* EventName(ActionKind kind) {
    switch (kind) {
        case ActionKind::Tap:
            return "tap";
        case ActionKind::Input:
            return "input";
        case ActionKind::Choice:
            return "choice";
        case ActionKind::Inventory:
            return "inventory";
        case ActionKind::Wear:
            return "wear";
        default:
            return "";
    }
}

// A snapshot of the parser as it stands, so it has to be built after the action has run; only
// `event` and `completed` come from the caller.
Ordered StepLine(const char* event, bool completed, const StoryParser& parser) {
    const Ordered& progress = parser.GetCurrentProgress();
    // A key absent from the progress becomes null, so "position" has its three keys in every step
    // line.
    auto member = [&](const char* key) {
        auto it = progress.find(key);
        return it == progress.end() ? Ordered() : *it;
    };
    Ordered position = Ordered::object();
    position["sequence_num"] = member("sequence_num");
    position["plan_num"] = member("plan_num");
    position["dialog_num"] = member("dialog_num");
    Ordered line = Ordered::object();
    line["event"] = event;
    line["completed"] = completed;
    line["chapterCompleted"] = parser.IsChapterCompleted();
    line["sequenceChanged"] = parser.HasChangedSequence();
    line["planChanged"] = parser.HasChangedPlan();
    line["position"] = std::move(position);
    line["state"] = Json::Write(parser.GetCurrentState());
    return line;
}

// The whole content of `file`, or nullopt after saying on standard error why not. Only a regular file is
// read, and only up to kMaxDocumentBytes: a device such as /dev/zero never ends, a pipe waits for a writer
// and a directory holds no text.
std::optional<std::string> ReadDocumentText(const std::string& file) {
    auto refuse = [&file](std::string_view why) -> std::optional<std::string> {
        std::cerr << "orvanta-story: " << file << ": " << why << '\n';
        return std::nullopt;
    };
    // Closes the descriptor on every return below. Copying is deleted because two owners would
    // close the same number twice; the -1 of a failed open is left alone.
    struct Descriptor {
        int fd;
        explicit Descriptor(int opened) : fd(opened) {}
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor() {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };
    // Without O_NONBLOCK, opening a pipe would wait for a writer before the check below could refuse it.
    const Descriptor opened{::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
    const int fd = opened.fd;
    if (fd < 0) {
        return refuse(std::string("cannot be read: ") + std::strerror(errno));
    }
    struct stat info {};
    // Asks about the open descriptor, not the path, so kind and size belong to the very file being
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) {
        return refuse(std::string("cannot be read: ") + std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return refuse(S_ISDIR(info.st_mode) ? "is a directory, not a document"
                                            : "not a regular file (a device or a pipe is not a document)");
    }
    const std::string tooLarge =
        "larger than " + std::to_string(kMaxDocumentBytes >> 20U) + " MB, the most a document may have";
    // A file of exactly the limit passes. The check also bounds the reserve below.
    if (static_cast<uint64_t>(info.st_size) > kMaxDocumentBytes) {
        return refuse(tooLarge);
    }
    // The cap holds while reading too: the file may have grown since it was measured.
    std::string text;
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal came before any byte was read; nothing is lost, so the read is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return refuse(std::string("read error: ") + std::strerror(errno));
        }
        if (n == 0) {
            return text;
        }
        // Tested before appending, so `text` never grows past the limit, not even by one buffer.
        if (text.size() + static_cast<size_t>(n) > kMaxDocumentBytes) {
            return refuse(tooLarge);
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace

// Reading and parsing each print their own failure, so callers add no message. Serves both
// LoadStoryDocument and the wear=FILE action.
std::optional<Ordered> LoadJsonFile(const std::string& file) {
    auto text = ReadDocumentText(file);
    if (!text) {
        return std::nullopt;
    }
    std::string error;
    auto value = Story::ParseJsonText(*text, &error);
    if (!value) {
        std::cerr << "orvanta-story: " << file << ": not valid JSON: " << error << '\n';
    }
    return value;
}

// The order matters: actions are checked before the document is read, and the log listener is in
// place before the parser is built, so that messages logged during its construction are printed
// too. An action that does not complete shows as "completed": false and leaves the exit code at 0.
int RunPlay(const std::string& file, const std::vector<std::string>& words) {
    std::vector<Action> actions;
    if (auto exitCode = ReadActions(words, actions)) {
        return *exitCode;
    }
    auto document = LoadStoryDocument(file);
    if (!document) {
        return EXIT_INPUT_ERROR;
    }

    // From here on, messages reach the output as "log" lines through the listener, not as plain
    // console text.
    Log::SetConsoleOutput(false);
    const int listener = Log::AddListener([](Log::Level level, std::string_view message) {
        Ordered line = Ordered::object();
        line["event"] = "log";
        line["level"] = Log::LevelName(level);
        line["message"] = std::string(message);
        PrintLine(line);
    });
    auto reporter = [](const std::string& message) {
        Ordered line = Ordered::object();
        line["event"] = "report";
        line["message"] = message;
        PrintLine(line);
    };

    StoryParser parser(std::move(*document), {.reporter = reporter});
    // Shows the opening position before any action; nothing is pending, so `completed` is simply
    // true.
    PrintLine(StepLine("start", true, parser));
    for (const Action& action : actions) {
        bool completed = false;
        // `completed` is new for each action and held by reference, so the callback must run
        // before this turn of the loop ends. If it is not called, the step line says false.
        auto done = [&completed] { completed = true; };
        switch (action.kind) {
            case ActionKind::Tap:
                parser.ProcessTap(done);
                break;
            case ActionKind::Input:
                parser.ProcessInput(action.text, done);
                break;
            case ActionKind::Choice:
                parser.ProcessChoice(action.number, done);
                break;
            case ActionKind::Inventory:
                parser.ProcessInventory(action.number, done);
                break;
            case ActionKind::Wear:
                parser.ProcessWear(action.assets, done);
                break;
            case ActionKind::History: {
                Ordered states = Ordered::array();
                for (const auto& state : parser.FetchHistory()) {
                    states.push_back(Json::Write(state));
                }
                Ordered line = Ordered::object();
                line["event"] = "history";
                line["states"] = std::move(states);
                PrintLine(line);
                // Goes to the next action; a break would print a step line with an empty event
                // name as well.
                continue;
            }
            case ActionKind::Save: {
                Ordered line = Ordered::object();
                line["event"] = "save";
                // The saved text is parsed again so that it nests as JSON instead of one escaped
                // string; text that does not parse gives null.
                line["document"] =
                    Story::ParseJsonText(parser.BuildSavedJson(static_cast<int>(action.number)))
                        .value_or(Ordered());
                PrintLine(line);
                continue;
            }
            case ActionKind::Assets: {
                Ordered addresses = Ordered::array();
                for (auto& address : parser.GetAllImageAssets()) {
                    addresses.push_back(std::move(address));
                }
                Ordered line = Ordered::object();
                line["event"] = "assets";
                line["addresses"] = std::move(addresses);
                PrintLine(line);
                continue;
            }
        }
        PrintLine(StepLine(EventName(action.kind), completed, parser));
    }
    Log::RemoveListener(listener);
    return EXIT_OK;
}

}  // namespace Orvanta::Tools
