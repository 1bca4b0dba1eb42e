#pragma once
// Where the desktop game keeps its files.
//
// Without --data-dir the game follows the desktop's conventions for per-user files (the XDG base
// directories): the stored settings under $XDG_CONFIG_HOME/orvanta, the picture cache under
// $XDG_CACHE_HOME/orvanta, saved progress and the embedded server's players under $XDG_DATA_HOME/orvanta,
// the log and the analytics record under $XDG_STATE_HOME/orvanta. A variable that is unset, empty or not an
// absolute path is ignored (~/.config, ~/.cache, ~/.local/share, ~/.local/state then). With --data-dir DIR
// everything stays inside DIR (settings/, data/ with the cache in it, server/, analytics/, log/).
//
//   GameFolders folders = GameFolders::ForDesktop(Environment(), home);
//   FolderMove moved = MoveOldFolder(OldDesktopFolder(Environment(), home), folders);
//   if (moved.failed) { folders = GameFolders::Inside(*OldDesktopFolder(...)); }  // nothing is lost
//
// Earlier versions kept everything in one per-user folder ($XDG_DATA_HOME/Orvanta/orvanta, with the same
// layout as --data-dir). MoveOldFolder moves its content to the new places once: only while none of the new
// places exists, never over a file already there, and a move that fails puts back what it had moved.
//
// The functions here take the environment and the home folder as values, so tests never touch the real
// home folder. Paths are absolute whenever `home` and the given folders are.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Orvanta::Desktop {

using EnvironmentMap = std::map<std::string, std::string>;

struct GameFolders {
    std::filesystem::path settings;   // the stored settings and the device identifier
    std::filesystem::path data;       // the data folder: user data, the local save, dictionaries
    std::filesystem::path cache;      // the picture and sound cache (may equal `data`)
    std::filesystem::path server;     // the embedded server's players
    std::filesystem::path analytics;  // the analytics record
    std::filesystem::path log;        // the rotating log file's folder
    // The folders the game owns at the top of its places: the four "orvanta" folders, or DIR.
    std::vector<std::filesystem::path> roots;

    // Everything inside one folder, as --data-dir asks (the cache inside the data folder).
    static GameFolders Inside(const std::filesystem::path& dir);
    // The desktop's per-user places (see the top of this file).
    static GameFolders ForDesktop(const EnvironmentMap& env, const std::filesystem::path& home);
    bool operator==(const GameFolders&) const = default;
};

// The base folder named by an XDG variable: its value when absolute, else `home` / `fallback`.
std::filesystem::path XdgBase(const EnvironmentMap& env, const std::string& variable,
                              const std::filesystem::path& home, const std::filesystem::path& fallback);

// The one folder earlier versions used; nullopt when neither $XDG_DATA_HOME nor a home folder gives one.
std::optional<std::filesystem::path> OldDesktopFolder(const EnvironmentMap& env,
                                                      const std::filesystem::path& home);

// This process's environment as a map.
EnvironmentMap ProcessEnvironment();
// The user's home folder: $HOME when absolute, else the account's home; empty when neither is known.
std::filesystem::path HomeFolder(const EnvironmentMap& env);

// Creates the roots of `folders` that are missing, readable by the user alone; false with the reason.
bool MakeRoots(const GameFolders& folders, std::string& error);

struct FolderMove {
    bool moved = false;   // something was moved to the new places
    bool failed = false;  // a move failed: the old folder is as it was and stays in use
    std::string summary;  // one line for the log (empty when there was nothing to do)
};

// Moves the content of `oldFolder` (laid out as GameFolders::Inside) to `folders`, once: nothing happens
// when `oldFolder` is missing or any of the new roots exists already. Each part is renamed, or copied and
// then removed when it lives on another file system. The old folder is removed when the move leaves it
// empty.
FolderMove MoveOldFolder(const std::optional<std::filesystem::path>& oldFolder, const GameFolders& folders);

}  // namespace Orvanta::Desktop
